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
    placeStaggered();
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
