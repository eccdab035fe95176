// SPDX-License-Identifier: GPL-3.0-or-later
// Open, Save and Save As through a real main window: files come back byte for
// byte, failures say so and change nothing.
#include "ChildCase.h"
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/PictureCanvas.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"
#include "tools/replaceWindow.h"
#include "undo/UndoStack.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QPointer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

using FieldDriver::textOf;
using TestFiles::fileBytes;
using TestFiles::putFile;

// Routes the item's command as choosing it does. Not through QAction::trigger():
// whether Save is enabled at a given moment is the history's business, tested
// with the undo-aware window.
void choose(const char* item)
{
    MenuBar1::instance().route(QString::fromLatin1(item));   // handlers answer false
}

} // namespace

class tst_Documents : public QObject {
    Q_OBJECT
    ScriptedModal modal;
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir.isValid());
    }
    void init()
    {
        modal.clear();
        modal.openAnswers.clear();
        modal.saveAnswers.clear();
        modal.askAnswers.clear();
        mainwin::currentfile.clear();
    }
    void cleanup() { Windows::closeAll(); }

    void openThenSaveIsByteIdentical_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-8") << QByteArray("gr\xC3\xBC\xC3\x9F dich\nzweite Zeile\n");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFmit BOM\n");
        QTest::newRow("UTF-16LE with BOM") << BYTES("\xFF\xFEh\0i\0\n\0");
        QTest::newRow("UTF-16LE without BOM") << BYTES("h\0\xE9\0 \0\xAC\x20\r\0\n\0");
        QTest::newRow("UTF-16BE without BOM") << BYTES("\0h\0i\0\r\0z");
        QTest::newRow("Latin-1") << QByteArray("caf\xE9 cr\xE8me\n");
        QTest::newRow("CRLF") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("CR") << QByteArray("one\rtwo\r");
        QTest::newRow("no final newline") << QByteArray("one\ntwo");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("long single line") << QByteArray(200000, 'x');
        // Saved in many pieces and blocks, from chunks kept as Latin-1 and as UTF-16.
        QByteArray lines;
        for (int i = 0; lines.size() < 2500000; ++i)
            lines += (i % 5000 == 0 ? "caf\xC3\xA9 \xF0\x9F\x98\x80 " : "caf\xC3\xA9 ") + QByteArray::number(i) + "\r\n";
        QTest::newRow("CRLF over several blocks, accents and an emoji") << lines;
        QTest::newRow("UTF-16BE over several blocks")
            << QByteArray("\xFE\xFF", 2) + QStringEncoder(QStringEncoder::Utf16BE).encode(QString::fromUtf8(lines));
        // What a plain-text read of the area would change: a no-break space and a line separator.
        QTest::newRow("no-break space, U+2028") << QByteArray("a\xC2\xA0" "b\xE2\x80\xA8" "c\n");
    }

    // Open, then Save back to the same file and Save As to another: both hold the
    // original bytes. The file is spoiled before Save so that only a real write
    // passes; being changed on disk, it is written over only when the person says so.
    void openThenSaveIsByteIdentical()
    {
        QFETCH(QByteArray, bytes);
        const QString file = path("roundtrip.txt"), copy = path("copy.txt");
        QFile::remove(copy);
        QVERIFY(putFile(file, bytes));
        mainwin* window = Windows::openMainWindow();

        modal.openAnswers << file;
        choose("FileOpen");
        QCOMPARE(mainwin::currentfile, file);
        QVERIFY(modal.messages.isEmpty());

        QVERIFY(putFile(file, "spoiled"));
        modal.askAnswers << true;
        choose("FileSave");
        QCOMPARE(fileBytes(file), bytes);
        QCOMPARE(modal.questions.size(), 1);

        modal.saveAnswers << copy;
        choose("FileSaveAs");
        QCOMPARE(fileBytes(copy), bytes);
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        QCOMPARE(mainwin::currentfile, file);
        Q_UNUSED(window);
    }

    void openShowsDialogAndTitlesItsWindow()
    {
        const QString file = path("notes.txt");
        QVERIFY(putFile(file, "hello\n"));
        mainwin* first = App::mainwin();
        first->editarea()->replaceAllUnrecorded(QStringLiteral("first window"));
        mainwin* second = Windows::openMainWindow();
        QVERIFY(second != first);

        // Cancelled: nothing changes.
        choose("FileOpen");
        QCOMPARE(modal.dialogs.size(), 1);
        QCOMPARE(modal.dialogs[0].kind, QStringLiteral("open"));
        QCOMPARE(modal.dialogs[0].first, QStringLiteral("Select a file"));
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QCOMPARE(modal.dialogs[0].second, appData);
        QVERIFY(QFileInfo(appData).isDir());
        QVERIFY(mainwin::currentfile.isEmpty());
        QCOMPARE(first->windowTitle(), QStringLiteral("Vorlen Text Editor"));

        // Chosen in the second window: its text, its title, and a history that no
        // longer offers to undo typing into the text it replaced. The first window
        // keeps its text and title.
        QTest::keyClicks(second->editarea(), QStringLiteral("typed"));
        QVERIFY(second->undoStack()->HasUndo());
        FileSave()->setEnabled(false);
        modal.openAnswers << file;
        choose("FileOpen");
        QCOMPARE(textOf(second), QStringLiteral("hello\n"));
        QCOMPARE(textOf(first), QStringLiteral("first window"));
        QCOMPARE(second->windowTitle(), QStringLiteral("Vorlen - notes.txt"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Vorlen Text Editor"));
        QCOMPARE(second->documentFile(), file);
        QVERIFY(first->documentFile().isEmpty());
        QVERIFY(FileSave()->isEnabled());
        QVERIFY(!second->undoStack()->HasUndo());
        QVERIFY(modal.messages.isEmpty());
    }

    // A file of several pieces, with a CRLF and a character split where pieces
    // meet, and big enough to show its progress: the window holds what read()
    // gives, every change announced, the caret at the start; the history of the
    // text it replaced is gone; Save writes the file back unchanged.
    void bigFileOpensInPieces()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("unannounced")));
        const qint64 piece = TextFile::PieceBytes;
        QByteArray bytes;
        const QByteArray line("caf\xC3\xA9 au lait\r\n");
        auto fillTo = [&](qint64 size) {
            while (bytes.size() + line.size() <= size)
                bytes += line;
            bytes += QByteArray(size - bytes.size(), 'x');
        };
        fillTo(piece - 1);
        bytes += "\r\n";   // CR ends the first piece, LF starts the second
        fillTo(2 * piece - 1);
        bytes += "\xC3\xA9\r\n";   // an accent split between the second and third
        fillTo(5 * piece);
        bytes += "end\r\n";
        const QString file = path("big.txt");
        QVERIFY(putFile(file, bytes));
        const TextFileResult whole = TextFile::read(file);
        QVERIFY(whole.ok);

        mainwin* window = Windows::openMainWindow();
        QTest::keyClicks(window->editarea(), QStringLiteral("typed"));
        QVERIFY(window->undoStack()->HasUndo());
        modal.openAnswers << file;
        choose("FileOpen");
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        const QString text = textOf(window);
        QCOMPARE(text.size(), whole.text.size());
        QVERIFY(text == whole.text);
        QCOMPARE(window->editarea()->SelStart(), 0);
        QVERIFY(!window->undoStack()->HasUndo());
        QCOMPARE(mainwin::currentfile, file);
        QTest::qWait(50);   // the history's check runs once control is back in the event loop

        QVERIFY(putFile(file, "spoiled"));
        modal.askAnswers << true;
        choose("FileSave");
        QVERIFY(fileBytes(file) == bytes);
    }

    // A big plain file shows its first block at once, under its name, while the
    // rest is read; the text takes no edits until it is whole, and the text
    // waiting aside is what a recovery copy would hold. Cancelled, or refused
    // further on, the window has its own text back as it was: where the caret
    // stood, its history, its title. Read through, it holds the whole file,
    // editable.
    void bigFileShowsItsStartWhileTheRestIsRead_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("refused further on") << "nul";
        QTest::newRow("read through") << "whole";
    }

    void bigFileShowsItsStartWhileTheRestIsRead()
    {
        QFETCH(QString, ending);
        constexpr qint64 block = 256 << 10;
        QByteArray bytes;
        for (int line = 0; bytes.size() < 6 * 1024 * 1024; ++line)
            bytes += "line " + QByteArray::number(line) + " of a big plain file\n";
        if (ending == QLatin1String("nul"))
            bytes[5 * 1024 * 1024] = '\0';
        const QString file = path("big-plain.txt");
        QVERIFY(putFile(file, bytes));
        const QString before = path("before.txt");
        QVERIFY(putFile(before, "before\n"));

        mainwin* window = Windows::openMainWindow();
        StyledEditField* area = window->editarea();
        modal.openAnswers << before;
        choose("FileOpen");
        QTest::keyClicks(area, QStringLiteral("typed "));
        area->setSelection(2, 4);
        const QString text = textOf(window);
        const QString title = window->windowTitle();
        const int entries = FieldDriver::entries(window);
        modal.messages.clear();

        int looks = 0;
        mainwin::setOpenSeam(block, [&](mainwin* opening) {
            if (opening != window || looks++ > 0)
                return;
            // Events get through while the rest is read (its progress dialog lets
            // them), whatever the typing before left for the event loop.
            QCoreApplication::processEvents();
            QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen - big-plain.txt"));
            QCOMPARE(area->TextLength(), int(block));
            QVERIFY(area->Text().section(u'\n', 0, 0) == QLatin1String("line 0 of a big plain file"));
            QCOMPARE(area->SelStart(), 0);
            QVERIFY(!area->acceptsEdits());
            QTest::keyClicks(area, QStringLiteral("x"));
            // Neither the window's Tab nor a menu shortcut acts on the text shown.
            QTest::keyClick(area, Qt::Key_Tab);
            QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(area->TextLength(), int(block));
            QVERIFY(area->Text().section(u'\n', 0, 0) == QLatin1String("line 0 of a big plain file"));
            QCOMPARE(area->textSnapshot()->length(), qint64(text.size()));
            if (ending == QLatin1String("cancel")) {
                auto* progress = window->findChild<QProgressDialog*>();
                QVERIFY(progress);
                progress->cancel();
            }
        });
        modal.openAnswers << file;
        choose("FileOpen");
        mainwin::setOpenSeam(0, {});
        // Every block looked at until the cancel, the block of the NUL, or the end.
        const qint64 blocks = ending == QLatin1String("cancel") ? 1
                              : ending == QLatin1String("nul") ? (5 * 1024 * 1024) / block
                                                               : (bytes.size() + block - 1) / block;
        QCOMPARE(looks, int(blocks));
        QVERIFY(!QTest::currentTestFailed());

        if (ending == QLatin1String("whole")) {
            QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
            QCOMPARE(area->TextLength(), int(bytes.size()));
            QVERIFY(textOf(window) == QLatin1String(bytes));
            QCOMPARE(area->LineCount(), int(bytes.count('\n') + 1));
            QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen - big-plain.txt"));
            QCOMPARE(window->documentFile(), file);
            QVERIFY(area->acceptsEdits());
            QTest::keyClicks(area, QStringLiteral("x"));
            QCOMPARE(area->TextLength(), int(bytes.size()) + 1);
            return;
        }
        QCOMPARE(modal.messages.size(), ending == QLatin1String("nul") ? 1 : 0);
        QCOMPARE(textOf(window), text);
        QCOMPARE(area->SelStart(), 2);
        QCOMPARE(area->SelLength(), 2);
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->documentFile(), before);
        QCOMPARE(FieldDriver::entries(window), entries);
        QVERIFY(window->undoStack()->HasUndo());
        QVERIFY(area->acceptsEdits());
    }

    // Save As neither reads nor moves the current file: a later Save still writes
    // to the file that was opened, and the title still names it.
    void saveAsLeavesCurrentFile()
    {
        const QString opened = path("opened.txt"), other = path("other.txt");
        QVERIFY(putFile(opened, "original\n"));
        QFile::remove(other);
        mainwin* window = Windows::openMainWindow();
        modal.openAnswers << opened;
        choose("FileOpen");

        modal.saveAnswers << other;
        choose("FileSaveAs");
        QCOMPARE(modal.dialogs.last().kind, QStringLiteral("save"));
        QCOMPARE(modal.dialogs.last().first, QStringLiteral("text (*.txt)"));
        QCOMPARE(modal.dialogs.last().second, QStringLiteral("Untitled.txt"));
        QCOMPARE(fileBytes(other), QByteArray("original\n"));

        FieldDriver::toEnd(window->editarea());
        QTest::keyClicks(window->editarea(), QStringLiteral("more"));
        choose("FileSave");
        QCOMPARE(fileBytes(opened), QByteArray("original\nmore"));
        QCOMPARE(fileBytes(other), QByteArray("original\n"));
        QCOMPARE(mainwin::currentfile, opened);
        QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen - opened.txt"));
        QVERIFY(modal.questions.isEmpty());
    }

    // Save in a window that holds no file asks for a name, from every road to it;
    // the window then holds that file, and the next Save writes there without
    // asking. Cancelled, nothing is written and the window stays untitled.
    void saveWithoutAFileAsksForOne_data()
    {
        QTest::addColumn<QString>("via");
        QTest::newRow("menu") << "menu";
        QTest::newRow("Ctrl+S") << "key";
        QTest::newRow("toolbar") << "toolbar";
    }
    void saveWithoutAFileAsksForOne()
    {
        QFETCH(QString, via);
        mainwin* window = Windows::openMainWindow();
        auto save = [&] {
            if (via == QLatin1String("menu")) {
                choose("FileSave");
            } else if (via == QLatin1String("key")) {
                FieldDriver::settle();   // the typing enables Save before the key
                QTest::keyClick(window->editarea(), Qt::Key_S, Qt::ControlModifier);
            } else {
                QTest::mousePress(window->Canvas(3), Qt::LeftButton, Qt::NoModifier, QPoint(16, 16));
            }
        };
        const QString chosen = path(QStringLiteral("named-%1.txt").arg(via));
        QFile::remove(chosen);
        QTest::keyClicks(window->editarea(), QStringLiteral("first"));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        save();   // no answer: the dialog is cancelled
        QCOMPARE(modal.dialogs.size(), 1);
        QCOMPARE(modal.dialogs[0].kind, QStringLiteral("save"));
        QCOMPARE(modal.dialogs[0].second, QStringLiteral("Untitled.txt"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen Text Editor"));

        modal.saveAnswers << chosen;
        save();
        QCOMPARE(modal.dialogs.size(), 2);
        QCOMPARE(fileBytes(chosen), QByteArray("first"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen - named-%1.txt").arg(via));
        QCOMPARE(window->documentFile(), chosen);

        QTest::keyClicks(window->editarea(), QStringLiteral(" second"));
        save();
        QCOMPARE(modal.dialogs.size(), 2);   // asked no more
        QCOMPARE(fileBytes(chosen), QByteArray("first second"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen - named-%1.txt").arg(via));
        QVERIFY(modal.messages.isEmpty());
        QVERIFY(modal.questions.isEmpty());
    }

    // Commands the history does not record enable Save as typing does, and so does
    // undoing typing that was saved: after each, Ctrl+S writes the window's text to
    // its file, and Save is off again until the next change.
    void unrecordedChangesEnableSave_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Replace") << "Replace";
        QTest::newRow("upper case") << "toolsuppercae";
        QTest::newRow("Tab") << "Tab";
        QTest::newRow("short date") << "shortdate";
        QTest::newRow("Undo of saved typing") << "EditUndo";
    }
    void unrecordedChangesEnableSave()
    {
        QFETCH(QString, command);
        const QString file = path(QStringLiteral("unrecorded.txt"));
        QVERIFY(putFile(file, "one two\n"));
        mainwin* window = Windows::openMainWindow();
        StyledEditField* area = window->editarea();
        modal.openAnswers << file;
        choose("FileOpen");
        QVERIFY(!FieldDriver::enabled("FileSave"));

        QString expected;
        if (command == QLatin1String("Replace")) {
            choose("EditFindReplace");
            auto* replace = ImplicitInstance<replaceWindow>::existing();
            QVERIFY(replace);
            replace->findField()->setText(QStringLiteral("o"));
            replace->replaceField()->setText(QStringLiteral("0"));
            replace->PushButton1()->click();
            replace->close();
            QVERIFY(Windows::activate(window));
            expected = QStringLiteral("0ne tw0\n");
        } else if (command == QLatin1String("Tab")) {
            const int width = window->Popuptab()->currentText().toInt();
            QVERIFY(width > 0);
            area->setFocus();
            QTest::keyClick(area, Qt::Key_Tab);
            expected = QString(width, u' ') + QStringLiteral("one two\n");
        } else if (command == QLatin1String("EditUndo")) {
            QTest::keyClicks(area, QStringLiteral("x"));
            FieldDriver::settle();
            QTest::keyClick(area, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(fileBytes(file), QByteArray("xone two\n"));
            choose("EditUndo");
            expected = QStringLiteral("one two\n");
        } else if (command == QLatin1String("shortdate")) {
            FieldDriver::toEnd(area);
            const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
            choose("shortdate");
            expected = QStringLiteral("one two\n") + date;
        } else {
            FieldDriver::select(area, 4, 7);
            choose(qPrintable(command));
            expected = QStringLiteral("one TWO\n");
        }
        QCOMPARE(textOf(window), expected);
        QVERIFY(FieldDriver::enabled("FileSave"));

        QTest::keyClick(area, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(fileBytes(file), expected.toUtf8());
        // Saved, the change no longer enables Save; only a history would.
        QCOMPARE(FieldDriver::enabled("FileSave"), window->undoStack()->HasUndo());
        QVERIFY(modal.messages.isEmpty());
        QVERIFY(modal.questions.isEmpty());
    }

    void failedSaveSaysSoAndKeepsOldFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("blocker");   // how the target is made unwritable
        QTest::addColumn<QString>("reason");    // what the message's detail must say
        QTest::newRow("Save As, parent is a file") << "FileSaveAs" << "parent-file" << "saved: ";
        QTest::newRow("Save, target became a folder") << "FileSave" << "folder" << "a folder";
        // (A writable file in a read-only folder is written in place: see tst_savekeepsfile.)
        QTest::newRow("Save, read-only file in a read-only folder") << "FileSave" << "read-only-folder" << "read-only";
        QTest::newRow("Save As, new name in a read-only folder") << "FileSaveAs" << "read-only-folder" << "Save As";
        // A real failing write: the kernel refuses to grow a file past the limit (EFBIG).
        QTest::newRow("Save, disk refuses the bytes") << "FileSave" << "file-size-limit" << "too large";
        QTest::newRow("Save As, a full device") << "FileSaveAs" << "device" << "device";
        QTest::newRow("Save As, a FIFO") << "FileSaveAs" << "fifo" << "pipe";
    }

    void failedSaveSaysSoAndKeepsOldFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, blocker);
        QFETCH(QString, reason);
        if (blocker == QLatin1String("read-only-folder"))
            RUN_WITHOUT_ROOT();   // root writes into a folder whatever its permission bits say

        static int row = 0;
        const QString folder = path(QStringLiteral("fail-%1").arg(++row));
        QVERIFY(QDir().mkpath(folder));
        const QString opened = folder + QStringLiteral("/opened.txt");
        QVERIFY(putFile(opened, "old contents\n"));
        mainwin* window = Windows::openMainWindow();
        modal.openAnswers << opened;
        choose("FileOpen");
        // Far larger than the file size limit below, and with a typed step in the history.
        window->editarea()->replaceAllUnrecorded(QStringLiteral("0123456789abcdef\n").repeated(1 << 16));
        FieldDriver::toEnd(window->editarea());
        QTest::keyClicks(window->editarea(), QStringLiteral("ew"));
        const QString text = textOf(window);
        const int entries = FieldDriver::entries(window);
        QVERIFY(entries > 0);
        const bool changed = window->undoStack()->HasChanged();

        QString target = opened;
        QString keep;   // a file that must come through untouched
        QString node;   // a device or FIFO that must stay one
        struct rlimit savedLimit;
        if (blocker == QLatin1String("parent-file")) {
            target = opened + QStringLiteral("/Untitled.txt");
            keep = opened;
        } else if (blocker == QLatin1String("folder")) {
            QVERIFY(QFile::remove(opened));
            QVERIFY(QDir().mkdir(opened));
            QVERIFY(putFile(opened + QStringLiteral("/inside.txt"), "old contents\n"));
            keep = opened + QStringLiteral("/inside.txt");
        } else if (blocker == QLatin1String("device")) {
            keep = opened;
            // Root could replace /dev/full itself, so root gets a twin of it here.
            node = TestFiles::runningAsRoot() ? folder + QStringLiteral("/full") : QStringLiteral("/dev/full");
            if (TestFiles::runningAsRoot())
                QCOMPARE(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
            target = node;
        } else if (blocker == QLatin1String("fifo")) {
            keep = opened;
            node = folder + QStringLiteral("/pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(node).constData(), 0600), 0);
            target = node;
        } else if (blocker == QLatin1String("file-size-limit")) {
            keep = opened;
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
            struct rlimit small = savedLimit;
            small.rlim_cur = 64 * 1024;
            std::signal(SIGXFSZ, SIG_IGN);   // a failing write instead of the end of the program
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        } else {
            keep = opened;
            if (command == QLatin1String("FileSaveAs"))
                target = folder + QStringLiteral("/Untitled.txt");
            else
                QVERIFY(QFile::setPermissions(opened, QFile::ReadOwner));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        modal.saveAnswers << target;
        modal.clear();
        // A folder in the file's place is a change another program made: overwritten
        // when asked, it still cannot be written.
        const bool replacedByFolder = blocker == QLatin1String("folder");
        if (replacedByFolder)
            modal.askAnswers << true;
        choose(qPrintable(command));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (blocker == QLatin1String("file-size-limit")) {
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &savedLimit), 0);
            std::signal(SIGXFSZ, SIG_DFL);
        }

        QCOMPARE(modal.messages, QStringList{QStringLiteral("Save failed")});
        QCOMPARE(modal.questions.size(), replacedByFolder ? 1 : 0);
        // The message keeps its text; the reason comes as its detail.
        QCOMPARE(modal.details.size(), 1);
        QVERIFY2(modal.details[0].startsWith(QLatin1String("The file could not be saved"))
                     && modal.details[0].contains(reason, Qt::CaseInsensitive),
                 qPrintable(modal.details[0]));
        QCOMPARE(fileBytes(keep), QByteArray("old contents\n"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(),
                 blocker == QLatin1String("folder") ? 0 : 1);   // no temporary file left behind
        if (!node.isEmpty()) {
            struct stat st;
            QCOMPARE(::lstat(QFile::encodeName(node).constData(), &st), 0);
            QCOMPARE(st.st_mode & S_IFMT, blocker == QLatin1String("fifo") ? mode_t(S_IFIFO) : mode_t(S_IFCHR));
        }
        QCOMPARE(mainwin::currentfile, opened);
        // The window keeps its text and its history, so nothing looks saved that is not.
        QVERIFY(textOf(window) == text);
        QCOMPARE(FieldDriver::entries(window), entries);
        QCOMPARE(window->undoStack()->HasChanged(), changed);
        QVERIFY(FieldDriver::enabled("FileSave"));
    }

    // A file with a second hard link is written in place. A write the disk stops
    // half way is undone from the safety copy, which the message names; the window
    // keeps its text, and the next Save (the disk willing) asks nothing, since the
    // file is again the one the window knew.
    void failedSaveInPlacePutsTheFileBack()
    {
        const QString folder = path(QStringLiteral("in-place"));
        QVERIFY(QDir().mkpath(folder));
        const QString opened = folder + QStringLiteral("/opened.txt"), other = folder + QStringLiteral("/other.txt");
        QVERIFY(putFile(opened, "old contents\n"));
        QCOMPARE(::link(QFile::encodeName(opened).constData(), QFile::encodeName(other).constData()), 0);
        mainwin* window = Windows::openMainWindow();
        modal.openAnswers << opened;
        choose("FileOpen");
        const QString text = QStringLiteral("0123456789abcdef\n").repeated(1 << 13);
        window->editarea()->replaceAllUnrecorded(text);
        modal.clear();

        struct rlimit savedLimit;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        struct rlimit small = savedLimit;
        small.rlim_cur = 4096;
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        choose("FileSave");
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        std::signal(SIGXFSZ, SIG_DFL);

        QCOMPARE(modal.messages, QStringList{QStringLiteral("Save failed")});
        QCOMPARE(modal.details.size(), 1);
        const QRegularExpressionMatch copy =
            QRegularExpression(QStringLiteral("put back as it was; a copy of its earlier content is kept in \"([^\"]+)\"")).match(modal.details[0]);
        QVERIFY2(copy.hasMatch(), qPrintable(modal.details[0]));
        QCOMPARE(fileBytes(copy.captured(1)), QByteArray("old contents\n"));
        QCOMPARE(fileBytes(opened), QByteArray("old contents\n"));
        QCOMPARE(fileBytes(other), QByteArray("old contents\n"));
        QVERIFY(textOf(window) == text);
        QVERIFY(QFile::remove(copy.captured(1)));

        modal.clear();
        choose("FileSave");
        QVERIFY2(modal.questions.isEmpty(), qPrintable(modal.questions.join('|')));
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.details.join('|')));
        QCOMPARE(fileBytes(other), text.toUtf8());
        QCOMPARE(fileBytes(opened), text.toUtf8());
    }

    // A disk that fails at the end of a Save (fsync or close report EIO) fails the
    // Save, which says why; the file keeps its old bytes and stays the same file,
    // whether it was to be replaced (one link) or written in place (two). Writes
    // the disk takes only in part go on until everything is written.
    void diskFaultsThroughSave_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("twoLinks");
        QTest::addColumn<bool>("saves");
        for (const bool twoLinks : {false, true}) {
            const char* way = twoLinks ? "written in place" : "replaced";
            QTest::addRow("fsync fails, %s", way) << QByteArray("fsync") << twoLinks << false;
            QTest::addRow("close fails, %s", way) << QByteArray("close") << twoLinks << false;
            QTest::addRow("writes come short, %s", way) << QByteArray("short-write") << twoLinks << true;
        }
    }

    void diskFaultsThroughSave()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, twoLinks);
        QFETCH(bool, saves);
        RUN_WITH_DISK_FAULTS();

        static int row = 0;
        const QString folder = path(QStringLiteral("disk-fault-%1").arg(++row));
        QVERIFY(QDir().mkpath(folder));
        const QString opened = folder + QStringLiteral("/opened.txt");
        const QByteArray oldBytes = QByteArray("old line\n").repeated(1000);
        QVERIFY(putFile(opened, oldBytes));
        QStringList names{QStringLiteral("opened.txt")};
        if (twoLinks) {
            QCOMPARE(::link(QFile::encodeName(opened).constData(),
                            QFile::encodeName(folder + QStringLiteral("/other.txt")).constData()), 0);
            names << QStringLiteral("other.txt");
        }
        mainwin* window = Windows::openMainWindow();
        modal.openAnswers << opened;
        choose("FileOpen");
        const QString text = QStringLiteral("a new line, longer than the old\n").repeated(20000);
        window->editarea()->replaceAllUnrecorded(text);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(opened).constData(), &before), 0);
        modal.clear();

        qputenv("VORLEN_DISK_FAULT_FOLDER", QFile::encodeName(folder));
        qputenv("VORLEN_DISK_FAULT", fault);
        choose("FileSave");
        qunsetenv("VORLEN_DISK_FAULT");

        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(opened).constData(), &after), 0);
        if (saves) {
            QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.details.join('|')));
            QCOMPARE(fileBytes(opened), text.toUtf8());
        } else {
            QCOMPARE(modal.messages, QStringList{QStringLiteral("Save failed")});
            QCOMPARE(modal.details.size(), 1);
            QVERIFY2(modal.details[0].contains(QLatin1String("Input/output error")), qPrintable(modal.details[0]));
            QCOMPARE(fileBytes(opened), oldBytes);
            QCOMPARE(after.st_ino, before.st_ino);
        }
        if (twoLinks)
            QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), names);   // no temporary file left
        QVERIFY(textOf(window) == text);
    }

    void unreadableFileChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("/dev/zero") << "/dev/zero";   // read whole, it would never end
        QTest::newRow("/dev/null") << "/dev/null";   // read whole, it would empty the window
        QTest::newRow("link to /dev/zero") << "zero-link";
        QTest::newRow("binary") << "binary";
        QTest::newRow("no permission") << "no-permission";
    }

    void unreadableFileChangesNothing()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("no-permission"))
            RUN_WITHOUT_ROOT();   // root reads a file whatever its permission bits say

        const QString opened = path("good.txt");
        QVERIFY(putFile(opened, "good text\n"));
        const bool device = kind.startsWith(u'/');
        const QString bad = device ? kind : path(QStringLiteral("bad-") + kind);
        if (!device) {
            QFile::remove(bad);
            QDir(bad).removeRecursively();
        }
        if (kind == QLatin1String("zero-link"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), bad));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(bad));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        else if (kind == QLatin1String("binary"))
            QVERIFY(putFile(bad, BYTES("text\0more")));
        else if (kind == QLatin1String("no-permission")) {
            QVERIFY(putFile(bad, "secret\n"));
            QVERIFY(QFile::setPermissions(bad, QFileDevice::WriteOwner));
        }

        mainwin* window = Windows::openMainWindow();
        modal.openAnswers << opened;
        choose("FileOpen");
        QTest::keyClicks(window->editarea(), QStringLiteral("typed "));
        const QString text = textOf(window);
        const QString title = App::mainwin()->windowTitle();
        const int entries = FieldDriver::entries(window);
        modal.messages.clear();

        // Should Open ever wait for a writer on the FIFO, this lets it go after a
        // while (it then reads an empty file) and says so, instead of the test hanging.
        std::atomic<bool> returned{false}, released{false};
        std::thread writer([&] {
            for (int i = 0; i < 100 && !returned; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const int fd = kind == QLatin1String("fifo") && !returned
                ? ::open(QFile::encodeName(bad).constData(), O_WRONLY | O_NONBLOCK) : -1;
            if (fd >= 0) {
                released = true;
                ::close(fd);
            }
        });
        modal.openAnswers << bad;
        choose("FileOpen");
        returned = true;
        writer.join();
        QVERIFY2(!released, "Open waited for a writer on the FIFO");

        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QFileInfo(bad).fileName()), qPrintable(modal.messages[0]));
        QVERIFY2(modal.messages[0].size() < 200, qPrintable(modal.messages[0]));
        QCOMPARE(textOf(window), text);
        QCOMPARE(App::mainwin()->windowTitle(), title);
        QCOMPARE(mainwin::currentfile, opened);
        QVERIFY(window->undoStack()->HasUndo());   // the typing can still be undone
        QCOMPARE(FieldDriver::entries(window), entries);
        if (!device) {
            QFile::remove(bad);
            QDir(bad).removeRecursively();
        }
    }

    // Two windows, each with its own file, and Ctrl+S in each: each file gets only
    // its own window's text, in its own encoding and line endings, and each title
    // names its own file.
    void eachWindowSavesItsOwnFile()
    {
        const QString latin = path("latin.txt"), wide = path("wide.txt");
        QVERIFY(putFile(latin, "caf\xE9\r\n"));
        QVERIFY(putFile(wide, BYTES("\xFF\xFEw\0\n\0")));
        mainwin* a = Windows::openMainWindow();
        modal.openAnswers << latin;
        choose("FileOpen");
        mainwin* b = Windows::openMainWindow();
        modal.openAnswers << wide;
        choose("FileOpen");
        QCOMPARE(a->windowTitle(), QStringLiteral("Vorlen - latin.txt"));
        QCOMPARE(b->windowTitle(), QStringLiteral("Vorlen - wide.txt"));

        auto typeAndSave = [](mainwin* window, const QString& typed) {
            QVERIFY(Windows::activate(window));
            FieldDriver::toEnd(window->editarea());
            QTest::sendKeyEvent(QTest::Click, window->editarea(), Qt::Key_unknown, typed,
                                Qt::NoModifier);
            FieldDriver::settle();   // Save is enabled by the typing, before the key
            QTest::keyClick(window->editarea(), Qt::Key_S, Qt::ControlModifier);
        };
        typeAndSave(a, QStringLiteral("A"));
        QCOMPARE(fileBytes(latin), QByteArray("caf\xE9\r\nA"));
        QCOMPARE(fileBytes(wide), BYTES("\xFF\xFEw\0\n\0"));

        typeAndSave(b, QStringLiteral("B"));
        QCOMPARE(fileBytes(wide), BYTES("\xFF\xFEw\0\n\0B\0"));
        QCOMPARE(fileBytes(latin), QByteArray("caf\xE9\r\nA"));

        typeAndSave(a, QStringLiteral("\u00E9"));
        QCOMPARE(fileBytes(latin), QByteArray("caf\xE9\r\nA\xE9"));
        QCOMPARE(fileBytes(wide), BYTES("\xFF\xFEw\0\n\0B\0"));
        QCOMPARE(a->windowTitle(), QStringLiteral("Vorlen - latin.txt"));
        QCOMPARE(b->windowTitle(), QStringLiteral("Vorlen - wide.txt"));
        QVERIFY(modal.messages.isEmpty());
        QVERIFY(modal.questions.isEmpty());
    }

    // Open in a second window moves the shared current file but not the first
    // window's: Save there still writes the first window's file. A window that
    // holds no file writes none of the others' files: its Save asks for a name.
    void openInAnotherWindowLeavesThisWindowsFile()
    {
        const QString one = path("one.txt"), two = path("two.txt");
        QVERIFY(putFile(one, "one\n"));
        QVERIFY(putFile(two, "two\n"));
        mainwin* first = Windows::openMainWindow();
        modal.openAnswers << one;
        choose("FileOpen");
        mainwin* second = Windows::openMainWindow();
        modal.openAnswers << two;
        choose("FileOpen");
        QCOMPARE(mainwin::currentfile, two);

        QVERIFY(Windows::activate(first));
        FieldDriver::toEnd(first->editarea());
        QTest::keyClicks(first->editarea(), QStringLiteral("first"));
        choose("FileSave");
        QCOMPARE(fileBytes(one), QByteArray("one\nfirst"));
        QCOMPARE(fileBytes(two), QByteArray("two\n"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Vorlen - one.txt"));
        QCOMPARE(second->windowTitle(), QStringLiteral("Vorlen - two.txt"));

        mainwin* third = Windows::openMainWindow();
        QTest::keyClicks(third->editarea(), QStringLiteral("third"));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        choose("FileSave");   // the name is not given
        QCOMPARE(fileBytes(one), QByteArray("one\nfirst"));
        QCOMPARE(fileBytes(two), QByteArray("two\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        QCOMPARE(third->windowTitle(), QStringLiteral("Vorlen Text Editor"));
        QCOMPARE(modal.dialogs.size(), 3);   // the two Open dialogs, then Save's
        QCOMPARE(modal.dialogs.last().kind, QStringLiteral("save"));
        QVERIFY(modal.messages.isEmpty());
        QVERIFY(modal.questions.isEmpty());
    }

    // Save and Save As onto the window's own file first compare it with what this
    // window last read or wrote. Changed, replaced or removed by another program:
    // the person is asked; Cancel writes nothing. Once written over, the file is
    // this window's again and the next Save asks nothing.
    void changedOnDiskAsksFirst_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("command");   // FileSave, or FileSaveAs onto "own" or "other"
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("asked");     // a word of the question, or "" for none

        QTest::newRow("untouched") << "none" << "FileSave" << true << "";
        QTest::newRow("rewritten, cancel") << "rewritten" << "FileSave" << false << "changed";
        QTest::newRow("rewritten, overwrite") << "rewritten" << "FileSave" << true << "changed";
        // Same size, same inode, its time set back: only the bytes tell.
        QTest::newRow("rewritten in the same tick, cancel") << "same-tick" << "FileSave" << false << "changed";
        QTest::newRow("replaced by rename, cancel") << "renamed" << "FileSave" << false << "changed";
        QTest::newRow("replaced by rename, overwrite") << "renamed" << "FileSave" << true << "changed";
        QTest::newRow("removed, cancel") << "removed" << "FileSave" << false << "deleted";
        QTest::newRow("removed, save") << "removed" << "FileSave" << true << "deleted";
        QTest::newRow("Save As onto it, rewritten, cancel") << "rewritten" << "own" << false << "changed";
        QTest::newRow("Save As onto it through a link, replaced, overwrite")
            << "renamed" << "link" << true << "changed";
        QTest::newRow("Save As elsewhere, rewritten") << "rewritten" << "other" << true << "";
    }

    void changedOnDiskAsksFirst()
    {
        QFETCH(QString, change);
        QFETCH(QString, command);
        QFETCH(bool, overwrite);
        QFETCH(QString, asked);

        static int row = 0;
        const QString folder = path(QStringLiteral("disk-%1").arg(++row));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/watched.txt");
        const QString other = folder + QStringLiteral("/other.txt");
        QVERIFY(putFile(file, "original text\n"));
        mainwin* window = Windows::openMainWindow();
        modal.openAnswers << file;
        choose("FileOpen");
        FieldDriver::toEnd(window->editarea());
        QTest::keyClicks(window->editarea(), QStringLiteral("typed"));
        const QByteArray mine("original text\ntyped");

        const QByteArray native = QFile::encodeName(file);
        struct stat before;
        QCOMPARE(::stat(native.constData(), &before), 0);
        if (change == QLatin1String("rewritten")) {
            QVERIFY(putFile(file, "another program's text\n"));
        } else if (change == QLatin1String("same-tick")) {
            QVERIFY(putFile(file, "ORIGINAL TEXT\n"));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);
            struct stat after;
            QCOMPARE(::stat(native.constData(), &after), 0);
            QVERIFY(after.st_ino == before.st_ino && after.st_size == before.st_size
                    && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
        } else if (change == QLatin1String("renamed")) {
            QVERIFY(putFile(file + QStringLiteral(".new"), "replacement\n"));
            QCOMPARE(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                              native.constData()), 0);
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(file));
        }
        const QByteArray outside = fileBytes(file);

        QString target = file;
        if (command == QLatin1String("other")) {
            target = other;
        } else if (command == QLatin1String("link")) {
            target = folder + QStringLiteral("/link.txt");
            QVERIFY(QFile::link(file, target));
        }
        if (command != QLatin1String("FileSave"))
            modal.saveAnswers << target;
        modal.askAnswers << overwrite;
        choose(command == QLatin1String("FileSave") ? "FileSave" : "FileSaveAs");

        if (asked.isEmpty()) {
            QCOMPARE(modal.questions, QStringList());
        } else {
            QCOMPARE(modal.questions.size(), 1);
            QVERIFY2(modal.questions[0].contains(QStringLiteral("\"watched.txt\""))
                         && modal.questions[0].contains(asked),
                     qPrintable(modal.questions[0]));
        }
        const bool written = asked.isEmpty() || overwrite;
        if (command == QLatin1String("other")) {
            QCOMPARE(fileBytes(other), mine);
            QCOMPARE(fileBytes(file), outside);
        } else {
            QCOMPARE(fileBytes(file), written ? mine : outside);
            if (!written && change == QLatin1String("removed"))
                QVERIFY(!QFile::exists(file));
        }
        QVERIFY(modal.messages.isEmpty());
        QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen - watched.txt"));

        // Written over: the file is as this window left it, so Save asks nothing.
        // Cancelled: it still is not, so Save asks again.
        modal.questions.clear();
        modal.askAnswers.clear();
        QTest::keyClicks(window->editarea(), QStringLiteral("!"));
        choose("FileSave");
        const bool ownWritten = written && command != QLatin1String("other");
        QCOMPARE(modal.questions.size(), ownWritten || change == QLatin1String("none") ? 0 : 1);
        if (ownWritten)
            QCOMPARE(fileBytes(file), mine + "!");
    }

    // A Latin-1 file that gets a character Latin-1 cannot hold is saved as UTF-8,
    // with a notice, and stays UTF-8 from then on.
    void latin1FileSwitchesToUtf8WithNotice()
    {
        const QString file = path("switch.txt");
        QVERIFY(putFile(file, "caf\xE9\n"));
        mainwin* window = Windows::openMainWindow();
        modal.openAnswers << file;
        choose("FileOpen");
        FieldDriver::toEnd(window->editarea());
        window->editarea()->setSelText(QString(QChar(0x20AC)));
        choose("FileSave");
        QCOMPARE(fileBytes(file), QByteArray("caf\xC3\xA9\n\xE2\x82\xAC"));
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY(modal.messages[0].contains(QStringLiteral("UTF-8")));

        window->editarea()->replaceAllUnrecorded(QStringLiteral("caf\u00E9"));
        modal.messages.clear();
        choose("FileSave");
        QCOMPARE(fileBytes(file), QByteArray("caf\xC3\xA9"));
        QVERIFY(modal.messages.isEmpty());
    }

    void mixedLineEndingsAreAnnounced()
    {
        const QString file = path("mixed.txt");
        QVERIFY(putFile(file, "a\r\nb\r\nc\n"));
        Windows::openMainWindow();
        modal.openAnswers << file;
        choose("FileOpen");
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QStringLiteral("CRLF")), qPrintable(modal.messages[0]));
        choose("FileSave");
        QCOMPARE(fileBytes(file), QByteArray("a\r\nb\r\nc\r\n"));
    }
    // A big document's memory goes back to the system once its window is gone.
    // Resident size is a behaviour check only, with wide bounds: the window that
    // held 64 MB of text must give back at least half of what it grew by.
    void memoryIsHandedBackAfterABigDocument()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer keeps freed memory in its own allocator");
#endif
        auto residentKiB = [] {
            const QByteArray status = TestFiles::fileBytes(QStringLiteral("/proc/self/status"));
            const qsizetype at = status.indexOf("VmRSS:");
            return at < 0 ? qint64(-1) : status.mid(at + 6, status.indexOf('\n', at) - at - 6).trimmed().split(' ').value(0).toLongLong();
        };
        const QString file = path(QStringLiteral("big.txt"));
        {
            QByteArray line(79, 'x');
            line += '\n';
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (int i = 0; i < (64 << 20) / line.size(); ++i)
                QVERIFY(out.write(line) == line.size());
        }
        QTest::qWait(0);
        const qint64 before = residentKiB();
        QVERIFY(before > 0);
        mainwin* window = Windows::openMainWindow();
        QVERIFY(window->docopenfile(file));
        const qint64 grown = residentKiB() - before;
        QVERIFY2(grown > 32 * 1024, qPrintable(QString::number(grown)));
        QPointer<mainwin> gone(window);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 5000);
        QTest::qWait(50);
        const qint64 kept = residentKiB() - before;
        QVERIFY2(kept < grown / 2, qPrintable(QStringLiteral("grew by %1 KiB, kept %2 KiB").arg(grown).arg(kept)));
        QFile::remove(file);
    }
};

VORLEN_TEST_MAIN(tst_Documents)
#include "tst_documents.moc"
