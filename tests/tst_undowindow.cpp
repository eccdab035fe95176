// SPDX-License-Identifier: GPL-3.0-or-later
// The undo-aware window (menu handlers, enabling and captions, closing, owning
// its history) and undoable radio buttons on a window, in a container that is
// not a provider, and in an UndoableGroupBox.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestMain.h"
#include "Windows.h"

#include "base/RuntimeException.h"
#include "commands/MenuBar1.h"
#include "undo/ChangeAction.h"
#include "undo/UndoStack_Debug.h"
#include "undo/UndoWindow_Debug.h"
#include "undo/UndoableGroupBox.h"
#include "undo/UndoableRadioButton.h"

#include <QAction>
#include <QGroupBox>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Reports each change into a stack and, on Undo, reports the inverse action.
class Recorder : public UndoProvider {
public:
    explicit Recorder(UndoStack* stack) : stack(stack) {}
    std::shared_ptr<UndoableAction> record(const QString& menuText)
    {
        auto action = std::make_shared<ChangeAction>(this, 0, "old", "new");
        action->menuText = menuText;
        stack->Record(action, QString());
        return action;
    }
    void Undo(std::shared_ptr<UndoableAction> action) override
    {
        auto c = std::static_pointer_cast<ChangeAction>(action);
        stack->Record(std::make_shared<ChangeAction>(this, 0, c->newContents, c->oldContents),
                      QString());
    }
    void FireModifiedEvent(std::shared_ptr<UndoableAction>, const QString&) override {}
    void EndCurrentAction() override {}
    QString ClassName() const override { return QStringLiteral("Recorder"); }
    UndoStack* stack;
};

// A subclass as an application would write one: it records what its Modified
// event carries and answers the close questions as told.
class TestWindow : public UndoWindow_Debug {
public:
    TestWindow() : UndoWindow_Debug(0)
    {
        setCentralWidget(new QWidget);
        new QVBoxLayout(centralWidget());
        connect(this, &UndoWindow::Modified, this,
                [this](std::shared_ptr<UndoableAction> action) { uMgr->Record(action, QString()); });
    }
    bool cancel = false;
    bool promptAnswer = false;
    int prompts = 0;
    QList<std::pair<UndoProvider*, QString>> fired;

    bool CancelClose() override { return cancel; }
    bool PromptToSaveChanges() override
    {
        ++prompts;
        return promptAnswer;
    }
    void FireModifiedEvent(std::shared_ptr<UndoableAction> action, const QString& menuText) override
    {
        fired.append({action ? action->sender.get() : nullptr, menuText});
        UndoWindow_Debug::FireModifiedEvent(action, menuText);
    }
    void add(QWidget* control) { centralWidget()->layout()->addWidget(control); }
};

// A subclass that saves in its own way.
class SavingWindow : public TestWindow {
public:
    int saves = 0;
protected:
    bool _FileSave_Action() override
    {
        ++saves;
        return true;
    }
};

bool activate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// The state of the three items as the person would see it: "caption/enabled".
QString items()
{
    auto state = [](QAction* a) { return a->text() + (a->isEnabled() ? "+" : "-"); };
    return state(EditUndo()) + " | " + state(EditRedo()) + " | " + state(FileSave());
}

using FieldDriver::entry;

void click(UndoableRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace

class UndoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::closeAll(); }

    void enablingAndCaptions()
    {
        auto* w = new TestWindow;
        QVERIFY(activate(w));
        QCOMPARE(w->undoStack()->myWindow(), w);
        QVERIFY(dynamic_cast<UndoStack_Debug*>(w->undoStack()));
        QString stateAtEvent;
        connect(w, &UndoWindow::EnableMenuItems, w, [&] { stateAtEvent = items(); });

        MenuBar1::instance().refresh();
        QCOMPARE(items(), QStringLiteral("Can't Undo- | Can't Redo- | Save-"));
        QCOMPARE(stateAtEvent, items()); // the event comes last

        Recorder provider(w->undoStack());
        provider.record("Typing");
        // The stack asked for a refresh; it arrives through the event loop.
        QTRY_COMPARE(items(), QStringLiteral("Undo Typing+ | Can't Redo- | Save+"));
        EditUndo()->trigger();
        QTRY_COMPARE(items(), QStringLiteral("Can't Undo- | Redo Typing+ | Save-"));
        EditRedo()->trigger();
        QTRY_COMPARE(items(), QStringLiteral("Undo Typing+ | Can't Redo- | Save+"));
        QCOMPARE(w->undoStack()->index(), 0);
        QCOMPARE(w->ClassName(), QStringLiteral("UndoWindow"));
    }

    void menuHandlersDoTheirWorkAndReportFalse_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("EditUndo") << "EditUndo";
        QTest::newRow("EditRedo") << "EditRedo";
        QTest::newRow("FileSave") << "FileSave";
        QTest::newRow("FileClose") << "FileClose";
    }
    void menuHandlersDoTheirWorkAndReportFalse()
    {
        QFETCH(QString, item);
        QPointer<TestWindow> w = new TestWindow;
        QVERIFY(activate(w));
        Recorder provider(w->undoStack());
        provider.record("a");
        provider.record("b");
        if (item == "EditRedo")
            w->undoStack()->Undo();
        const qint64 index = w->undoStack()->index();

        QVERIFY(!w->handleMenuItem(item, -1));
        if (item == "EditUndo")
            QCOMPARE(w->undoStack()->index(), index - 1);
        else if (item == "EditRedo")
            QCOMPARE(w->undoStack()->index(), index + 1);
        else if (item == "FileSave")
            QCOMPARE(w->undoStack()->saveIndex(), index); // SaveChanges marked the state
        else
            QTRY_VERIFY(!w);
    }

    void subclassHandlerReplacesTheBaseOne()
    {
        auto* w = new SavingWindow;
        QVERIFY(activate(w));
        Recorder provider(w->undoStack());
        provider.record("a");
        FileSave()->setEnabled(true);
        FileSave()->trigger();
        QCOMPARE(w->saves, 1);
        QCOMPARE(w->undoStack()->saveIndex(), -1); // the base SaveChanges did not run
    }

    void closing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("promptAnswer");
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<int>("prompts");
        QTest::newRow("no handler: closes without a question") << false << false << false << 1;
        QTest::newRow("CancelClose keeps it open, no prompt") << true << false << true << 0;
        QTest::newRow("the prompt cancels") << false << true << true << 1;
    }
    void closing()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, promptAnswer);
        QFETCH(bool, staysOpen);
        QFETCH(int, prompts);
        QPointer<TestWindow> w = new TestWindow;
        w->cancel = cancel;
        w->promptAnswer = promptAnswer;
        QVERIFY(activate(w));
        QSignalSpy closed(w.data(), &UndoWindow::Close);
        Recorder provider(w->undoStack());
        provider.record("Typing");
        provider.record("Typing");
        w->undoStack()->Undo();
        MenuBar1::instance().refresh();
        QCOMPARE(items(), QStringLiteral("Undo Typing+ | Redo Typing+ | Save+"));

        QCOMPARE(w->close(), !staysOpen);
        QCOMPARE(w->prompts, prompts);
        QCOMPARE(w->isVisible(), staysOpen);
        QCOMPARE(closed.count(), staysOpen ? 0 : 1);
        if (staysOpen) {
            QCOMPARE(EditUndo()->text(), QStringLiteral("Undo Typing"));
            w->cancel = w->promptAnswer = false; // let cleanup close it
            return;
        }
        QCOMPARE(EditUndo()->text(), QStringLiteral("Can't Undo"));
        QCOMPARE(EditRedo()->text(), QStringLiteral("Can't Redo"));
        // A refresh before the window is gone must not bring its history back.
        MenuBar1::instance().refresh();
        QCOMPARE(EditUndo()->text(), QStringLiteral("Can't Undo"));
        QCOMPARE(EditRedo()->text(), QStringLiteral("Can't Redo"));
        QTRY_VERIFY(!w);
    }

    void closingFreesTheHistory()
    {
        QPointer<TestWindow> w = new TestWindow;
        QVERIFY(activate(w));
        QList<std::weak_ptr<UndoableAction>> recorded;
        {
            Recorder provider(w->undoStack());
            for (int i = 0; i < 2000; ++i)
                recorded << provider.record("Typing");
        }
        QVERIFY(!recorded.first().expired() && !recorded.last().expired());
        w->close();
        QTRY_VERIFY(!w);
        for (const auto& action : recorded)
            QVERIFY(action.expired());
    }

    // The window's own operations as the person sees them in the menus: each
    // change, undo and redo shows at once; a redo with nothing to redo beeps and
    // changes nothing; a reset empties the history.
    void windowOperations()
    {
        auto* w = new TestWindow;
        QVERIFY(activate(w));
        Recorder provider(w->undoStack());
        provider.record("a");
        QTRY_COMPARE(items(), QStringLiteral("Undo a+ | Can't Redo- | Save+"));
        w->undoStack()->Undo();
        QTRY_COMPARE(items(), QStringLiteral("Can't Undo- | Redo a+ | Save-"));
        w->undoStack()->Redo();
        QTRY_COMPARE(items(), QStringLiteral("Undo a+ | Can't Redo- | Save+"));
        {
            ScriptedModal modal;
            w->undoStack()->Redo();
            QCOMPARE(modal.beeps, 1);
        }
        auto opened = [] {   // what the menu shows when the person opens it
            MenuBar1::instance().refresh();
            return items();
        };
        QCOMPARE(opened(), QStringLiteral("Undo a+ | Can't Redo- | Save+"));
        w->ClearChangeFlags();
        QCOMPARE(w->undoStack()->saveIndex(), 0);
        QVERIFY(!w->undoStack()->HasChanged());   // closing asks nothing now
        w->SetUndoLimit(7);
        QCOMPARE(w->undoStack()->undoLimit(), 7);
        w->ResetUndo();
        QVERIFY(w->undoStack()->actions().isEmpty());
        QCOMPARE(w->undoStack()->saveIndex(), -1);
        QVERIFY(!w->undoStack()->HasChanged());
        QCOMPARE(opened(), QStringLiteral("Can't Undo- | Can't Redo- | Save-"));

        UndoWindow plain(5);
        QVERIFY(!dynamic_cast<UndoStack_Debug*>(plain.undoStack()));
        QCOMPARE(plain.undoStack()->undoLimit(), 5);
        QVERIFY(!plain.PromptToSaveChanges());
    }

    // An error in a menu command reaches the boundary with the trail of the
    // methods it left; the history stays usable.
    void menuErrorCarriesItsTrail()
    {
        ScriptedModal modal;
        auto* w = new TestWindow;
        QVERIFY(activate(w));
        auto* provider = new Recorder(w->undoStack());
        provider->record("Typing");
        delete provider;
        MenuBar1::instance().refresh();
        EditUndo()->trigger();
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains("NilObjectException"), qPrintable(modal.messages[0]));
        QVERIFY2(modal.messages[0].endsWith("Trail:\nUndoStack.Undo\nUndoWindow.EditUndo"),
                 qPrintable(modal.messages[0]));
        QCOMPARE(w->undoStack()->index(), 0);
        QVERIFY(!w->undoStack()->undoing());
    }

    // Buttons A and B directly on the window; A selected at start, unreported.
    void radioButtonsOnTheWindow()
    {
        ScriptedModal modal;
        auto* w = new TestWindow;
        auto* a = new UndoableRadioButton("A");
        auto* b = new UndoableRadioButton("B");
        w->add(a);
        w->add(b);
        a->setChecked(true);
        QSignalSpy modified(w, &UndoWindow::Modified);
        QVERIFY(activate(w));
        QCOMPARE(modal.beeps, 0); // opened silently
        QVERIFY(modal.messages.isEmpty());
        QCOMPARE(a->provider(), static_cast<UndoProvider*>(w));

        click(b);
        QVERIFY(b->Value() && !a->Value());
        QCOMPARE(w->fired.size(), 1);
        QCOMPARE(w->fired[0].first, static_cast<UndoProvider*>(b));
        QCOMPARE(w->fired[0].second, QStringLiteral("Selection"));
        QCOMPARE(w->undoStack()->actions().size(), 1);
        QCOMPARE(entry(w, 0)->sender.get(), static_cast<UndoProvider*>(w));
        QVERIFY(entry(w, 0)->oldContents.isNil()); // nothing reported before
        QCOMPARE(entry(w, 0)->menuText, QStringLiteral("Selection"));
        QCOMPARE(w->oldButton(), b);

        click(b); // the selected one again: reported, not recorded
        QCOMPARE(w->fired.size(), 2);
        QCOMPARE(modified.count(), 1);
        QCOMPARE(w->undoStack()->actions().size(), 1);

        w->undoStack()->Undo();
        QVERIFY(!a->Value() && !b->Value()); // no button selected
        QCOMPARE(modified.count(), 2);       // exactly one report per undo
        QCOMPARE(entry(w, 0)->oldContents.toObject(), b);
        QCOMPARE(entry(w, 0)->menuText, QStringLiteral("Selection"));
        QCOMPARE(w->oldButton(), nullptr);

        w->undoStack()->Redo();
        QVERIFY(b->Value() && !a->Value());
        QVERIFY(entry(w, 0)->oldContents.isNil());
        QCOMPARE(w->oldButton(), b);

        click(a);
        QCOMPARE(w->undoStack()->actions().size(), 2);
        QCOMPARE(entry(w, 1)->oldContents.toObject(), b);
        w->undoStack()->Undo();
        QVERIFY(b->Value() && !a->Value());
        w->undoStack()->Redo();
        QVERIFY(a->Value() && !b->Value());
        QCOMPARE(w->oldButton(), a);
        QCOMPARE(modal.beeps, 0);
    }

    // An error while recording a selection travels back through the window's
    // Modified signal and the button's Action handler to the boundary; the
    // signal keeps working afterwards.
    void selectionErrorCarriesItsTrail()
    {
        ScriptedModal modal;
        auto* w = new TestWindow;
        auto* a = new UndoableRadioButton("A");
        auto* b = new UndoableRadioButton("B");
        w->add(a);
        w->add(b);
        QVERIFY(activate(w));
        auto* gone = new Recorder(w->undoStack());
        gone->record("Typing");
        delete gone;

        click(b);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].endsWith("Trail:\nUndoStack.Record\nUndoStack_Debug.Record\n"
                                            "UndoWindow.FireModifiedEvent\nUndoableRadioButton.Action"),
                 qPrintable(modal.messages[0]));
        QCOMPARE(w->undoStack()->actions().size(), 1);

        w->undoStack()->Reset();
        click(a);
        QCOMPARE(w->undoStack()->actions().size(), 1);
        QCOMPARE(entry(w, 0)->sender.get(), static_cast<UndoProvider*>(w));
        QCOMPARE(modal.messages.size(), 1);
    }

    void radioButtonWithoutProvider_data()
    {
        QTest::addColumn<bool>("onUndoWindow");
        QTest::newRow("in a plain group box on an undo window") << true;
        QTest::newRow("directly on a window that is no provider") << false;
    }
    void radioButtonWithoutProvider()
    {
        QFETCH(bool, onUndoWindow);
        ScriptedModal modal;
        QWidget* window = onUndoWindow ? static_cast<QWidget*>(new TestWindow) : new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* button = new UndoableRadioButton("A");
        if (onUndoWindow) {
            auto* box = new QGroupBox("plain");
            new QVBoxLayout(box);
            box->layout()->addWidget(button);
            static_cast<TestWindow*>(window)->add(box);
        } else {
            new QVBoxLayout(window);
            window->layout()->addWidget(button);
        }
        QSignalSpy opened(button, &UndoableRadioButton::Open);
        QSignalSpy action(button, &UndoableRadioButton::Action);
        QVERIFY(activate(window));
        const QString openMessage =
            "Sorry, UndoableRadioButtons must have a parent object that is also an "
            "UndoProvider, or they won't Undo properly.  Please put them inside an "
            "UndoableGroupBox control.";
        QCOMPARE(openMessage.size(), 165);
        QCOMPARE(modal.beeps, 1);
        QCOMPARE(modal.messages, QStringList{openMessage});
        QCOMPARE(opened.count(), 1);

        click(button);
        QVERIFY(button->Value()); // the selection stands
        QCOMPARE(modal.beeps, 2);
        QCOMPARE(modal.messages.value(1), QStringLiteral(
            "UndoableRadioButton: Couldn't find a parent UndoProvider to receive this action"));
        QCOMPARE(action.count(), 1); // the subclass event still runs
        if (onUndoWindow)
            QVERIFY(static_cast<TestWindow*>(window)->undoStack()->actions().isEmpty());
        window->hide();
        window->show();
        QCOMPARE(opened.count(), 1); // opens once
    }

    void radioButtonsInAGroupBox()
    {
        ScriptedModal modal;
        auto* w = new TestWindow;
        auto* box = new UndoableGroupBox("choice");
        auto* layout = new QVBoxLayout(box);
        auto* a = new UndoableRadioButton("A");
        auto* b = new UndoableRadioButton("B");
        layout->addWidget(a);
        layout->addWidget(b);
        w->add(box);
        QObject::connect(box, &UndoableGroupBox::Modified, w,
                         [w](std::shared_ptr<UndoableAction> action) {
                             w->undoStack()->Record(action, QString());
                         });
        QVERIFY(activate(w));
        QCOMPARE(modal.beeps, 0);
        QCOMPARE(b->provider(), static_cast<UndoProvider*>(box));

        click(b);
        click(a);
        QCOMPARE(w->undoStack()->actions().size(), 2);
        QCOMPARE(entry(w, 0)->sender.get(), static_cast<UndoProvider*>(box));
        QVERIFY(entry(w, 0)->oldContents.isNil());
        QCOMPARE(entry(w, 1)->oldContents.toObject(), b);
        QCOMPARE(w->undoStack()->actions()[1]->menuText, QStringLiteral("Selection"));
        QVERIFY(w->fired.isEmpty()); // the window was not involved

        w->undoStack()->Undo();
        QVERIFY(b->Value() && !a->Value());
        w->undoStack()->Undo();
        QVERIFY(!b->Value() && !a->Value());
        w->undoStack()->Redo();
        QVERIFY(b->Value() && !a->Value());
        w->undoStack()->Redo();
        QVERIFY(a->Value() && !b->Value());
        QCOMPARE(box->oldButton(), a);
        QCOMPARE(box->ClassName(), QStringLiteral("UndoableGroupBox"));
    }

    void radioButtonAsProvider_data()
    {
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("changeAction");
        QTest::addColumn<bool>("expected");
        QTest::newRow("ChangeAction flips true") << true << true << false;
        QTest::newRow("ChangeAction flips false") << false << true << true;
        QTest::newRow("plain action changes nothing") << true << false << true;
    }
    void radioButtonAsProvider()
    {
        QFETCH(bool, value);
        QFETCH(bool, changeAction);
        QFETCH(bool, expected);
        QWidget window;
        new QVBoxLayout(&window);
        auto* button = new UndoableRadioButton("A", &window);
        window.layout()->addWidget(button);
        button->setValue(value);
        QSignalSpy modified(button, &UndoableRadioButton::Modified);
        if (changeAction)
            button->Undo(std::make_shared<ChangeAction>(button));
        else
            button->Undo(std::make_shared<UndoableAction>(button));
        QCOMPARE(button->Value(), expected);
        QCOMPARE(modified.count(), 0); // reports nothing back

        auto action = std::make_shared<UndoableAction>(button);
        action->menuText = "old words";
        button->FireModifiedEvent(action, QString());
        QCOMPARE(action->menuText, QString());
        QCOMPARE(modified.count(), 1);
        QCOMPARE(modified[0][0].value<std::shared_ptr<UndoableAction>>(), action);
        QCOMPARE(button->ClassName(), QStringLiteral("UndoableRadioButton"));
        QCOMPARE(UndoableRadioButton().provider(), nullptr);
    }

    void windowBookkeepingErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("trail");
        QTest::addColumn<int>("modified");
        QTest::newRow("Undo of a plain action")
            << "plain" << "IllegalCastException" << "\nUndoWindow.Undo" << 0;
        QTest::newRow("Undo to an object that is no radio button")
            << "object" << "IllegalCastException" << "\nUndoWindow.Undo" << 0;
        QTest::newRow("Undo to nil with no button selected")
            << "nil" << "NilObjectException" << "\nUndoWindow.Undo" << 0;
        QTest::newRow("a report from a sender that is no radio button")
            << "sender" << "IllegalCastException" << "\nUndoWindow.FireModifiedEvent" << 1;
    }
    void windowBookkeepingErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QFETCH(QString, trail);
        QFETCH(int, modified);
        UndoWindow w(0);
        QObject other;
        Recorder stranger(w.undoStack());
        QSignalSpy spy(&w, &UndoWindow::Modified);
        try {
            if (kind == "plain")
                w.Undo(std::make_shared<UndoableAction>(&w));
            else if (kind == "object")
                w.Undo(std::make_shared<ChangeAction>(&w, Variant::fromObject(&other)));
            else if (kind == "nil")
                w.Undo(std::make_shared<ChangeAction>(&w));
            else
                w.FireModifiedEvent(std::make_shared<UndoableAction>(&stranger), "Selection");
            QFAIL("no error");
        } catch (const RuntimeException& e) {
            QCOMPARE(e.className(), error);
            QCOMPARE(e.stackTrace, trail);
        }
        QCOMPARE(spy.count(), modified);
    }
};

VORLEN_TEST_MAIN(UndoWindowTest)
#include "tst_undowindow.moc"
