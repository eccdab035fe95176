// SPDX-License-Identifier: GPL-3.0-or-later
// Keys: the keys people expect from other editors reach the same handlers as the
// menu items, with the text area focused; Escape closes every tool window.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/Window1.h"
#include "tools/aboutWindow.h"
#include "tools/findwindow.h"
#include "tools/replaceWindow.h"
#include "tools/statswindow.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStyleHints>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The implicit main window (the one the tool windows act on), in front, holding
// text, with the caret at caret and the text area focused.
mainwin* frontWindowWith(const QString& text, int caret = 0)
{
    mainwin* window = App::mainwin();
    Windows::activate(window);
    window->editarea()->replaceAllUnrecorded(text);
    window->editarea()->setSelStart(caret);
    window->editarea()->setFocus();
    return window;
}

QWidget* openToolWindow(const QString& className)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits(qPrintable(className)))
            return widget;
    return nullptr;
}

QString selectionOf(StyledEditField* area)
{
    return QStringLiteral("%1-%2").arg(area->SelStart()).arg(area->SelStart() + area->SelLength());
}

// What happened, in order: the text area's paints and the Undo item's changes.
class Happenings : public QObject {
public:
    explicit Happenings(QWidget* viewport) : m_viewport(viewport) { viewport->installEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Paint)
            seen << QStringLiteral("paint");
        return false;
    }

private:
    QWidget* m_viewport;
};

bool makeActive(QWidget* window)
{
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class KeysTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));   // where printing writes
    }
    void cleanup() { Windows::closeAll(); }

    void menusShowOnlyTheirOwnShortcuts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("shown");   // PortableText; empty: none
        QTest::newRow("Find") << "EditFind" << "";
        QTest::newRow("Replace") << "EditFindReplace" << "";
        QTest::newRow("Goto Line") << "EditGotoLine" << "";
        QTest::newRow("Print") << "Fileprint" << "";
        QTest::newRow("Save As") << "FileSaveAs" << "Ctrl+Alt+S";
        QTest::newRow("Redo") << "EditRedo" << "Ctrl+Shift+Z";
    }

    void menusShowOnlyTheirOwnShortcuts()
    {
        QFETCH(QString, item);
        QFETCH(QString, shown);
        QCOMPARE(MenuBar1::instance().item(item)->shortcut().toString(QKeySequence::PortableText),
                 shown);
    }

    void toolWindowKeysWithTheTextFocused_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("Ctrl+F") << int(Qt::Key_F) << "findwindow";
        QTest::newRow("Ctrl+H") << int(Qt::Key_H) << "replaceWindow";
        QTest::newRow("Ctrl+G") << int(Qt::Key_G) << "Window1";
    }

    void toolWindowKeysWithTheTextFocused()
    {
        QFETCH(int, key);
        QFETCH(QString, windowClass);
        mainwin* window = frontWindowWith(QStringLiteral("some text"), 4);
        QVERIFY(!openToolWindow(windowClass));
        QTest::keyClick(window->editarea(), Qt::Key(key), Qt::ControlModifier);
        QWidget* tool = openToolWindow(windowClass);
        QVERIFY(tool);
        // The key opened the window and typed nothing.
        QCOMPARE(window->editarea()->Text(), QStringLiteral("some text"));
        QCOMPARE(FieldDriver::entries(window), 0);
        // Pressed again in the main window: the same window, not a second one.
        QVERIFY(Windows::activate(window));
        QTest::keyClick(window->editarea(), Qt::Key(key), Qt::ControlModifier);
        int open = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            open += widget->isVisible() && widget->inherits(qPrintable(windowClass));
        QCOMPARE(open, 1);
    }

    void ctrlYRedoesAsTheMenuDoes()
    {
        mainwin* window = frontWindowWith(QString());
        QTest::keyClicks(window->editarea(), QStringLiteral("abc"));
        QTest::keyClick(window->editarea(), Qt::Key_Z, Qt::ControlModifier);
        FieldDriver::settle();
        QCOMPARE(window->editarea()->Text(), QString());
        QCOMPARE(FieldDriver::caption("EditRedo"), QStringLiteral("Redo Typing"));

        QTest::keyClick(window->editarea(), Qt::Key_Y, Qt::ControlModifier);
        FieldDriver::settle();
        QCOMPARE(window->editarea()->Text(), QStringLiteral("abc"));
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Typing"));
        QVERIFY(!FieldDriver::enabled("EditRedo"));
        // Nothing left to redo: the key does nothing, and types no "y".
        QTest::keyClick(window->editarea(), Qt::Key_Y, Qt::ControlModifier);
        FieldDriver::settle();
        QCOMPARE(window->editarea()->Text(), QStringLiteral("abc"));
        QCOMPARE(FieldDriver::entries(window), 1);
    }

    // In the window, the text area's pacer and the window's run in series: after a
    // caret blink's paint, neither holds a key's paint for the frame. The menus are
    // refreshed after that paint, and are current for a shortcut right after.
    void keyIsPaintedBeforeTheMenusRefresh()
    {
        if (QGuiApplication::styleHints()->cursorFlashTime() / 2 <= 0)
            QSKIP("the platform does not blink the caret");
        mainwin* window = frontWindowWith(QStringLiteral("abc"), 3);
        StyledEditField* area = window->editarea();
        QTRY_VERIFY(area->hasFocus());
        FieldDriver::settle();
        QVERIFY(!FieldDriver::enabled("EditUndo"));
        Happenings happened(area->viewport());
        QAction* undo = MenuBar1::instance().item(QStringLiteral("EditUndo"));
        connect(undo, &QAction::changed, &happened, [&] { happened.seen << QStringLiteral("menu"); });

        // The blink's paint, then the key at once.
        QElapsedTimer waited;
        waited.start();
        while (!happened.seen.contains(QStringLiteral("paint")) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(happened.seen.contains(QStringLiteral("paint")));
        happened.seen.clear();
        QTest::keyClick(area, Qt::Key_X);
        QCoreApplication::processEvents();
        QVERIFY2(happened.seen.value(0) == QStringLiteral("paint"), qPrintable(happened.seen.join(u',')));
        QVERIFY2(happened.seen.contains(QStringLiteral("menu")), qPrintable(happened.seen.join(u',')));
        QVERIFY(undo->isEnabled());

        // Typed and undone with no event loop between: the shortcut finds Undo current.
        QTest::keyClicks(area, QStringLiteral("yz"));
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(area->Text(), QStringLiteral("abc"));

        // A refresh that changes nothing leaves the items alone (no toolbar repaint).
        FieldDriver::settle();
        happened.seen.clear();
        MenuBar1::instance().refresh();
        MenuBar1::instance().refresh();
        QVERIFY2(!happened.seen.contains(QStringLiteral("menu")), qPrintable(happened.seen.join(u',')));
    }

    // A shortcut does what its menu item does: the item triggered once, and the same
    // dialogs asked, commands run and bytes written as when the item is chosen.
    void shortcutDoesWhatItsItemDoes_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("item");
        QTest::newRow("Ctrl+Shift+S, Save As") << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)
                                                << QStringLiteral("FileSaveAs");
        QTest::newRow("Ctrl+Alt+S, Save As") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)
                                              << QStringLiteral("FileSaveAs");
        QTest::newRow("Ctrl+P, Print") << QKeySequence(Qt::CTRL | Qt::Key_P) << QStringLiteral("Fileprint");
    }

    void shortcutDoesWhatItsItemDoes()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, item);
        const auto effect = [&](bool byKey) {
            ScriptedModal modal;
            const QString target = temp.filePath(QStringLiteral("saved-as-%1.txt").arg(byKey));
            modal.saveAnswers << target;
            mainwin* window = frontWindowWith(QStringLiteral("kept"));
            QAction* action = MenuBar1::instance().item(item);
            if (!action)
                return QStringList{QStringLiteral("no item ") + item};
            QSignalSpy triggered(action, &QAction::triggered);
            if (byKey)
                QTest::keySequence(window->editarea(), keys);
            else
                action->trigger();
            QStringList seen{QStringLiteral("triggered %1").arg(triggered.count())};
            for (const ScriptedModal::Dialog& dialog : std::as_const(modal.dialogs))
                seen << dialog.kind + u' ' + dialog.second;
            for (const ScriptedModal::Command& command : std::as_const(modal.commands)) {
                seen << command.program;
                for (const QString& argument : command.args) {
                    // The job's own folder has a name of its own each time; its kind does not.
                    QFile file(argument);
                    seen << QFileInfo(argument).dir().dirName().section(u'-', 0, 0) + u'/'
                                + QFileInfo(argument).fileName() + u' '
                                + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
                }
            }
            QFile saved(target);
            if (saved.open(QIODevice::ReadOnly))
                seen << QStringLiteral("saved ") + QString::fromUtf8(saved.readAll());
            seen << (mainwin::currentfile == target ? QStringLiteral("the window's file")
                                                    : QStringLiteral("a copy"));
            seen << window->editarea()->Text();
            return seen;
        };
        const QStringList byMenu = effect(false);
        QCOMPARE(byMenu.value(0), QStringLiteral("triggered 1"));
        QVERIFY2(byMenu.size() > 3, qPrintable(byMenu.join(u'|')));   // something to compare
        QCOMPARE(effect(true), byMenu);
    }

    void f3FindsNextFromEitherWindow()
    {
        mainwin* window = frontWindowWith(QStringLiteral("a a a"));
        StyledEditField* area = window->editarea();
        // No Find window: F3 does nothing.
        QTest::keyClick(area, Qt::Key_F3);
        QCOMPARE(selectionOf(area), QStringLiteral("0-0"));
        QVERIFY(!openToolWindow(QStringLiteral("findwindow")));

        QTest::keyClick(area, Qt::Key_F, Qt::ControlModifier);
        auto* find = ImplicitInstance<findwindow>::existing();
        QVERIFY(find);
        QTest::keyClicks(find->Search(), QStringLiteral("a"));
        QVERIFY(makeActive(find));
        QTest::keyClick(find->Search(), Qt::Key_F3);
        QCOMPARE(selectionOf(area), QStringLiteral("0-1"));
        QTest::keyClick(find->Search(), Qt::Key_F3);
        QCOMPARE(selectionOf(area), QStringLiteral("2-3"));

        QVERIFY(Windows::activate(window));
        QTest::keyClick(area, Qt::Key_F3);
        QCOMPARE(selectionOf(area), QStringLiteral("4-5"));
        QCOMPARE(area->Text(), QStringLiteral("a a a"));
        QCOMPARE(find->Search()->text(), QStringLiteral("a"));
    }

    void escapeClosesEachToolWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("Find") << "EditFind" << "findwindow";
        QTest::newRow("Replace") << "EditFindReplace" << "replaceWindow";
        QTest::newRow("Go to") << "EditGotoLine" << "Window1";
        QTest::newRow("Statistics") << "statmenu" << "statswindow";
        QTest::newRow("About") << "AboutAbout" << "aboutWindow";
    }

    void escapeClosesEachToolWindow()
    {
        QFETCH(QString, item);
        QFETCH(QString, windowClass);
        mainwin* window = frontWindowWith(QStringLiteral("text"));
        MenuBar1::instance().item(item)->trigger();
        QPointer<QWidget> tool = openToolWindow(windowClass);
        QVERIFY(tool);
        QVERIFY(makeActive(tool));
        // From the control that has the focus when the window opens (a field where
        // there is one), as a person presses it.
        QWidget* focus = tool->focusWidget() ? tool->focusWidget() : tool.data();
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!tool || !tool->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!tool);
        QCOMPARE(window->editarea()->Text(), QStringLiteral("text"));
    }

private:
    QTemporaryDir temp;
};

VORLEN_TEST_MAIN(KeysTest)
#include "tst_keys.moc"
