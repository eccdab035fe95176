// SPDX-License-Identifier: GPL-3.0-or-later
// Text moved or dropped with the mouse: the pending move a press inside the
// selection arms, drops within a field, between two windows and from another
// program, and the drop watcher; each drop is one "Drag" step that undoes.
//
// Drags are synthesised (drag-enter, drag-move, drop sent to the text area's
// viewport): Qt runs a real drag inside QDrag::exec, which returns at once on
// the offscreen platform. What the drag's owner does after it (removing text
// that moved to another widget) is done here the way Qt does it.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestMain.h"
#include "Windows.h"

#include "base/RuntimeException.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "undo/ChangeAction.h"
#include "undo/DropTextTimer.h"
#include "undo/MoveAction.h"
#include "undo/UndoGlobals.h"
#include "undo/UndoStack.h"
#include "undo/UndoableEditField.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {
using FieldDriver::caption;
using FieldDriver::history;
using FieldDriver::select;
using FieldDriver::setText;
using FieldDriver::settle;

// Chooses a menu item in window, brought to the front first.
bool choose(mainwin* window, const char* name)
{
    Windows::activate(window);
    return FieldDriver::choose(name);
}

// Where the caret stands before the character at position, in viewport coordinates.
using FieldDriver::pointAt;

void press(UndoableEditField* field, int position)
{
    QTest::mousePress(field->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(field, position));
}

// What a text area puts in a drag of its selection: the plain text and the HTML.
QMimeData* selectionData(UndoableEditField* field)
{
    const QString text = field->SelText();
    auto* data = new QMimeData;
    data->setText(text);
    data->setHtml(QStringLiteral("<p><b>%1</b></p>").arg(text.toHtmlEscaped()));
    return data;
}

QMimeData* textData(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

void dragEnter(UndoableEditField* field, const QMimeData* data, int position)
{
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pointAt(field, position), offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field->viewport(), &enter);
    QDragMoveEvent move(pointAt(field, position), offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field->viewport(), &move);
}

// A drag that enters the field, moves to the caret place before position and
// is dropped there with action.
void drop(UndoableEditField* field, const QMimeData* data, int position, Qt::DropAction action)
{
    dragEnter(field, data, position);
    QDropEvent dropped(pointAt(field, position), Qt::CopyAction | Qt::MoveAction, data,
                       Qt::LeftButton, Qt::NoModifier);
    dropped.setDropAction(action);
    QCoreApplication::sendEvent(field->viewport(), &dropped);
}

void enter(UndoableEditField* field)
{
    const QPointF at(5, 5);
    QEnterEvent event(at, field->mapTo(field->window(), at), field->mapToGlobal(at));
    QCoreApplication::sendEvent(field, &event);
}

void leave(UndoableEditField* field)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(field, &event);
}

bool watching(UndoableEditField* field)
{
    DropTextTimer* watcher = UndoGlobals::dropWatcher;
    return watcher && watcher->isActive() && watcher->myEditField() == field;
}
} // namespace

class DragDropTest : public QObject {
    Q_OBJECT
    ScriptedModal modal;
    bool buttonHeld = false;

private slots:
    void init()
    {
        // Every drop must be a change some recording path announced.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("unannounced")));
        modal.clear();
        buttonHeld = false;
        UndoGlobals::mouseButtonHeld = [this] { return buttonHeld; };
        UndoGlobals::draggingAction.reset();
    }
    void cleanup()
    {
        Windows::closeAll();
        if (UndoGlobals::dropWatcher)
            UndoGlobals::dropWatcher->Stop();
        UndoGlobals::setDragOverField(false);
    }

    void pressInsideTheSelectionArmsAMove_data();
    void pressInsideTheSelectionArmsAMove();
    void pendingMoveEnds_data();
    void pendingMoveEnds();
    void moveWithinTheField_data();
    void moveWithinTheField();
    void dragBetweenWindows_data();
    void dragBetweenWindows();
    void dropFromAnotherProgram_data();
    void dropFromAnotherProgram();
    void watcherFollowsThePointer();
    void errorsCarryTheTrail_data();
    void errorsCarryTheTrail();
};

void DragDropTest::pressInsideTheSelectionArmsAMove_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("armed");
    QTest::newRow("inside") << 4 << 7 << 5 << true;
    QTest::newRow("at the selection's end") << 4 << 7 << 7 << true;
    QTest::newRow("at the selection's start") << 4 << 7 << 4 << false;
    QTest::newRow("outside") << 4 << 7 << 9 << false;
    QTest::newRow("no selection") << 4 << 4 << 4 << false;
}

void DragDropTest::pressInsideTheSelectionArmsAMove()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, at);
    QFETCH(bool, armed);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("one two three"));
    QList<QPoint> asked;
    field->MouseDown = [&](int x, int y) {
        // The window is asked first, before anything is armed or cleared.
        asked << QPoint(x, y);
        return false;
    };
    UndoGlobals::draggingAction = std::make_shared<MoveAction>(field);
    const auto earlier = UndoGlobals::draggingAction;
    select(field, from, to);
    press(field, at);
    QCOMPARE(asked, QList<QPoint>{pointAt(field, at)});
    const auto move = UndoGlobals::draggingAction;
    QCOMPARE(bool(move), armed);
    if (armed) {
        QVERIFY(move != earlier);
        QCOMPARE(move->oldParent.toObject(), field);
        QCOMPARE(move->oldPos, from);
        QCOMPARE(move->length, to - from);
        QCOMPARE(move->sender.get(), static_cast<UndoProvider*>(field));
    }

    // A press the window handles itself leaves everything as it was.
    field->MouseDown = [](int, int) { return true; };
    press(field, 0);
    QCOMPARE(UndoGlobals::draggingAction, move);
}

void DragDropTest::pendingMoveEnds_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("stillArmed");
    QTest::addColumn<QString>("text");
    QTest::newRow("a click, then typing") << "click and type" << false << "one x three";
    QTest::newRow("backspace") << "backspace" << false << "one  three";
    QTest::newRow("ending the current action") << "end" << false << "one two three";
    QTest::newRow("a press elsewhere") << "press elsewhere" << false << "one two three";
    QTest::newRow("loss of focus") << "focus" << false << "one two three";
    QTest::newRow("a text change that is no drop") << "unrecorded" << false << "one 2 three";
    QTest::newRow("a key that neither types nor deletes") << "arrow" << true << "one two three";
}

void DragDropTest::pendingMoveEnds()
{
    QFETCH(QString, then);
    QFETCH(bool, stillArmed);
    QFETCH(QString, text);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("one two three"));
    select(field, 4, 7);
    press(field, 5);
    QVERIFY(UndoGlobals::draggingAction);

    if (then == QLatin1String("click and type")) {
        // The press becomes a plain click: the caret goes where it was released.
        QTest::mouseRelease(field->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(field, 5));
        select(field, 4, 7);
        QTest::keyClick(field, Qt::Key_X);
    } else if (then == QLatin1String("backspace")) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else if (then == QLatin1String("end")) {
        field->EndCurrentAction();
    } else if (then == QLatin1String("press elsewhere")) {
        press(field, 10);
    } else if (then == QLatin1String("focus")) {
        window->Popuptab()->setFocus();
    } else if (then == QLatin1String("unrecorded")) {
        field->replaceSelectionUnrecorded(QStringLiteral("2"));
    } else if (then == QLatin1String("arrow")) {
        QTest::keyClick(field, Qt::Key_Right);
    }
    settle();
    QCOMPARE(bool(UndoGlobals::draggingAction), stillArmed);
    QCOMPARE(field->Text(), text);
    for (const auto& action : history(window))
        QVERIFY2(action->menuText != QLatin1String("Drag"), qPrintable(action->ClassName()));
}

void DragDropTest::moveWithinTheField_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("dropAt");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("newPos");
    QTest::newRow("to a later place") << 3 << 7 << 13 << "one three two four" << 9;
    QTest::newRow("to an earlier place") << 8 << 14 << 0 << "three one two four" << 0;
}

void DragDropTest::moveWithinTheField()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, dropAt);
    QFETCH(QString, moved);
    QFETCH(int, newPos);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("one two three four"));
    // The dragged words are bold, with one plain space: a move keeps styles.
    select(field, from + 1, to);
    field->StyledEditField::setSelBold(true);
    const StyledText before = field->StyledText();
    select(field, from, to);
    const std::optional<StyledText> dragged = field->SelStyledText();

    press(field, from + 1);
    std::unique_ptr<QMimeData> data(selectionData(field));
    drop(field, data.get(), dropAt, Qt::MoveAction);

    // Recorded at the drop, once: the pending move, not the watcher as well.
    QCOMPARE(field->Text(), moved);
    QCOMPARE(history(window).size(), 1);
    const auto move = std::dynamic_pointer_cast<MoveAction>(history(window).at(0));
    QVERIFY(move);
    QCOMPARE(move->oldPos, from);
    QCOMPARE(move->newPos, newPos);
    QCOMPARE(move->length, to - from);
    QCOMPARE(move->newParent.toObject(), field);
    QCOMPARE(field->StyledTextAtPos(newPos + 1, to - from), dragged);
    QVERIFY(!UndoGlobals::draggingAction);
    QVERIFY(!watching(field));
    settle();
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Drag"));

    QVERIFY(choose(window, "EditUndo"));
    QCOMPARE(field->StyledText(), before);
    QCOMPARE(field->SelStart(), from);
    QCOMPARE(field->SelLength(), to - from);
    QCOMPARE(caption("EditRedo"), QStringLiteral("Redo Drag"));
    QVERIFY(choose(window, "EditRedo"));
    QCOMPARE(field->Text(), moved);
    QCOMPARE(field->StyledTextAtPos(newPos + 1, to - from), dragged);
}

void DragDropTest::dragBetweenWindows_data()
{
    QTest::addColumn<Qt::DropAction>("action");
    QTest::addColumn<QString>("sourceAfter");
    QTest::newRow("moved") << Qt::MoveAction << "alpha ";
    QTest::newRow("copied") << Qt::CopyAction << "alpha beta";
}

void DragDropTest::dragBetweenWindows()
{
    QFETCH(Qt::DropAction, action);
    QFETCH(QString, sourceAfter);
    mainwin* first = Windows::openMainWindow();
    UndoableEditField* source = first->editarea();
    setText(source, QStringLiteral("alpha beta"));
    mainwin* second = Windows::openMainWindow();
    UndoableEditField* target = second->editarea();
    setText(target, QStringLiteral("one two "));
    Windows::activate(first);

    select(source, 6, 10);
    press(source, 8);
    std::unique_ptr<QMimeData> data(selectionData(source));
    drop(target, data.get(), 8, action);
    if (action == Qt::MoveAction) {
        // What the drag's owner does when QDrag::exec reports a move to another widget.
        source->removeText(source->SelStart(), source->SelStart() + source->SelLength());
    }
    settle();

    QCOMPARE(target->Text(), QStringLiteral("one two beta"));
    QCOMPARE(history(second).size(), 1);
    const auto arrived = std::dynamic_pointer_cast<ChangeAction>(history(second).at(0));
    QVERIFY(arrived);
    QCOMPARE(arrived->menuText, QStringLiteral("Drag"));
    QCOMPARE(arrived->pos, 8);
    QCOMPARE(arrived->oldContents.toString(), QString());
    QCOMPARE(arrived->newContents.toString(), QStringLiteral("beta"));
    QCOMPARE(source->Text(), sourceAfter);
    QCOMPARE(history(first).size(), action == Qt::MoveAction ? 1 : 0);

    QVERIFY(choose(second, "EditUndo"));
    QCOMPARE(target->Text(), QStringLiteral("one two "));
    if (action == Qt::MoveAction) {
        const auto lost = std::dynamic_pointer_cast<ChangeAction>(history(first).at(0));
        QVERIFY(lost);
        QCOMPARE(lost->menuText, QStringLiteral("Drag"));
        QCOMPARE(lost->pos, 6);
        QCOMPARE(lost->oldContents.toString(), QStringLiteral("beta"));
        Windows::activate(first);
        QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Drag"));
        QVERIFY(choose(first, "EditUndo"));
        QCOMPARE(source->Text(), QStringLiteral("alpha beta"));
        QCOMPARE(source->SelStart(), 6);
        QCOMPARE(source->SelLength(), 4);
    }
}

void DragDropTest::dropFromAnotherProgram_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("after");
    QTest::newRow("text") << "new\r\nline " << "one new\nline two";
    QTest::newRow("no text: the length stays") << "" << "one two";
}

void DragDropTest::dropFromAnotherProgram()
{
    QFETCH(QString, dropped);
    QFETCH(QString, after);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("one two"));
    field->setSelStart(1);

    std::unique_ptr<QMimeData> data(textData(dropped));
    dragEnter(field, data.get(), 4);
    // Entering with the drag counts as entering with the button held.
    QVERIFY(watching(field));
    QCOMPARE(UndoGlobals::dropWatcher->oldTextLength(), 7);
    UndoGlobals::dropWatcher->Action(); // a tick during the drag waits
    QVERIFY(watching(field));
    QDropEvent release(pointAt(field, 4), Qt::CopyAction | Qt::MoveAction, data.get(),
                       Qt::LeftButton, Qt::NoModifier);
    release.setDropAction(Qt::CopyAction);
    QCoreApplication::sendEvent(field->viewport(), &release);

    // The release is the drop: the watcher has acted, no later tick is needed.
    QCOMPARE(field->Text(), after);
    QVERIFY(!UndoGlobals::dropWatcher->isActive());
    if (dropped.isEmpty()) {
        QCOMPARE(history(window).size(), 0);
        return;
    }
    QCOMPARE(history(window).size(), 1);
    const auto change = std::dynamic_pointer_cast<ChangeAction>(history(window).at(0));
    QVERIFY(change);
    QCOMPARE(change->pos, 4);
    QCOMPARE(change->newContents.toString(), QStringLiteral("new\nline "));
    settle();
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Drag"));
    QVERIFY(choose(window, "EditUndo"));
    QCOMPARE(field->Text(), QStringLiteral("one two"));
}

void DragDropTest::watcherFollowsThePointer()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("abc"));
    QSignalSpy entered(field, &UndoableEditField::MouseEnter);
    QSignalSpy exited(field, &UndoableEditField::MouseExit);

    enter(field); // no button held: nothing to watch
    QVERIFY(!watching(field));
    QCOMPARE(entered.size(), 1);

    buttonHeld = true;
    enter(field);
    QVERIFY(watching(field));
    DropTextTimer* watcher = UndoGlobals::dropWatcher;
    QCOMPARE(watcher->interval(), 100);
    QVERIFY(!watcher->isSingleShot());
    QCOMPARE(watcher->oldTextLength(), 3);

    // Leaving stops it; entering again starts afresh with the length then.
    leave(field);
    QVERIFY(!watcher->isActive());
    QCOMPARE(exited.size(), 1);
    setText(field, QStringLiteral("abcd"));
    enter(field);
    QVERIFY(watching(field));
    QCOMPARE(watcher->oldTextLength(), 4);

    // Another text of the same length, then the release: nothing is recorded.
    setText(field, QStringLiteral("wxyz"));
    watcher->Action();
    QVERIFY(watcher->isActive()); // still held
    buttonHeld = false;
    watcher->Action();
    QVERIFY(!watcher->isActive());
    QCOMPARE(history(window).size(), 0);
    QCOMPARE(entered.size(), 3);
}

void DragDropTest::errorsCarryTheTrail_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("trail");
    const QString fire = QStringLiteral("\nUndoableEditField.FireModifiedEvent");
    QTest::newRow("press") << "press" << "\nUndoableEditField.MouseDown";
    QTest::newRow("pointer entry") << "enter" << "\nUndoableEditField.MouseEnter";
    QTest::newRow("pointer exit") << "leave" << "\nUndoableEditField.MouseExit";
    QTest::newRow("text change") << "change" << "\nUndoableEditField.TextChange";
    QTest::newRow("move within the field")
        << "move" << fire + "\nUndoableEditField.TextChange";
    QTest::newRow("drop from elsewhere")
        << "drop" << fire + "\nDropTextTimer.ButtonReleased\nUndoableEditField.Drop";
    QTest::newRow("timer tick") << "tick" << "\nDropTextTimer.Action";
    QTest::newRow("watching no field") << "nil" << "\nDropTextTimer.StartWatching";
}

void DragDropTest::errorsCarryTheTrail()
{
    QFETCH(QString, operation);
    QFETCH(QString, trail);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("one two three"));
    auto boom = [] { throw NilObjectException(QStringLiteral("boom")); };
    const auto connectBoom = [&](auto signal) { return connect(field, signal, field, boom); };
    QMetaObject::Connection connection;
    QString caught;
    std::unique_ptr<QMimeData> data(textData(QStringLiteral("two")));

    if (operation == QLatin1String("press")) {
        field->MouseDown = [boom](int, int) -> bool { boom(); return false; };
        press(field, 1);
    } else if (operation == QLatin1String("enter")) {
        connection = connectBoom(&UndoableEditField::MouseEnter);
        enter(field);
    } else if (operation == QLatin1String("leave")) {
        connection = connectBoom(&UndoableEditField::MouseExit);
        leave(field);
    } else if (operation == QLatin1String("change")) {
        connection = connectBoom(&UndoableEditField::TextChange);
        setText(field, QStringLiteral("x"));
    } else if (operation == QLatin1String("move") || operation == QLatin1String("drop")) {
        connection = connect(field, &UndoableEditField::Modified, field,
                             [boom](std::shared_ptr<UndoableAction>) { boom(); });
        select(field, 4, 7);
        if (operation == QLatin1String("move"))
            press(field, 5);
        drop(field, data.get(), 13, operation == QLatin1String("move") ? Qt::MoveAction : Qt::CopyAction);
    } else if (operation == QLatin1String("tick")) {
        // The real timer: its tick asks for the button, which fails.
        UndoGlobals::watcher()->StartWatching(field);
        UndoGlobals::mouseButtonHeld = [boom]() -> bool { boom(); return false; };
        QVERIFY(QTest::qWaitFor([&] { return !modal.messages.isEmpty(); }, 2000));
        UndoGlobals::dropWatcher->Stop();
    } else if (operation == QLatin1String("nil")) {
        try {
            UndoGlobals::watcher()->StartWatching(nullptr);
        } catch (const RuntimeException& e) {
            caught = e.stackTrace;
        }
    }
    disconnect(connection);
    if (operation == QLatin1String("nil")) {
        QCOMPARE(caught, trail);
        return;
    }
    QCOMPARE(modal.messages.size(), 1);
    caught = modal.messages[0].mid(modal.messages[0].indexOf(QLatin1String("Trail:")) + 6);
    QCOMPARE(caught, trail);
    settle(); // what changed before the error was announced all the same
}

VORLEN_TEST_MAIN(DragDropTest)
#include "tst_dragdrop.moc"
