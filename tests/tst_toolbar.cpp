// SPDX-License-Identifier: GPL-3.0-or-later
// The nine toolbar buttons: each runs its command on the press, whether or not
// the matching menu item is enabled, on the window it belongs to.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Windows.h"
#include "XServer.h"

#include "app/App.h"
#include "base/RuntimeException.h"
#include "commands/MenuBar1.h"
#include "editor/PictureCanvas.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"
#include "tools/findwindow.h"
#include "tools/replaceWindow.h"
#include "undo/UndoProvider.h"
#include "undo/UndoStack.h"
#include "undo/UndoableAction.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using FieldDriver::textOf;
using TestFiles::fileBytes;
using TestFiles::putFile;

// A provider whose Undo fails on demand, to see the trail an escaping exception gets.
class FailingProvider : public UndoProvider {
public:
    bool fail = true;
    void Undo(std::shared_ptr<UndoableAction>) override
    {
        if (fail)
            throw NilObjectException(QStringLiteral("planted"));
    }
    void FireModifiedEvent(std::shared_ptr<UndoableAction>, const QString&) override {}
    void EndCurrentAction() override {}
    QString ClassName() const override { return QStringLiteral("FailingProvider"); }
};

void press(mainwin* window, int button)
{
    QTest::mousePress(window->Canvas(button), Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
}

} // namespace

class tst_Toolbar : public QObject {
    Q_OBJECT
    ScriptedModal modal;
    QTemporaryDir dir;
    QTemporaryDir temp;   // the temporary folder printing uses

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid() && temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        QStandardPaths::setTestModeEnabled(true);
    }
    void init()
    {
        modal.clear();
        modal.openAnswers.clear();
        modal.saveAnswers.clear();
        mainwin::currentfile.clear();
    }
    void cleanup() { Windows::closeAll(); }

    // Over each toolbar button the pointer becomes the pointing hand, and off it
    // the arrow again: the cursor the X server shows, moved there as a mouse would.
    void pointingHandOverButtons()
    {
        if (!XServer::present())
            QSKIP("reads the cursor shown from an X server: run as tst_toolbar_x11");
        mainwin* window = Windows::openMainWindow();
        auto pointAt = [](QWidget* widget) {
            XServer::movePointer(widget->mapToGlobal(widget->rect().center()));
            return QTest::qWaitFor([widget] { return widget->underMouse(); });
        };
        QWidget* label = window->Linenumber();   // no cursor of its own
        QVERIFY(pointAt(label));
        const QImage arrow = XServer::cursorImage();
        if (arrow.isNull())
            QSKIP("this build cannot read the cursor shown: XFixes (libxfixes-dev) is missing");
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
        const QImage hand = XServer::cursorImage();
        QApplication::restoreOverrideCursor();
        QVERIFY(hand != arrow);
        QCOMPARE(XServer::cursorImage(), arrow);

        for (int button = 1; button <= 9; ++button) {
            PictureCanvas* canvas = window->Canvas(button);
            QVERIFY(pointAt(canvas));
            QVERIFY2(XServer::cursorImage() == hand, qPrintable(canvas->accessibleName()));
            QVERIFY(pointAt(label));
            QVERIFY2(XServer::cursorImage() == arrow, qPrintable(canvas->accessibleName()));
        }
    }

    void newOpensASeparateEmptyWindow()
    {
        mainwin* first = App::mainwin();
        first->editarea()->replaceAllUnrecorded(QStringLiteral("keep"));
        QVERIFY(Windows::activate(first));
        press(first, 1);
        const QList<mainwin*> windows = Windows::mainWindows();
        QCOMPARE(windows.size(), 2);
        mainwin* added = windows[0] == first ? windows[1] : windows[0];
        QCOMPARE(added->windowTitle(), QStringLiteral("Vorlen Text Editor"));
        QVERIFY(textOf(added).isEmpty());
        QCOMPARE(App::mainwin(), first);
        QCOMPARE(textOf(first), QStringLiteral("keep"));
    }

    // Open, Save and Save As take the same steps as their menu items, and Save
    // writes even while the Save item is disabled.
    void openSaveAndSaveAs()
    {
        const QString file = dir.filePath(QStringLiteral("doc.txt")), copy = dir.filePath(QStringLiteral("copy.txt"));
        QVERIFY(putFile(file, "one\r\ntwo\r\n"));
        mainwin* window = Windows::openMainWindow();

        modal.openAnswers << file;
        press(window, 2);
        QCOMPARE(modal.dialogs.size(), 1);
        QCOMPARE(modal.dialogs[0].first, QStringLiteral("Select a file"));
        QCOMPARE(textOf(window), QStringLiteral("one\ntwo\n"));
        QCOMPARE(App::mainwin()->windowTitle(), QStringLiteral("Vorlen - doc.txt"));

        FieldDriver::toEnd(window->editarea());
        QTest::keyClicks(window->editarea(), QStringLiteral("three"));
        FileSave()->setEnabled(false);
        press(window, 3);
        QCOMPARE(fileBytes(file), QByteArray("one\r\ntwo\r\nthree"));

        modal.saveAnswers << copy;
        press(window, 4);
        QCOMPARE(modal.dialogs.last().kind, QStringLiteral("save"));
        QCOMPARE(modal.dialogs.last().first, QStringLiteral("text (*.txt)"));
        QCOMPARE(modal.dialogs.last().second, QStringLiteral("Untitled.txt"));
        QCOMPARE(fileBytes(copy), QByteArray("one\r\ntwo\r\nthree"));
        QCOMPARE(mainwin::currentfile, file);

        modal.saveAnswers << copy + QStringLiteral("/cannot/be/here.txt");
        press(window, 4);
        QCOMPARE(modal.messages, QStringList{QStringLiteral("Save failed")});
    }

    // The print button prints its own window's text through a "vorlen-" folder.
    void printUsesTheToolbarFolder()
    {
        App::mainwin()->editarea()->replaceAllUnrecorded(QStringLiteral("not this"));
        mainwin* other = Windows::openMainWindow();
        other->editarea()->replaceAllUnrecorded(QStringLiteral("print me"));
        press(other, 5);
        QCOMPARE(modal.commands.size(), 1);
        QCOMPARE(modal.commands[0].program, QStringLiteral("lpr"));
        QCOMPARE(modal.commands[0].args.size(), 1);
        const QString file = modal.commands[0].args[0];
        const QFileInfo info(file);
        QCOMPARE(info.fileName(), QStringLiteral("printout.txt"));
        QCOMPARE(info.dir().path().section(QLatin1Char('/'), 0, -2), QDir(temp.path()).canonicalPath());
        QVERIFY2(info.dir().dirName().startsWith(QStringLiteral("vorlen-")), qPrintable(file));
        QCOMPARE(fileBytes(file), QByteArray("print me"));
        QVERIFY(modal.messages.isEmpty());
    }

    // Find and Replace show their tool window's one instance, pressed twice or from
    // two windows.
    void findAndReplaceShowOneToolWindow()
    {
        mainwin* first = Windows::openMainWindow();
        mainwin* second = Windows::openMainWindow();
        press(first, 8);
        press(second, 8);
        press(first, 9);
        press(first, 9);
        int finds = 0, replaces = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            finds += qobject_cast<findwindow*>(widget) != nullptr;
            replaces += qobject_cast<replaceWindow*>(widget) != nullptr;
        }
        QCOMPARE(finds, 1);
        QCOMPARE(replaces, 1);
    }

    // With nothing to undo or redo the buttons still run, and the stack complains.
    void undoAndRedoWithEmptyHistory()
    {
        mainwin* window = Windows::openMainWindow();
        press(window, 6);
        QCOMPARE(modal.beeps, 1);
        QCOMPARE(modal.messages,
                 QStringList{QStringLiteral("UndoStack.Undo:  Undo called, but no undo action available")});
        modal.clear();
        press(window, 7);
        QCOMPARE(modal.beeps, 1);
        QCOMPARE(modal.messages,
                 QStringList{QStringLiteral("UndoStack.Redo:  Redo called, but no redo action available")});
    }

    // Each window's buttons work on that window's history only, enabled items or not.
    void undoAndRedoActOnTheirOwnWindow()
    {
        mainwin* first = Windows::openMainWindow();
        QTest::keyClicks(first->editarea(), QStringLiteral("first"));
        mainwin* second = Windows::openMainWindow();
        QTest::keyClicks(second->editarea(), QStringLiteral("second"));
        EditUndo()->setEnabled(false);
        press(second, 6);
        QCOMPARE(textOf(second), QString());
        QCOMPARE(textOf(first), QStringLiteral("first"));
        EditRedo()->setEnabled(false);
        press(second, 7);
        QCOMPARE(textOf(second), QStringLiteral("second"));
        QCOMPARE(textOf(first), QStringLiteral("first"));
        QVERIFY(modal.messages.isEmpty());
    }

    void undoAndRedoLabelTheTrail()
    {
        mainwin* window = Windows::openMainWindow();
        FailingProvider provider;
        window->undoStack()->Record(std::make_shared<UndoableAction>(&provider), QString());

        press(window, 6);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].endsWith(QStringLiteral("UndoStack.Undo\nUndoWindow.EditUndo")),
                 qPrintable(modal.messages[0]));

        provider.fail = false;
        press(window, 6);   // undone: now there is something to redo
        provider.fail = true;
        modal.clear();
        press(window, 7);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].endsWith(QStringLiteral("UndoStack.Redo\nUndoWindow.EditRedo")),
                 qPrintable(modal.messages[0]));
        window->undoStack()->Reset();
    }
};

VORLEN_TEST_MAIN(tst_Toolbar)
#include "tst_toolbar.moc"
