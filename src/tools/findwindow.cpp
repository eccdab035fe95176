// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/findwindow.h"

#include "base/Controls.h"
#include "base/ExceptionBoundary.h"
#include "base/ImplicitInstance.h"
#include "base/WindowPlacement.h"
#include "styled/StyledEditField.h"
#include "text/FSMatchWord.h"
#include "tools/ToolTarget.h"
#include "tools/ToolWindow.h"
#include "tools/replaceWindow.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <limits>

using Controls::makeButton;
using Controls::makeField;

findwindow::findwindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    ToolWindow::setUp(this, "findwindow", "Find", ToolWindow::Sizing::Fixed, 400, 140);

    m_PushButton1 = makeButton(this, "PushButton1", "Find", QRect(208, 30, 80, 32));
    m_Search = makeField(this, "Search", QRect(20, 35, 168, 28));
    m_Search->setAccessibleName(QStringLiteral("Search"));   // it has no label to name it
    m_PushButton2 = makeButton(this, "PushButton2", "Next", QRect(300, 30, 80, 28));
    m_PushButton4 = makeButton(this, "PushButton4", "OK", QRect(300, 94, 80, 26));
    m_PushButton4->setDefault(true);

    setTabOrder(m_PushButton1, m_Search);
    setTabOrder(m_Search, m_PushButton2);
    setTabOrder(m_PushButton2, m_PushButton4);
    // The person opens Find to type a term.
    m_Search->setFocus();

    ToolWindow::onClick(this, m_PushButton1, [this] { PushButton1_Action(); });
    ToolWindow::onClick(this, m_PushButton2, [this] { PushButton2_Action(); });
    ToolWindow::onClick(this, m_PushButton4, [this] { PushButton4_Action(); });
    // F3 searches on, as in other editors (the main windows pass it here too).
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, m_PushButton2, &QPushButton::click);
    connect(m_Search, &QLineEdit::textChanged, this, [this] { markMatches(); });
    placeStaggered();
}

findwindow::~findwindow()
{
    if (m_marked)
        m_marked->setMarkFinder(nullptr);
}

void findwindow::changeEvent(QEvent* event)
{
    // Brought to the front from another main window, it acts on that one's text now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        markMatches();
    QWidget::changeEvent(event);
}

void findwindow::markMatches()
{
    StyledEditField* area = ToolTarget::field();
    if (m_marked && m_marked != area)
        m_marked->setMarkFinder(nullptr);
    m_marked = area;
    if (!area)
        return;
    const QString term = m_Search->text();
    if (term.isEmpty()) {
        area->setMarkFinder(nullptr);
        return;
    }
    // Asked at each paint for the rows shown only; the same whole-word rule as Find.
    area->setMarkFinder([area, term](qint64 from, qint64 to) {
        return FSMatchWord::wholeWordsMeeting(
            area->TextLength(),
            [area](qint64 first, qint64 last, const FSMatchWord::PieceReader& reader) {
                return area->forEachChunk(int(first), int(last), reader);
            },
            term, from, to);
    });
}

void findwindow::keyPressEvent(QKeyEvent* event)
{
    // A plain widget window has no default-button handling of its own; Return and
    // Enter that no control took (the Search field passes them on) press "OK".
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        ExceptionBoundary::guard([this] { m_PushButton4->click(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void findwindow::PushButton1_Action()
{
    findFrom(0);
}

void findwindow::PushButton2_Action()
{
    const StyledEditField* area = ToolTarget::field();
    findFrom(area->SelStart() + area->SelLength());
}

void findwindow::PushButton4_Action()
{
    close();
}

void findwindow::findFrom(int offset)
{
    StyledEditField* area = ToolTarget::field();
    area->setSelStart(offset);

    // Read where it lies, piece by piece: a big text is never copied whole.
    const QString term = m_Search->text();
    const qint64 pos = FSMatchWord::MatchWord(
        area->TextLength(),
        [area](qint64 from, qint64 to, const FSMatchWord::PieceReader& reader) {
            return area->forEachChunk(int(from), int(to), reader);
        },
        term, qint64(offset) + 1);
    if (pos == 0)
        return;
    const int start = int(pos - 1);
    const int end = start + int(term.size());
    area->setSelection(start, end);
    showMatch(area, start, end);
    if (m_marked != area)
        markMatches();
}

void findwindow::showMatch(StyledEditField* area, int start, int end)
{
    // The match scrolled into view, and neither this window nor the Replace window
    // left standing over it.
    area->ensureCaretVisible();
    const QRect match = area->CaretRectAt(start).united(area->CaretRectAt(end));
    const QRect onScreen(area->viewport()->mapToGlobal(match.topLeft()), match.size());
    WindowPlacement::moveAside(this, onScreen);
    if (replaceWindow* replace = ImplicitInstance<replaceWindow>::existing())
        if (replace->isVisible())
            WindowPlacement::moveAside(replace, onScreen);
}

void findwindow::placeStaggered()
{
    // Staggered: a step below and to the right of the window that asked for it.
    QWidget* front = QApplication::activeWindow();
    if (!front || front == this)
        return;
    const int step = 24;
    QPoint place = front->frameGeometry().topLeft() + QPoint(step, step);
    if (QScreen* screen = front->screen()) {
        const QRect room = screen->availableGeometry();
        place.setX(qBound(room.left(), place.x(), qMax(room.left(), room.right() - width())));
        place.setY(qBound(room.top(), place.y(), qMax(room.top(), room.bottom() - height())));
    }
    move(place);
}
