// SPDX-License-Identifier: GPL-3.0-or-later
// mainwin: the status line and the Tab key.
#include "editor/mainwin.h"

#include "engine/view/FramePacer.h"
#include "undo/UndoableEditField.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include <algorithm>

namespace {
// Posted below the priority of the window's update request, so the text's paint
// goes first (see holdStatusPaint).
const QEvent::Type StatusPaintEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

void mainwin::editarea_SelChange(StyledEditField* field)
{
    // Lines and columns count from 1; only the start of a selection counts. The
    // column counts characters as a person sees them (see ColumnCounter).
    const int start = field->SelStart();
    const QString line = QStringLiteral("ln: ") + QString::number(field->LineNumAtCharPos(start) + 1);
    const QString column = QStringLiteral("col: ") + QString::number(m_columns.column(*field, start));
    m_statusShown = true;
    // One caret move reaches here through several signals, and a burst of moves
    // (undo all) through thousands: a label is touched only when its text changes,
    // and the labels are measured and placed again at once only when a text grew
    // or shrank by a character (a digit more), otherwise once a frame.
    bool resized = false;
    for (const auto& [label, text] : {std::pair {m_Linenumber, line}, std::pair {m_colnumber, column}}) {
        if (label->text() == text)
            continue;
        resized = resized || label->text().size() != text.size();
        holdStatusPaint();
        label->setText(text);
        if (!m_statusLayout.isActive())
            m_statusLayout.start(FramePacer::FrameMs);
    }
    if (resized)
        layoutStatusLine();
}

void mainwin::holdStatusPaint()
{
    // A typed letter shows before the status line follows it: the labels' repaint
    // would otherwise be painted and sent with the text's, before it could show.
    if (m_statusPaintHeld)
        return;
    m_statusPaintHeld = true;
    m_Linenumber->setUpdatesEnabled(false);
    m_colnumber->setUpdatesEnabled(false);
    QCoreApplication::postEvent(this, new QEvent(StatusPaintEvent), Qt::LowEventPriority - 1);
}

void mainwin::customEvent(QEvent* event)
{
    if (event->type() != StatusPaintEvent) {
        UndoWindow_Debug::customEvent(event);
        return;
    }
    m_statusPaintHeld = false;
    m_Linenumber->setUpdatesEnabled(true);   // each asks for its repaint
    m_colnumber->setUpdatesEnabled(true);
}

void mainwin::layoutStatusLine()
{
    m_statusLayout.stop();
    struct Place {
        QWidget* control;
        int left;   // design position
    };
    const Place places[] = {
        {m_Linenumber, 20}, {m_colnumber, 115}, {m_inslabel, 209}, {m_tablabel, 271}, {m_Popuptab, 351},
    };
    const int gap = 6;
    int free = 0;
    for (const Place& place : places) {
        QWidget* control = place.control;
        const int left = std::max(place.left, free);
        // A label is as wide as its text (its design rectangle may reach into the
        // next control's); the popup keeps its design width.
        const auto* label = qobject_cast<QLabel*>(control);
        const int width = label ? label->sizeHint().width() : control->width();
        control->setGeometry(left, control->y(), width, control->height());
        free = left + width + gap;
    }
}

bool mainwin::editarea_KeyDown(StyledEditField* field, const QString& key)
{
    if (key.isEmpty() || key.at(0) != QLatin1Char('\t'))
        return false;
    // The popup's row is the tab width: "4" to "14" spaces. Not recorded; the
    // window's history is checked against it (editarea_UnrecordedChange).
    const int width = m_Popuptab->currentText().toInt();
    if (width > 0)
        field->replaceSelectionUnrecorded(QString(width, QLatin1Char(' ')));
    return false;
}
