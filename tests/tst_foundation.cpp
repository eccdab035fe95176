// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the shared menu bar, command routing and the exception boundary.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestMain.h"
#include "Windows.h"
#include "XServer.h"

#include "app/App.h"
#include "base/FileTypes.h"
#include "base/ImplicitInstance.h"
#include "base/RuntimeException.h"
#include "base/RuntimeExceptionPlus.h"
#include "commands/MenuBar1.h"
#include "editor/PictureCanvas.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "undo/UndoStack.h"
#include "undo/UndoableAction.h"
#include "undo/UndoableEditField.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace {

// A provider whose Undo runs the failure it is given.
class FailingProvider : public UndoProvider {
public:
    std::function<void()> onUndo;
    void Undo(std::shared_ptr<UndoableAction>) override { onUndo(); }
    void FireModifiedEvent(std::shared_ptr<UndoableAction>, const QString&) override {}
    void EndCurrentAction() override {}
    QString ClassName() const override { return QStringLiteral("FailingProvider"); }
};

} // namespace

class FoundationTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::closeAll(); }

    void applicationData()
    {
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(FileTypes::TxtType().Name, QStringLiteral("text"));
        QCOMPARE(FileTypes::TxtType().Extensions, QStringLiteral("txt"));
        QVERIFY(FileTypes::TxtType().Imported);
        QCOMPARE(QString(FileTypes::TxtType()), QStringLiteral("text (*.txt)"));
    }

    void startupShowsOneDesignWindow()
    {
        mainwin* first = App::mainwin();
        QCOMPARE(Windows::mainWindows().size(), 1);
        QCOMPARE(App::mainwin(), first); // the same implicit instance, no second window
        QCOMPARE(first->windowTitle(), QStringLiteral("Vorlen Text Editor"));
        QCOMPARE(first->centralWidget()->size(), QSize(840, 558));
        if (XServer::present()) {
            // What the window manager is told: a fixed size, no minimise or
            // maximise, a title bar with a close button.
            const XServer::SizeHints hints = XServer::sizeHints(first);
            QCOMPARE(hints.minimum, first->size());
            QCOMPARE(hints.maximum, first->size());
            const XServer::Offers offers = XServer::offers(first);
            QVERIFY(offers.close && offers.title);
            QVERIFY(!offers.minimize && !offers.minimizeButton);
            QVERIFY(!offers.maximize && !offers.maximizeButton);
        }
        QCOMPARE(first->editarea()->geometry(), QRect(20, 54, 800, 459));
        QVERIFY(first->editarea()->Text().isEmpty());
        QVERIFY(first->editarea()->tabChangesFocus());
        QCOMPARE(first->Linenumber()->text(), QStringLiteral("Line: 0"));
        QCOMPARE(first->colnumber()->text(), QStringLiteral("Col: 0"));
        QCOMPARE(first->inslabel()->text(), QStringLiteral("INS"));
        QCOMPARE(first->tablabel()->text(), QStringLiteral("TAB Width:"));
        QCOMPARE(first->Popuptab()->count(), 11);
        QCOMPARE(first->Popuptab()->currentText(), QStringLiteral("4"));
        QCOMPARE(first->Popuptab()->itemText(10), QStringLiteral("14"));
        const QStringList commands = {"New Window", "Open", "Save", "Save As", "Print",
                                      "Undo", "Redo", "Find", "Replace"};
        for (int i = 1; i <= 9; ++i) {
            QWidget* canvas = reinterpret_cast<QWidget*>(first->Canvas(i));
            QCOMPARE(canvas->size(), QSize(32, 32));
            QCOMPARE(canvas->accessibleName(), commands[i - 1]);
            QVERIFY(canvas->focusPolicy() == Qt::NoFocus);
        }
    }

    void menusInOrder()
    {
        mainwin* window = App::mainwin();
        // caption|shortcut per entry, "-" for separators; one string per menu.
        const QStringList expected = {
            "&File: New Window|Ctrl+N, Open|Ctrl+O, Save|Ctrl+S, Save As...|Ctrl+Alt+S, -, "
            "Close Window|Ctrl+W, -, Print|, -, Quit|Ctrl+Q",
            "&Edit: Undo|Ctrl+Z, Redo|Ctrl+Shift+Z, -, Cut|Ctrl+X, Copy|Ctrl+C, Paste|Ctrl+V, "
            "Clear|, -, Select All|Ctrl+A",
            "Find: Find|, Replace|, -, Goto Line|",
            "Insert: Short Date|, Long Date|, Insert Time|",
            "Tools: Lowercase|, Uppercase|, Capitalize|, Statistics|",
            "About: About|",
        };
        QStringList actual;
        for (QAction* top : window->menuBar()->actions()) {
            QStringList entries;
            for (QAction* a : top->menu()->actions()) {
                if (a->isSeparator())
                    entries << "-";
                else
                    entries << a->text() + "|" + a->shortcut().toString(QKeySequence::PortableText);
            }
            actual << top->text() + ": " + entries.join(", ");
        }
        // Captions of Undo and Redo follow the history once menus refresh; compare names.
        actual[1].replace(QRegularExpression("^&Edit: [^|]*\\|"), "&Edit: Undo|");
        actual[1].replace(QRegularExpression(", [^,|]*\\|Ctrl\\+Shift\\+Z"), ", Redo|Ctrl+Shift+Z");
        QCOMPARE(actual, expected);

        QVERIFY(MenuBar1::instance().item("EditFind", 1));
        QVERIFY(!MenuBar1::instance().item("EditFind", 2));
        QVERIFY(MenuBar1::instance().item("toolsuppercae"));
        QVERIFY(!MenuBar1::instance().item("NoSuchItem"));
    }

    void newWindowIsSeparateAndMenusAreShared()
    {
        mainwin* first = App::mainwin();
        QVERIFY(Windows::activate(first));
        first->editarea()->replaceAllUnrecorded("kept");
        MenuBar1::instance().item("FileNew")->trigger();
        QCOMPARE(Windows::mainWindows().size(), 2);
        mainwin* second = Windows::mainWindows().last() == first ? Windows::mainWindows().first()
                                                                   : Windows::mainWindows().last();
        QVERIFY(second != first);
        QCOMPARE(App::mainwin(), first); // the new one is not the implicit instance
        QCOMPARE(second->windowTitle(), QStringLiteral("Vorlen Text Editor"));
        QVERIFY(second->editarea()->Text().isEmpty());
        QCOMPARE(first->editarea()->Text(), QStringLiteral("kept"));

        // One object per item, whichever window is in front.
        for (mainwin* front : {first, second}) {
            QVERIFY(Windows::activate(front));
            QCOMPARE(EditUndo(), MenuBar1::instance().item("EditUndo"));
            QCOMPARE(EditRedo(), MenuBar1::instance().item("EditRedo"));
            QCOMPARE(FileSave(), MenuBar1::instance().item("FileSave"));
            QVERIFY(front->menuBar()->actions()[1]->menu()->actions().contains(EditUndo()));
        }
        EditUndo()->setText("Undo Something");
        QCOMPARE(first->menuBar()->actions()[1]->menu()->actions()[0]->text(),
                 QStringLiteral("Undo Something"));
    }

    void routingOrder()
    {
        mainwin* window = Windows::openMainWindow();
        StyledEditField* field = window->editarea();
        QStringList calls;
        bool controlTakes = true, windowTakes = true;
        field->registerMenuHandler("EditSelectAll", [&](int) { calls << "control"; return controlTakes; });
        window->registerMenuHandler("EditSelectAll", [&](int) { calls << "window"; return windowTakes; });
        field->replaceAllUnrecorded("abc");

        QAction* selectAll = MenuBar1::instance().item("EditSelectAll");
        selectAll->trigger();
        QCOMPARE(calls, QStringList({"control"}));
        controlTakes = false;
        calls.clear();
        selectAll->trigger();
        QCOMPARE(calls, QStringList({"control", "window"}));
        QVERIFY(field->SelLength() == 0); // handled: no standard handling
        windowTakes = false;
        calls.clear();
        selectAll->trigger();
        QCOMPARE(calls, QStringList({"control", "window"}));
        QCOMPARE(field->SelText(), QStringLiteral("abc")); // standard handling

        // Neither control nor window takes New Window: the application does.
        const int before = Windows::mainWindows().size();
        MenuBar1::instance().item("FileNew")->trigger();
        QCOMPARE(Windows::mainWindows().size(), before + 1);
    }

    void shortcutsReachItemsFromTheTextArea()
    {
        mainwin* window = Windows::openMainWindow();
        StyledEditField* field = window->editarea();
        QVERIFY(field->hasFocus());
        QGuiApplication::clipboard()->setText("pasted");
        QSignalSpy paste(MenuBar1::instance().item("EditPaste"), &QAction::triggered);
        QSignalSpy selectAll(MenuBar1::instance().item("EditSelectAll"), &QAction::triggered);
        int pasteSeen = 0;
        field->registerMenuHandler("EditPaste", [&](int) { ++pasteSeen; return false; });

        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(paste.count(), 1);
        QCOMPARE(pasteSeen, 1);
        QCOMPARE(field->Text(), QStringLiteral("pasted"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectAll.count(), 1);
        QCOMPARE(field->SelText(), QStringLiteral("pasted"));

        const int before = Windows::mainWindows().size();
        QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(Windows::mainWindows().size(), before + 1);
    }

    // An open menu takes the focus; the refresh that the focus change asks for must still
    // enable the text area's items, which act on the text area once the menu closes.
    void openEditMenuEnablesTheTextAreasItems()
    {
        mainwin* window = Windows::openMainWindow();
        StyledEditField* field = window->editarea();
        QVERIFY(field->hasFocus());
        QGuiApplication::clipboard()->setText("pasted");
        field->replaceAllUnrecorded("abc");
        field->setSelStart(0);
        field->setSelLength(2);

        QMenu* edit = nullptr;
        for (QAction* top : window->menuBar()->actions())
            if (top->menu() && top->menu()->actions().contains(MenuBar1::instance().item("EditCopy")))
                edit = top->menu();
        QVERIFY(edit);
        edit->popup(window->mapToGlobal(QPoint(10, 10)));
        QTRY_COMPARE(QApplication::activePopupWidget(), edit);
        // On X11 the menu's own window takes the focus; offscreen it has to be given.
        edit->setFocus(Qt::PopupFocusReason);
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::qWait(50); // the refresh the focus change asked for
        for (const char* name : {"EditCut", "EditCopy", "EditPaste", "EditClear"})
            QVERIFY2(MenuBar1::instance().item(name)->isEnabled(), name);
        edit->close();
    }

    // An exception that escapes a handler stops at the boundary (or at App::notify,
    // the last net, for code that has no guard of its own): it is reported once with
    // its trail, and the editor goes on with its text, taking keys and undoing them.
    void exceptionsStopAtTheBoundary_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("trail");   // how the report must end
        QTest::newRow("window's menu handler") << "handler" << "Trail:\nInner.Method";
        QTest::newRow("Edit > Undo")
            << "menu" << "Trail:\nInner.Method\nUndoStack.Undo\nUndoWindow.EditUndo";
        QTest::newRow("toolbar Undo")
            << "toolbar" << "Trail:\nInner.Method\nUndoStack.Undo\nUndoWindow.EditUndo";
        QTest::newRow("key handler") << "key" << "Trail:\nInner.Method\nUndoableEditField.KeyDown";
        QTest::newRow("recording a typed key")
            << "typed" << "Trail:\nInner.Method\nUndoableEditField.Typed\nUndoableEditField.KeyDown";
        QTest::newRow("timer without a guard") << "timer" << "Trail:\nInner.Method\nTimer.Fire";
    }

    void exceptionsStopAtTheBoundary()
    {
        QFETCH(QString, entry);
        QFETCH(QString, trail);
        ScriptedModal modal;
        FailingProvider provider;   // its action, undone, fails once
        mainwin* window = Windows::openMainWindow();
        UndoableEditField* field = window->editarea();
        field->replaceAllUnrecorded("precious");
        FieldDriver::toEnd(field);
        FieldDriver::settle();
        auto boom = [] { throw NilObjectException("boom"); };
        bool armed = true;   // the planted failures fail once
        auto plant = [&] {
            if (armed) {
                armed = false;
                RuntimeExceptionPlus::guarded("Inner.Method", boom);
            }
        };

        if (entry == "handler") {
            window->registerMenuHandler("AboutAbout", [&](int) -> bool { plant(); return true; });
            MenuBar1::instance().item("AboutAbout")->trigger();
        } else if (entry == "menu" || entry == "toolbar") {
            provider.onUndo = plant;
            window->undoStack()->Record(std::make_shared<UndoableAction>(&provider), QString());
            if (entry == "menu")
                QVERIFY(FieldDriver::choose("EditUndo"));
            else
                QTest::mousePress(window->Canvas(6), Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
        } else if (entry == "key") {
            field->KeyDown = [&](const QString&) { plant(); return false; };
            QTest::keyClick(field, Qt::Key_Q);
        } else if (entry == "typed") {
            connect(field, &UndoableEditField::Modified, field,
                    [&](std::shared_ptr<UndoableAction>) { plant(); });
            QTest::keyClick(field, Qt::Key_Q);
        } else {
            QTimer::singleShot(0, window, [&] { RuntimeExceptionPlus::guarded("Timer.Fire", plant); });
            QTest::qWait(20);
        }
        FieldDriver::settle();

        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].startsWith("An unhandled NilObjectException occurred"),
                 qPrintable(modal.messages[0]));
        QVERIFY2(modal.messages[0].endsWith(trail), qPrintable(modal.messages[0]));
        QVERIFY(window->isVisible());
        QVERIFY(!window->undoStack()->undoing());
        // Nothing changed, not even by a key whose recording failed: the history
        // would not know of it.
        const QString text = field->Text();
        QCOMPARE(text, QStringLiteral("precious"));

        // Still editable: a key typed now lands at the caret and Undo takes it back.
        QVERIFY(Windows::activate(window));
        FieldDriver::toEnd(field);
        QTest::keyClick(field, Qt::Key_X);
        FieldDriver::settle();
        QCOMPARE(field->Text(), text + "x");
        QVERIFY(FieldDriver::choose("EditUndo"));
        QCOMPARE(field->Text(), text);
        QCOMPARE(modal.messages.size(), 1);
    }
};

VORLEN_TEST_MAIN(FoundationTest)
#include "tst_foundation.moc"
