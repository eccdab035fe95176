// SPDX-License-Identifier: GPL-3.0-or-later
// Unsaved text outlives Quit, Close Window, SIGTERM and kill -9: copies in the
// recovery folder come back at the next start, in real windows and through the
// real program. Every folder lives in a temporary directory.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "commands/MenuBar1.h"
#include "editor/RecoveryStore.h"
#include "editor/mainwin.h"
#include "engine/PieceTree.h"
#include "engine/TextSnapshot.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FieldDriver::textOf;
using TestFiles::fileBytes;
using TestFiles::putFile;

void choose(const char* item)
{
    MenuBar1::instance().route(QString::fromLatin1(item));
}

// Lets closed windows go, as the event loop would.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The copies in every editor's folder under root (not the set-aside ones).
QStringList copiesUnder(const QString& root)
{
    QStringList found;
    QDir dir(root);
    for (const QString& folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (folder != QLatin1String("damaged"))
            for (const QString& file : QDir(dir.filePath(folder)).entryList(QDir::Files))
                found << folder + QLatin1Char('/') + file;
    return found;
}

// The one copy in root's editor folders, as read now: its text, and when its
// write began and ended (each write makes the copy's file anew and renames it
// into place). Null times when there is no copy to read.
struct CopySeen {
    QString text;
    QDateTime began, ended;
};
CopySeen copyIn(const QString& root)
{
    const QStringList copies = copiesUnder(root);
    if (copies.size() != 1)
        return {};
    QFile file(root + QLatin1Char('/') + copies[0]);
    RecoveredDocument document;
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !RecoveryStore::decode(file.readAll(), &document, &error))
        return {};
    const QDateTime ended = file.fileTime(QFileDevice::FileModificationTime);
    const QDateTime began = file.fileTime(QFileDevice::FileBirthTime);
    return {document.text, began.isValid() ? began : ended, ended};
}

// Types text as keys; characters beyond ASCII arrive as key events carrying them.
void type(QWidget* field, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, c.toLatin1());
            continue;
        }
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
}

void moveCaret(mainwin* window, int position)
{
    window->editarea()->setSelStart(position);
}

// In a child before it runs the editor: the signals it is sent do what they do by
// default, even where the test runs in the background with SIGINT ignored.
void defaultSignals()
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        std::signal(signal, SIG_DFL);
}

} // namespace

class tst_Recovery : public QObject {
    Q_OBJECT
    ScriptedModal modal;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RecoveryStore> store;

    QString path(const QString& name) const { return dir->filePath(name); }
    QString root() const { return path(QStringLiteral("data/recovery")); }
    QString unsaved() const { return path(QStringLiteral("data/Unsaved")); }
    RecoveryStore* startStore()
    {
        store = std::make_unique<RecoveryStore>(root(), unsaved());
        return store.get();
    }
    // Ends this run's store as the end of the program does.
    void endStore()
    {
        if (store)
            store->keepEverythingNow();
        store.reset();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        modal.clear();
        modal.saveAnswers.clear();
        mainwin::currentfile.clear();
    }
    void cleanup()
    {
        store.reset();   // before the windows: closing them then keeps nothing
        Windows::closeAll();
        ::chmod(QFile::encodeName(root()).constData(), 0700);
    }

    // Quit with two unsaved windows, then a new run: both come back with text,
    // file, format and caret, and Save and Save As write them out.
    void quitKeepsEveryUnsavedWindow()
    {
        startStore();
        const QString latin = path(QStringLiteral("latin.txt"));
        QVERIFY(putFile(latin, "caf\xE9\r\nend\r\n"));

        mainwin* first = App::mainwin();
        QVERIFY(Windows::activate(first));
        QVERIFY(first->docopenfile(latin));
        QVERIFY(!first->holdsUnsavedText());
        moveCaret(first, 4);
        type(first->editarea(), QStringLiteral(" cr\u00E8me"));
        QVERIFY(first->holdsUnsavedText());

        mainwin* second = Windows::openMainWindow();
        type(second->editarea(), QStringLiteral("no file \U0001F600"));
        QTest::keyClick(second->editarea(), Qt::Key_Return);
        QTest::keyClicks(second->editarea(), QStringLiteral("yet"));
        moveCaret(second, 3);

        // Quit comes before any pause: the copies are written on the way out.
        QVERIFY(Windows::activate(first));
        choose("FileQuit");
        settle();
        QVERIFY(Windows::mainWindows().isEmpty());
        endStore();
        QCOMPARE(copiesUnder(root()).size(), 2);
        QVERIFY(!QFileInfo::exists(unsaved()));   // quitting is not closing
        mainwin::currentfile.clear();

        startStore();
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0], App::mainwin());
        QCOMPARE(textOf(windows[0]), QStringLiteral("caf\u00E9 cr\u00E8me\nend\n"));
        QCOMPARE(windows[0]->editarea()->CaretPos(), 10);
        QCOMPARE(windows[0]->windowTitle(), QStringLiteral("Vorlen - latin.txt"));
        QCOMPARE(textOf(windows[1]), QStringLiteral("no file \U0001F600\nyet"));
        QCOMPARE(windows[1]->editarea()->CaretPos(), 3);
        QCOMPARE(windows[1]->windowTitle(), QStringLiteral("Vorlen Text Editor"));
        QVERIFY(windows[0]->holdsUnsavedText() && windows[1]->holdsUnsavedText());
        QVERIFY(modal.messages.isEmpty());

        // Save writes the file it belongs to, in the format it was found in; Save
        // is offered although the text has no history.
        QVERIFY(Windows::activate(windows[0]));
        MenuBar1::instance().refresh();
        QVERIFY(FileSave()->isEnabled());
        choose("FileSave");
        QCOMPARE(fileBytes(latin), QByteArray("caf\xE9 cr\xE8me\r\nend\r\n"));
        QVERIFY(!windows[0]->holdsUnsavedText());
        MenuBar1::instance().refresh();
        QVERIFY(!FileSave()->isEnabled());   // saved, the restored text no longer enables it

        const QString copy = path(QStringLiteral("copy.txt"));
        QVERIFY(Windows::activate(windows[1]));
        modal.saveAnswers << copy;
        choose("FileSaveAs");
        QCOMPARE(fileBytes(copy), QByteArray("no file \xF0\x9F\x98\x80\nyet"));
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));

        // The saved window's copy is gone; the other, saved only as a copy, stays.
        store->finishWrites();
        QCOMPARE(copiesUnder(root()).size(), 1);
    }

    // A copy keeps how its file stood when the window last read or wrote it: had
    // another program rewritten the file meanwhile, Save of the restored text asks
    // first, and Cancel leaves the other program's text.
    void restoredCopyNoticesOutsideChanges()
    {
        startStore();
        const QString file = path(QStringLiteral("shared.txt"));
        QVERIFY(putFile(file, "ours\n"));
        mainwin* window = App::mainwin();
        QVERIFY(Windows::activate(window));
        QVERIFY(window->docopenfile(file));
        type(window->editarea(), QStringLiteral("more "));
        choose("FileQuit");
        settle();
        endStore();

        QVERIFY(putFile(file, "theirs, longer\n"));
        startStore();
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 1);
        QVERIFY(Windows::activate(windows[0]));
        MenuBar1::instance().refresh();
        choose("FileSave");
        QCOMPARE(modal.questions.size(), 1);
        QCOMPARE(fileBytes(file), QByteArray("theirs, longer\n"));

        modal.askAnswers << true;
        choose("FileSave");
        QCOMPARE(modal.questions.size(), 2);
        QCOMPARE(fileBytes(file), QByteArray("more ours\n"));
    }

    // A copy is written once typing pauses (how soon: killedDuringSteadyTyping),
    // and removed by Save; a window closed then leaves nothing behind.
    void copyFollowsTypingAndGoesWithSave()
    {
        startStore();
        const QString file = path(QStringLiteral("notes.txt"));
        QVERIFY(putFile(file, "old\n"));
        mainwin* window = Windows::openMainWindow();
        QVERIFY(window->docopenfile(file));
        QTest::keyClicks(window->editarea(), QStringLiteral("new "));
        QVERIFY(copiesUnder(root()).isEmpty());   // not while typing
        QTRY_COMPARE(copiesUnder(root()).size(), 1);

        choose("FileSave");
        QCOMPARE(fileBytes(file), QByteArray("new old\n"));
        store->finishWrites();
        QVERIFY(copiesUnder(root()).isEmpty());
        window->close();
        settle();
        store->finishWrites();
        QVERIFY(copiesUnder(root()).isEmpty());
        QVERIFY(!QFileInfo::exists(unsaved()));
    }

    // Close Window keeps unsaved text as a plain file in Unsaved, named after the
    // document and the time, and it does not come back by itself.
    void closeWindowKeepsTextInUnsaved()
    {
        startStore();
        const QString file = path(QStringLiteral("report.md"));
        QVERIFY(putFile(file, "one\r\n"));
        mainwin* named = Windows::openMainWindow();
        QVERIFY(named->docopenfile(file));
        QTest::keyClicks(named->editarea(), QStringLiteral("zero "));
        QTRY_COMPARE(copiesUnder(root()).size(), 1);
        mainwin* untitled = Windows::openMainWindow();
        QTest::keyClicks(untitled->editarea(), QStringLiteral("scratch"));

        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(Windows::activate(named));
        choose("FileClose");
        QVERIFY(Windows::activate(untitled));
        choose("FileClose");
        settle();
        store->finishWrites();
        const QDateTime after = QDateTime::currentDateTime();

        // Named after the document (or "Untitled") and the time of closing.
        auto keptAs = [&](const QString& document) {
            for (QDateTime t = before; t <= after; t = t.addSecs(1)) {
                const QString name = QDir(unsaved()).filePath(RecoveryStore::unsavedName(document, t));
                if (QFileInfo::exists(name))
                    return name;
            }
            return QString();
        };
        QCOMPARE(QDir(unsaved()).entryList(QDir::Files).size(), 2);
        const QString namedCopy = keptAs(file), untitledCopy = keptAs(QString());
        QVERIFY(QFileInfo(namedCopy).fileName().startsWith(QLatin1String("report ")));
        QVERIFY(namedCopy.endsWith(QLatin1String(".md")));
        QVERIFY(QFileInfo(untitledCopy).fileName().startsWith(QLatin1String("Untitled ")));
        QCOMPARE(fileBytes(namedCopy), QByteArray("zero one\r\n"));
        QCOMPARE(fileBytes(untitledCopy), QByteArray("scratch"));
        QCOMPARE(fileBytes(file), QByteArray("one\r\n"));
        QVERIFY(copiesUnder(root()).isEmpty());
        QVERIFY(modal.messages.isEmpty());

        endStore();
        startStore();
        QVERIFY(store->takeOver().isEmpty());
    }

    // Open in a window with unsaved text replaces it without a question, so the
    // text goes to Unsaved as at Close Window; a file that cannot be opened
    // leaves the text where it is.
    void openOverUnsavedTextKeepsIt()
    {
        startStore();
        const QString first = path(QStringLiteral("first.txt"));
        const QString second = path(QStringLiteral("second.txt"));
        QVERIFY(putFile(first, "one\n"));
        QVERIFY(putFile(second, "two\n"));
        mainwin* named = Windows::openMainWindow();
        QVERIFY(named->docopenfile(first));
        QTest::keyClicks(named->editarea(), QStringLiteral("edited "));
        mainwin* untitled = Windows::openMainWindow();
        QTest::keyClicks(untitled->editarea(), QStringLiteral("scratch"));

        QVERIFY(!untitled->docopenfile(path(QStringLiteral("missing.txt"))));
        QCOMPARE(textOf(untitled), QStringLiteral("scratch"));
        QVERIFY(untitled->holdsUnsavedText());

        QVERIFY(named->docopenfile(second));
        QVERIFY(untitled->docopenfile(second));
        store->finishWrites();
        QCOMPARE(textOf(named), QStringLiteral("two\n"));
        QStringList kept;
        for (const QString& name : QDir(unsaved()).entryList(QDir::Files))
            kept << QString::fromUtf8(fileBytes(QDir(unsaved()).filePath(name)));
        kept.sort();
        QCOMPARE(kept, (QStringList{QStringLiteral("edited one\n"), QStringLiteral("scratch")}));
        QCOMPARE(fileBytes(first), QByteArray("one\n"));
        QVERIFY(copiesUnder(root()).isEmpty());
        QVERIFY(!named->holdsUnsavedText() && !untitled->holdsUnsavedText());
    }

    // When Unsaved cannot take the text (here a symbolic link), Close Window says
    // so and the recovery copy stays, to come back at the next start.
    void closeWindowWithoutUnsavedKeepsTheCopy()
    {
        const QString target = path(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(QFileInfo(unsaved()).absolutePath()));
        QVERIFY(QFile::link(target, unsaved()));
        startStore();
        mainwin* window = Windows::openMainWindow();
        QTest::keyClicks(window->editarea(), QStringLiteral("nowhere to go"));
        window->close();
        settle();
        store->finishWrites();
        QTRY_COMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QLatin1String("is a symbolic link")),
                 qPrintable(modal.messages[0]));
        QVERIFY(QDir(target).isEmpty());

        endStore();
        startStore();
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(textOf(windows[0]), QStringLiteral("nowhere to go"));
    }

    // Only files this program wrote in Unsaved, older than 30 days and as it
    // wrote them, go: a person's file of the same form of name stays, and so does
    // one of ours the person changed since.
    void pruneUnsavedAfterThirtyDays()
    {
        startStore();
        const QDateTime now = QDateTime::currentDateTime();
        auto keep = [&](const QString& file, const QByteArray& text) {
            RecoveredDocument document;
            document.file = file;
            document.text = QString::fromUtf8(text);
            QString where, error;
            return store->keepAsUnsaved(QString(), document, &where, &error, now) ? where : error;
        };
        const QString ours = keep(path(QStringLiteral("a.txt")), "ours");
        const QString untitled = keep(QString(), "untitled");
        const QString changed = keep(path(QStringLiteral("b.txt")), "ours, then changed");
        QVERIFY(QFileInfo::exists(ours) && QFileInfo::exists(untitled) && QFileInfo::exists(changed));
        QVERIFY(putFile(changed, "changed by the person"));
        const QString persons = QDir(unsaved()).filePath(RecoveryStore::unsavedName(path(QStringLiteral("c.txt")),
                                                                                    now.addDays(-90)));
        QVERIFY(putFile(persons, "the person's own"));
        QFile old(persons);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(now.addDays(-90), QFileDevice::FileModificationTime));
        old.close();

        QCOMPARE(store->pruneUnsaved(now.addDays(29)), 0);
        QCOMPARE(store->pruneUnsaved(now.addDays(31)), 2);
        QVERIFY(!QFileInfo::exists(ours) && !QFileInfo::exists(untitled));
        QCOMPARE(fileBytes(changed), QByteArray("changed by the person"));
        QCOMPARE(fileBytes(persons), QByteArray("the person's own"));
        QCOMPARE(store->pruneUnsaved(now.addDays(400)), 0);
        QVERIFY(QFileInfo::exists(changed) && QFileInfo::exists(persons));
    }

    // Two editors at once: neither takes the other's copies; once one ends, the
    // next start takes its copies over.
    void twoStoresKeepTheirOwnCopies()
    {
        RecoveryStore first(root(), unsaved());
        RecoveredDocument doc;
        doc.text = QStringLiteral("first editor's text");
        first.write(first.newSlot(), doc);
        first.finishWrites();
        {
            RecoveryStore second(root(), unsaved());
            QVERIFY(second.usable());
            QVERIFY(second.takeOver().isEmpty());
            second.write(second.newSlot(), doc);
            second.finishWrites();
            QVERIFY(first.takeOver().isEmpty());   // the second is running too
        }
        QCOMPARE(copiesUnder(root()).size(), 2);
        // The second has ended; the first takes its copy, and still not its own.
        const QList<RecoveryStore::Taken> taken = first.takeOver();
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken[0].document.wholeText(), doc.text);
        const QStringList left = copiesUnder(root());
        QCOMPARE(left.size(), 2);
        for (const QString& copy : left)
            QVERIFY(copy.startsWith(QFileInfo(first.instanceFolder()).fileName()));
    }

    void refusedFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("writable by others") << "others";
        QTest::newRow("not ours") << "owner";
        QTest::newRow("a file in its place") << "file";
        QTest::newRow("cannot be made") << "blocked";
    }

    // A recovery folder that cannot be trusted is refused, with one message, and
    // the copies go to a private folder made beside it (or, when its folder cannot
    // take one, in the runtime folder), which the next start reads: Quit keeps the
    // text. What a link points to stays untouched.
    void refusedFolder()
    {
        QFETCH(QString, kind);
        const QString target = path(QStringLiteral("elsewhere"));
        const QString runtime = path(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        if (kind != QLatin1String("blocked"))
            QVERIFY(QDir().mkpath(QFileInfo(root()).absolutePath()));
        QString expected = QStringLiteral("the folder \"%1\"").arg(root());
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(target, root()));
            expected += QStringLiteral(" is a symbolic link");
        } else if (kind == QLatin1String("others")) {
            QVERIFY(QDir().mkpath(root()));
            QCOMPARE(::chmod(QFile::encodeName(root()).constData(), 0777), 0);
            expected += QStringLiteral(" can be changed by other users");
        } else if (kind == QLatin1String("owner")) {
            if (!TestFiles::runningAsRoot())
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(root()));
            QCOMPARE(::chown(QFile::encodeName(root()).constData(), 65534, 65534), 0);
            expected += QStringLiteral(" belongs to another user");
        } else if (kind == QLatin1String("file")) {
            QVERIFY(putFile(root(), "a file where the folder should be"));
            expected += QStringLiteral(" is not a folder");
        } else if (kind == QLatin1String("blocked")) {
            QVERIFY(putFile(QFileInfo(root()).absolutePath(), "a file where a folder should be"));
            expected += QStringLiteral(" cannot be made");
        }
        const QStringList bases{QFileInfo(root()).absolutePath(), runtime};

        store = std::make_unique<RecoveryStore>(root(), unsaved(), bases);
        QVERIFY(store->usable());
        const QString fallback = QFileInfo(store->instanceFolder()).absolutePath();
        QVERIFY2(fallback != root() && QFileInfo(fallback).fileName().startsWith(QLatin1String(".vorlen-recovery-")),
                 qPrintable(fallback));
        QCOMPARE(QFileInfo(fallback).absolutePath(), kind == QLatin1String("blocked") ? runtime : bases[0]);
        QCOMPARE(QFileInfo(fallback).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(mainwin::restoreRecovered(*store).isEmpty());
        QCOMPARE(modal.messages.size(), 1);   // once per run
        QVERIFY2(modal.messages[0].contains(expected) && modal.messages[0].contains(fallback),
                 qPrintable(modal.messages[0]));
        QVERIFY(store->takeOver().isEmpty());
        QCOMPARE(modal.messages.size(), 1);

        mainwin* window = App::mainwin();
        QVERIFY(Windows::activate(window));
        type(window->editarea(), QStringLiteral("still editing"));
        choose("FileQuit");
        settle();
        QVERIFY(Windows::mainWindows().isEmpty());
        endStore();
        QVERIFY(QDir(target).isEmpty());

        // The next start, the folder still refused, takes the copy back from the
        // fallback folder and lets that go once it is empty.
        modal.clear();
        store = std::make_unique<RecoveryStore>(root(), unsaved(), bases);
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(textOf(windows[0]), QStringLiteral("still editing"));
        QVERIFY(!QFileInfo::exists(fallback));
        QVERIFY(QDir(target).isEmpty());
    }

    void textWithNowhereToGo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("refused folder, no fallback") << "refused";
        QTest::newRow("file-size limit (a full disk)") << "full";
    }

    // When neither the recovery folder nor Unsaved can take a window's text, Quit
    // and Close Window keep the window open and say why; once there is room again,
    // Quit keeps the text as usual.
    void textWithNowhereToGo()
    {
        QFETCH(QString, kind);
        struct rlimit saved;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct Restore {
            rlimit limit;
            ~Restore()
            {
                ::setrlimit(RLIMIT_FSIZE, &limit);
                std::signal(SIGXFSZ, SIG_DFL);
            }
        } restore{saved};
        auto limitFileSize = [&](rlim_t bytes) {
            struct rlimit small = saved;
            small.rlim_cur = bytes;
            std::signal(SIGXFSZ, SIG_IGN);
            return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        };
        QString reason;
        if (kind == QLatin1String("refused")) {
            QVERIFY(QDir().mkpath(QFileInfo(root()).absolutePath()));
            QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), root()));
            QVERIFY(putFile(unsaved(), "a file where Unsaved should be"));
            store = std::make_unique<RecoveryStore>(root(), unsaved(), QStringList());
            QVERIFY(!store->usable());
            reason = QStringLiteral("is a symbolic link");
        } else {
            startStore();
            QVERIFY(store->usable());
            reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        }
        mainwin* window = Windows::openMainWindow();
        const QString text(100, QLatin1Char('x'));
        QTest::keyClicks(window->editarea(), text);
        if (kind == QLatin1String("full")) {
            // The copy is larger than the limit: its write (on the worker) fails.
            QVERIFY(limitFileSize(64));
            window->editarea()->setSelStart(0);
            QTest::keyClicks(window->editarea(), QStringLiteral("y"));
            QTRY_COMPARE_WITH_TIMEOUT(modal.messages.size(), 1, 5000);
            QVERIFY2(modal.messages[0].contains(QLatin1String("cannot be written")) && modal.messages[0].contains(reason),
                     qPrintable(modal.messages[0]));
        } else {
            mainwin::restoreRecovered(*store);   // the refusal is told once
            QCOMPARE(modal.messages.size(), 1);
        }
        modal.clear();

        QVERIFY(Windows::activate(window));
        choose("FileQuit");
        settle();
        QCOMPARE(Windows::mainWindows(), QList<mainwin*>{window});
        QVERIFY(!store->quitting());
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QLatin1String("cannot be kept anywhere"))
                     && modal.messages[0].contains(reason),
                 qPrintable(modal.messages[0]));
        choose("FileClose");
        settle();
        QCOMPARE(Windows::mainWindows(), QList<mainwin*>{window});
        QCOMPARE(modal.messages.size(), 2);
        QVERIFY(modal.messages[1].contains(QLatin1String("The window stays open")));
        QVERIFY(textOf(window).endsWith(text));
        QVERIFY(QDir(unsaved()).entryList(QDir::Files).isEmpty());

        if (kind == QLatin1String("full")) {
            // Room again: Quit keeps the whole text for the next start.
            ::setrlimit(RLIMIT_FSIZE, &saved);
            choose("FileQuit");
            settle();
            QVERIFY(Windows::mainWindows().isEmpty());
            endStore();
            startStore();
            const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
            QCOMPARE(windows.size(), 1);
            QCOMPARE(textOf(windows[0]), QStringLiteral("y") + text);
        }
    }

    // Two editors (two stores here) closing documents of one name in the same
    // second: each text gets a file of its own, private to the person.
    void sameNamedUnsavedInOneSecond()
    {
        startStore();
        RecoveryStore other(path(QStringLiteral("data/other")), unsaved());
        QVERIFY(store->usable() && other.usable());
        const QDateTime time = QDateTime::currentDateTime();
        RecoveredDocument first, second;
        first.file = second.file = path(QStringLiteral("plan.txt"));
        first.text = QStringLiteral("first editor");
        second.text = QStringLiteral("second editor");
        QString whereFirst, whereSecond, whereThird, error;
        QVERIFY2(store->keepAsUnsaved(QString(), first, &whereFirst, &error, time), qPrintable(error));
        QVERIFY2(other.keepAsUnsaved(QString(), second, &whereSecond, &error, time), qPrintable(error));
        QVERIFY2(store->keepAsUnsaved(QString(), first, &whereThird, &error, time), qPrintable(error));
        QCOMPARE(QFileInfo(whereFirst).fileName(), RecoveryStore::unsavedName(first.file, time));
        QCOMPARE(QFileInfo(whereSecond).fileName(),
                 QStringLiteral("plan %1 (2).txt").arg(time.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"))));
        QVERIFY(whereThird != whereFirst && whereThird != whereSecond);
        QCOMPARE(fileBytes(whereFirst), QByteArray("first editor"));
        QCOMPARE(fileBytes(whereSecond), QByteArray("second editor"));
        QCOMPARE(fileBytes(whereThird), QByteArray("first editor"));
        for (const QString& file : {whereFirst, whereSecond, whereThird}) {
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0600));
        }
    }

    void damagedCopyIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        RecoveredDocument doc;
        doc.text = QStringLiteral("some text");
        doc.file = QStringLiteral("/tmp/some.txt");
        const QByteArray good = RecoveryStore::encode(doc);
        QByteArray flipped = good;
        // A bit of the text, which only the checksum can tell.
        const qsizetype inText = good.indexOf("some text") + 2;
        flipped[inText] = char(flipped[inText] ^ 0x20);
        QByteArray longer = good;
        longer.insert(40, "x");
        QByteArray newer = good;
        newer[8] = char(newer[8] + 1);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("foreign text") << QByteArray("Dear diary,\n");
        QTest::newRow("cut short") << good.left(good.size() - 1);
        QTest::newRow("one bit changed") << flipped;
        QTest::newRow("a byte too many") << longer;
        QTest::newRow("another version") << newer;
        QTest::newRow("huge length") << good.left(32) + QByteArray(8, '\xFF') + good.mid(40);
        // Read block by block: the damage shows only when the reading is half done.
        RecoveredDocument big;
        big.text = QStringLiteral("many lines of text\n").repeated(20000) + QChar(0x4e2d)
                   + QStringLiteral("and more\n").repeated(20000);
        QByteArray halfWay = RecoveryStore::encode(big);
        halfWay[halfWay.size() / 2] = char(halfWay[halfWay.size() / 2] ^ 0x01);
        QTest::newRow("damaged half-way through a big copy") << halfWay;
        QTest::newRow("a big copy cut short half-way") << RecoveryStore::encode(big).left(halfWay.size() / 2);
        // Whole and undamaged, but naming its file in a way a copy of ours never does.
        auto naming = [](const QString& file) {
            RecoveredDocument document;
            document.text = QStringLiteral("some text");
            document.file = file;
            return RecoveryStore::encode(document);
        };
        QTest::newRow("relative path") << naming(QStringLiteral("some.txt"));
        QTest::newRow("path with .") << naming(QStringLiteral("/tmp/./some.txt"));
        QTest::newRow("path with ..") << naming(QStringLiteral("/tmp/../etc/some.txt"));
        QTest::newRow("doubled slash") << naming(QStringLiteral("/tmp//some.txt"));
        QTest::newRow("ends in a slash") << naming(QStringLiteral("/tmp/some/"));
        QTest::newRow("NUL in the path") << naming(QStringLiteral("/tmp/some") + QChar(0) + QStringLiteral(".txt"));
    }

    // A damaged or foreign file among the copies is skipped with a message and set
    // aside; the good copy beside it comes back whole.
    void damagedCopyIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        RecoveredDocument good;
        good.text = QStringLiteral("kept \U0001F600 text\n") + QChar(0xD800) + QStringLiteral(" lone");
        good.file = path(QStringLiteral("kept.txt"));
        good.format.encoding = TextFormat::Utf16BE;
        good.format.lineEnding = TextFormat::CR;
        good.format.utf16Mark = false;
        good.caret = 7;
        const QString dead = root() + QStringLiteral("/0123456789abcdef0123456789abcdef");
        QVERIFY(QDir().mkpath(dead));
        QVERIFY(putFile(dead + QStringLiteral("/000001.vrc"), bytes));
        QVERIFY(putFile(dead + QStringLiteral("/000002.vrc"), RecoveryStore::encode(good)));
        QCOMPARE(::chmod(QFile::encodeName(root()).constData(), 0700), 0);

        startStore();
        QVERIFY2(store->usable(), qPrintable(store->refusal()));
        const QList<RecoveryStore::Taken> taken = store->takeOver();
        QVERIFY2(taken.size() == 1, qPrintable(modal.messages.join('|')));
        const RecoveredDocument& back = taken[0].document;
        QCOMPARE(back.wholeText(), good.text);
        QCOMPARE(back.file, good.file);
        QCOMPARE(back.format.encoding, good.format.encoding);
        QCOMPARE(back.format.lineEnding, good.format.lineEnding);
        QCOMPARE(back.format.utf16Mark, good.format.utf16Mark);
        QCOMPARE(back.caret, good.caret);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QLatin1String("1 recovery copy could not be read and was set aside")),
                 qPrintable(modal.messages[0]));
        QCOMPARE(QDir(root() + QStringLiteral("/damaged")).entryList(QDir::Files).size(), 1);
        QVERIFY(!QFileInfo::exists(dead));

        // Set aside for good: the next start says nothing.
        endStore();
        modal.clear();
        startStore();
        QCOMPARE(store->takeOver().size(), 1);
        QVERIFY(modal.messages.isEmpty());
    }

    void copyThatCannotComeBackIsSetAside_data()
    {
        QTest::addColumn<int>("why");
        QTest::addColumn<QString>("said");
        QTest::newRow("longer than the editor holds") << 0 << "its text has 2000 characters, and the editor holds at most 1000";
        QTest::newRow("more than the memory left") << 1 << "of memory, and only 1000 bytes is available";
        QTest::newRow("a start ended while reading it") << 2 << "the start that was bringing it back ended";
    }

    // A whole copy that this start cannot hold, or that an earlier start was
    // reading when it ended (memory, a signal), is set aside where the message
    // says, with its bytes; no window gets a part of it, and no later start
    // reads it again.
    void copyThatCannotComeBackIsSetAside()
    {
        QFETCH(int, why);
        QFETCH(QString, said);
        RecoveredDocument doc;
        doc.text = QStringLiteral("0123456789").repeated(200);
        doc.file = path(QStringLiteral("long.txt"));
        const QByteArray bytes = RecoveryStore::encode(doc);
        const QString dead = root() + QStringLiteral("/0123456789abcdef0123456789abcdef");
        QVERIFY(QDir().mkpath(dead));
        QVERIFY(putFile(dead + (why == 2 ? QStringLiteral("/000001.vrc.reading") : QStringLiteral("/000001.vrc")), bytes));
        QCOMPARE(::chmod(QFile::encodeName(root()).constData(), 0700), 0);
        if (why == 0)
            TextFile::setTextLimit(1000);
        if (why == 1)
            TextFile::setMemoryProbe([] { return qint64(1000); });
        const auto restore = qScopeGuard([] {
            TextFile::setTextLimit(0);
            TextFile::setMemoryProbe({});
        });

        startStore();
        QVERIFY(mainwin::restoreRecovered(*store).isEmpty());
        QVERIFY2(modal.messages.size() == 1, qPrintable(modal.messages.join('|')));
        const QString message = modal.messages[0];
        QVERIFY2(message.contains(said), qPrintable(message));
        const qsizetype from = message.indexOf(QLatin1String("set aside as \"")) + 14;
        QVERIFY2(from >= 14, qPrintable(message));
        const QString aside = message.mid(from, message.indexOf(QLatin1Char('"'), from) - from);
        QCOMPARE(fileBytes(aside), bytes);
        QVERIFY(copiesUnder(root()).isEmpty());

        endStore();
        modal.clear();
        startStore();
        QVERIFY(mainwin::restoreRecovered(*store).isEmpty());
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        QCOMPARE(fileBytes(aside), bytes);
    }

    // A copy whose text its file already holds (left by an end right after Save)
    // goes without a word; one that did not know how its file stood asks before
    // its first Save writes over the file, or brings a removed one back.
    void copiesHoldAnyTextCompactly_data()
    {
        QTest::addColumn<QString>("latin1");   // the text's Latin-1 part, by chunk
        QTest::addColumn<QString>("wide");     // a part beyond Latin-1, put at where
        QTest::addColumn<int>("where");
        const QString letters = QStringLiteral("lorem ipsum\n");
        QString big;
        while (big.size() < 200000)
            big += letters;
        const QString wide = QStringLiteral("\u4e2d\U0001F600\u00e9") + QChar(0xDC00);
        QTest::newRow("empty") << QString() << QString() << 0;
        QTest::newRow("Latin-1, several blocks") << big << QString() << 0;
        QTest::newRow("wide at the start") << big << wide << 0;
        QTest::newRow("wide within a block") << big << wide << 70000;
        QTest::newRow("wide at a block's start") << big << wide << 65536;
        QTest::newRow("wide across a block's end") << big << wide << 65534;
        QTest::newRow("only wide") << QString() << wide.repeated(20000) << 0;
    }

    // A copy of any text comes back as it was, whether written from the text or
    // from a snapshot of the pieces as stored; text that fits Latin-1 takes a byte
    // a character in the copy, not two.
    void copiesHoldAnyTextCompactly()
    {
        QFETCH(QString, latin1);
        QFETCH(QString, wide);
        QFETCH(int, where);
        PieceTree tree;
        for (qsizetype at = 0; at < latin1.size(); at += 50000)
            tree.appendOriginalLatin1(latin1.mid(at, 50000).toLatin1());
        QVERIFY(tree.insert(where, wide));
        const QString text = latin1.left(where) + wide + latin1.mid(where);
        QCOMPARE(tree.text(), text);

        RecoveredDocument fromText, fromSnapshot;
        fromText.text = text;
        fromSnapshot.snapshot = TextSnapshot::of(tree);
        for (RecoveredDocument* document : {&fromText, &fromSnapshot}) {
            document->file = QStringLiteral("/tmp/some.txt");
            document->caret = text.size();
            const QByteArray bytes = RecoveryStore::encode(*document);
            RecoveredDocument back;
            QString error;
            QVERIFY2(RecoveryStore::decode(bytes, &back, &error), qPrintable(error));
            QVERIFY(back.text == text);
            QCOMPARE(back.caret, qint64(text.size()));
            // A few bytes a block of 64 Ki units beyond the text itself.
            QVERIFY2(bytes.size() <= 200 + latin1.size() + 2 * (wide.size() + 65536) + 4 * (text.size() / 65536 + 1),
                     qPrintable(QString::number(bytes.size())));
        }
    }

    void olderCopiesAreRead_data()
    {
        QTest::addColumn<qint64>("caret");
        QTest::addColumn<qint64>("restoredCaret");
        QTest::newRow("caret in the text") << qint64(5) << qint64(5);
        // As a count that wrapped at 2^31 wrote it: the text still comes back.
        QTest::newRow("caret below the text") << qint64(-2034967296) << qint64(0);
        QTest::newRow("caret past the end") << qint64(1000) << qint64(19);
    }

    // Copies written by the version before this one (all UTF-16, with a SHA-1) are
    // still brought back; a caret outside the text costs the place, not the text,
    // and is never written again.
    void olderCopiesAreRead()
    {
        QFETCH(qint64, caret);
        QFETCH(qint64, restoredCaret);
        const QString text = QStringLiteral("older copy \u4e2d\U0001F600\n") + QChar(0xD800) + QStringLiteral("end");
        const QByteArray file = path(QStringLiteral("older.txt")).toUtf8();
        QByteArray bytes("VORLENRC", 8);
        auto put = [&bytes](auto value) {
            char raw[sizeof value];
            qToLittleEndian(value, raw);
            bytes.append(raw, sizeof value);
        };
        put(quint32(2));                           // version
        put(quint8(TextFormat::Utf8));
        put(quint8(TextFormat::CRLF));
        put(quint16(0));
        put(qint64(caret));
        put(quint32(file.size()));
        put(quint32(0));
        put(quint64(text.size()));
        put(quint8(FileStamp::Unknown));
        put(quint8(0));                            // flags
        put(quint16(0));
        put(quint32(0));
        for (int i = 0; i < 4; ++i)
            put(quint64(0));                       // the file's stamp
        bytes += file;
        for (const QChar unit : text)
            put(quint16(unit.unicode()));
        bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        const QString dead = root() + QStringLiteral("/0123456789abcdef0123456789abcdef");
        QVERIFY(QDir().mkpath(dead));
        QVERIFY(putFile(dead + QStringLiteral("/000001.vrc"), bytes));
        QCOMPARE(::chmod(QFile::encodeName(root()).constData(), 0700), 0);

        startStore();
        const QList<RecoveryStore::Taken> taken = store->takeOver();
        QVERIFY2(taken.size() == 1, qPrintable(modal.messages.join('|')));
        QVERIFY(taken[0].document.wholeText() == text);
        QCOMPARE(taken[0].document.file, QString::fromUtf8(file));
        QCOMPARE(taken[0].document.format.lineEnding, TextFormat::CRLF);
        QCOMPARE(taken[0].document.caret, restoredCaret);
        QVERIFY(modal.messages.isEmpty());
        RecoveredDocument again = taken[0].document;
        again.caret = caret;
        QCOMPARE(qFromLittleEndian<qint64>(RecoveryStore::encode(again).constData() + 16), restoredCaret);
    }

    void restoredCopiesAreChecked()
    {
        const QString same = path(QStringLiteral("same.txt"));
        const QString other = path(QStringLiteral("other.txt"));
        const QString gone = path(QStringLiteral("gone.txt"));
        QVERIFY(putFile(same, "saved\r\n"));
        QVERIFY(putFile(other, "theirs\n"));
        RecoveredDocument saved, unknown, removed;
        saved.text = QStringLiteral("saved\n");
        saved.file = same;
        saved.format.lineEnding = TextFormat::CRLF;
        saved.stamp = TextFile::stamp(path(QStringLiteral("nothing here")));   // stale: the Save came after
        unknown.text = QStringLiteral("ours\n");
        unknown.file = other;
        removed.text = QStringLiteral("back\n");
        removed.file = gone;
        QCOMPARE(unknown.stamp.state, FileStamp::Unknown);
        const QString dead = root() + QStringLiteral("/0123456789abcdef0123456789abcdef");
        QVERIFY(QDir().mkpath(dead));
        QVERIFY(putFile(dead + QStringLiteral("/000001.vrc"), RecoveryStore::encode(saved)));
        QVERIFY(putFile(dead + QStringLiteral("/000002.vrc"), RecoveryStore::encode(unknown)));
        QVERIFY(putFile(dead + QStringLiteral("/000003.vrc"), RecoveryStore::encode(removed)));
        QCOMPARE(::chmod(QFile::encodeName(root()).constData(), 0700), 0);

        startStore();
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 2);
        QVERIFY(modal.messages.isEmpty());
        QCOMPARE(copiesUnder(root()).size(), 2);
        QCOMPARE(textOf(windows[0]), unknown.text);
        QCOMPARE(textOf(windows[1]), removed.text);

        QVERIFY(Windows::activate(windows[0]));
        choose("FileSave");
        QCOMPARE(modal.questions.size(), 1);
        QVERIFY2(modal.questions[0].contains(QLatin1String("has been changed by another program")),
                 qPrintable(modal.questions[0]));
        QCOMPARE(fileBytes(other), QByteArray("theirs\n"));
        modal.askAnswers << true;
        choose("FileSave");
        QCOMPARE(fileBytes(other), QByteArray("ours\n"));
        choose("FileSave");   // asked only the first time
        QCOMPARE(modal.questions.size(), 2);

        QVERIFY(Windows::activate(windows[1]));
        modal.askAnswers << true;
        choose("FileSave");
        QCOMPARE(modal.questions.size(), 3);
        QVERIFY2(modal.questions[2].contains(QLatin1String("has been deleted or moved")),
                 qPrintable(modal.questions[2]));
        QCOMPARE(fileBytes(gone), QByteArray("back\n"));
    }

    // While typing goes on without a pause, a copy is still written every 2 s:
    // a crash at any moment loses at most the last 2 s (here 3 s, for a machine
    // too busy to run the timer on time).
    void steadyTypingIsCopied()
    {
        startStore();
        mainwin* window = Windows::openMainWindow();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> typedAt;   // ms
        QString typed;
        while (clock.elapsed() < 5000) {
            const QChar key = QLatin1Char(char('a' + typed.size() % 26));
            QTest::keyClick(window->editarea(), key.toLatin1());
            typed += key;
            typedAt << clock.elapsed();
            QTest::qWait(50);   // never the 1 s pause that would write a copy anyway
        }
        const qint64 end = clock.elapsed();
        store->finishWrites();
        const QStringList copies = copiesUnder(root());
        QCOMPARE(copies.size(), 1);
        RecoveredDocument back;
        QString error;
        QVERIFY2(RecoveryStore::decode(fileBytes(root() + QLatin1Char('/') + copies[0]), &back, &error),
                 qPrintable(error));
        QVERIFY(typed.startsWith(back.text));
        QVERIFY(back.text.size() < typed.size());   // the copy was not the one of a pause
        const qint64 lostSince = typedAt[back.text.size()];
        QVERIFY2(end - lostSince <= 3000, qPrintable(QStringLiteral("lost %1 keys, %2 ms of typing")
                                                         .arg(typed.size() - back.text.size())
                                                         .arg(end - lostSince)));
        QCOMPARE(textOf(window), typed);
    }

    // The copy is written from a snapshot on the worker while typing goes on in
    // the window: every key stays, and the copy holds the text as it was asked
    // for, whatever the keys did to the text meanwhile.
    void typingDuringACopyKeepsEveryKey()
    {
        startStore();
        const QString file = path(QStringLiteral("big.txt"));
        QByteArray bytes;
        for (int i = 0; bytes.size() < 8 * 1024 * 1024; ++i)
            bytes += "line " + QByteArray::number(i) + " of a big file\n";
        QVERIFY(putFile(file, bytes));
        mainwin* window = Windows::openMainWindow();
        QVERIFY(window->docopenfile(file));
        QTest::keyClicks(window->editarea(), QStringLiteral("abc"));
        const QString before = textOf(window);

        RecoveredDocument copy;
        copy.snapshot = window->editarea()->textSnapshot();
        copy.file = file;
        const QString slot = store->newSlot();
        store->write(slot, copy);
        copy = RecoveredDocument();   // the worker holds the only reference now
        // Backspace gives the edit buffer's end back and typing writes it again;
        // a non-Latin-1 key widens the chunk; typing far away adds another.
        QTest::keyClick(window->editarea(), Qt::Key_Backspace);
        type(window->editarea(), QStringLiteral("Z\u4e2d"));
        window->editarea()->setSelStart(window->editarea()->TextLength());
        type(window->editarea(), QStringLiteral("end"));
        store->finishWrites();

        RecoveredDocument back;
        QString error;
        QVERIFY2(RecoveryStore::decode(fileBytes(store->instanceFolder() + QLatin1Char('/') + slot), &back, &error),
                 qPrintable(error));
        QVERIFY(back.text == before);
        QVERIFY(textOf(window) == QStringLiteral("abZ\u4e2d") + QString::fromUtf8(bytes) + QStringLiteral("end"));
        QVERIFY(modal.messages.isEmpty());
    }

    void signalledEditorKeepsText_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP (its terminal went)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
        QTest::newRow("SIGQUIT (Ctrl+\\)") << int(SIGQUIT);
        QTest::newRow("kill -9") << int(SIGKILL);
    }

    // The real program, offscreen: it takes over a copy left by an earlier run and
    // holds it in a window; ended by SIGTERM (cleanly) or kill -9, the copy stays
    // for the next start.
    void signalledEditorKeepsText()
    {
        QFETCH(int, signal);
        const QString data = path(QStringLiteral("xdg"));
        const QString childRoot = data + QStringLiteral("/vorlen/vorlen/.recovery");
        RecoveredDocument doc;
        doc.text = QStringLiteral("typed before the end\n");
        doc.file = path(QStringLiteral("plan.txt"));
        {
            RecoveryStore earlier(childRoot, data + QStringLiteral("/vorlen/vorlen/Unsaved"));
            QVERIFY2(earlier.usable(), qPrintable(earlier.refusal()));
            earlier.write(earlier.newSlot(), doc);
        }
        const QString earlierCopy = copiesUnder(childRoot).value(0);
        QVERIFY(!earlierCopy.isEmpty());

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setChildProcessModifier(defaultSignals);
        child.start(QStringLiteral(VORLEN_BINARY), {});
        QVERIFY(child.waitForStarted(5000));
        // Taken over: moved into the child's own folder.
        QTRY_VERIFY_WITH_TIMEOUT(copiesUnder(childRoot).size() == 1
                                     && copiesUnder(childRoot)[0] != earlierCopy,
                                 10000);
        QTest::qWait(300);
        ::kill(pid_t(child.processId()), signal);
        QVERIFY(child.waitForFinished(10000));
        if (signal != SIGKILL) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            QVERIFY(QDir(childRoot).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
        } else {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        }

        store = std::make_unique<RecoveryStore>(childRoot, unsaved());
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(textOf(windows[0]), doc.text);
        QCOMPARE(windows[0]->windowTitle(), QStringLiteral("Vorlen - plan.txt"));
        QVERIFY(modal.messages.isEmpty());
    }

    // The real program brings back a big copy under an address-space limit that
    // leaves room for its text twice over beyond what the program takes with a
    // small one. Read whole, widened into a string and copied again on its way
    // into the window, it did not fit and every start died on it; now it comes
    // back, and the program goes on until SIGTERM ends it cleanly, keeping the copy.
    void bigCopyComesBackUnderAnAddressSpaceLimit()
    {
        PieceTree small;
        small.appendOriginalLatin1(QByteArray("a small text\n"));
        qint64 baseline = 0;
        QByteArray kept;
        runOnCopy(small, 0, &baseline, &kept);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(baseline > 0);

        const qint64 bigBytes = qint64(64) << 20;
        PieceTree big;
        QByteArray line("a line of a big text that was never saved, in a copy\n");
        QByteArray block;
        while (block.size() < (qint64(4) << 20))
            block += line;
        for (qint64 done = 0; done < bigBytes; done += block.size())
            big.appendOriginalLatin1(block);
        const qint64 limit = baseline + 2 * big.length() + (qint64(64) << 20);
        qint64 peak = 0;
        runOnCopy(big, limit, &peak, &kept);
        if (QTest::currentTestFailed())
            return;
        qInfo("address space: %lld MiB with a small copy, %lld MiB with %lld MiB of text (limit %lld MiB)",
              baseline >> 20, peak >> 20, big.length() >> 20, limit >> 20);
        RecoveredDocument back;
        QString error;
        QVERIFY2(RecoveryStore::decode(kept, &back, &error), qPrintable(error));
        QCOMPARE(back.length(), big.length());
        QVERIFY(back.text.startsWith(QString::fromLatin1(line)));
    }

    void killedAfterTypingComesBack_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("kill -9 after a pause") << int(SIGKILL);
        QTest::newRow("SIGTERM before the pause ends") << int(SIGTERM);
        QTest::newRow("SIGHUP before the pause ends") << int(SIGHUP);
        QTest::newRow("SIGINT before the pause ends") << int(SIGINT);
        QTest::newRow("SIGQUIT before the pause ends") << int(SIGQUIT);
    }

private:
    // Runs the real program on a copy of text, under an address-space limit of limit
    // bytes (0: none), until it has taken the copy over; then ends it with SIGTERM,
    // which must end it cleanly. *peak: the most address space it had by then;
    // *kept: the copy it left for the next start.
    void runOnCopy(const PieceTree& text, qint64 limit, qint64* peak, QByteArray* kept)
    {
        const QString data = path(QStringLiteral("xdg"));
        const QString childRoot = data + QStringLiteral("/vorlen/vorlen/.recovery");
        QDir(childRoot).removeRecursively();
        {
            RecoveredDocument doc;
            doc.snapshot = TextSnapshot::of(text);
            RecoveryStore earlier(childRoot, data + QStringLiteral("/vorlen/vorlen/Unsaved"));
            QVERIFY2(earlier.usable(), qPrintable(earlier.refusal()));
            earlier.write(earlier.newSlot(), doc);
        }
        const QString earlierCopy = copiesUnder(childRoot).value(0);
        QVERIFY(!earlierCopy.isEmpty());

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Each thread's own malloc arena reserves 64 MiB of address space: two keep
        // the figure about the text, not about how many threads ran.
        env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setChildProcessModifier([limit] {
            defaultSignals();
            if (limit > 0) {
                const struct rlimit space = {rlim_t(limit), rlim_t(limit)};
                ::setrlimit(RLIMIT_AS, &space);
            }
        });
        child.start(QStringLiteral(VORLEN_BINARY), {});
        QVERIFY(child.waitForStarted(5000));
        const auto takenOver = [&] {
            const QStringList copies = copiesUnder(childRoot);
            return copies.size() == 1 && copies[0] != earlierCopy && copies[0].endsWith(QLatin1String(".vrc"));
        };
        const auto setAside = [&] {
            return !QDir(childRoot + QStringLiteral("/damaged")).entryList(QDir::Files).isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(takenOver() || setAside() || child.state() != QProcess::Running, 120000);
        QVERIFY2(!setAside(), "the copy was set aside, not brought back");
        QVERIFY(takenOver());
        QCOMPARE(child.state(), QProcess::Running);
        *peak = 0;
        QFile status(QStringLiteral("/proc/%1/status").arg(child.processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmPeak:"))
                    *peak = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        ::kill(pid_t(child.processId()), SIGTERM);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList copies = copiesUnder(childRoot);
        QCOMPARE(copies.size(), 1);
        *kept = fileBytes(childRoot + QLatin1Char('/') + copies[0]);
    }

    // xdotool run with args; what it printed.
    static QString xdotool(const QStringList& args)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), args);
        tool.waitForFinished(60000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // Starts the real program on the X server with args, keeping its data below data.
    void startUnderX(QProcess& child, const QString& data, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.setChildProcessModifier(defaultSignals);
        child.start(QStringLiteral(VORLEN_BINARY), args);
    }

    // Gives the focus to child's window whose title matches title; its id, empty
    // when no such window came.
    static QString focusWindowOf(const QProcess& child, const QString& title)
    {
        const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--pid"), QString::number(child.processId()),
                                        QStringLiteral("--name"), title})
                                   .section(QLatin1Char('\n'), 0, 0);
        if (!window.isEmpty())
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        return window;
    }

private slots:
    // The real program on an X server, typed into through X (xdotool): killed with
    // SIGKILL after a pause, or ended by SIGTERM before its copy was written, the
    // next start has the text.
    void killedAfterTypingComesBack()
    {
        QFETCH(int, signal);
        if (qEnvironmentVariableIsEmpty("DISPLAY")
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs an X server and xdotool (tst_recovery_x11 runs it under Xvfb)");
        const QString data = path(QStringLiteral("xdg"));
        const QString childRoot = data + QStringLiteral("/vorlen/vorlen/.recovery");
        const QString file = path(QStringLiteral("letter.txt"));
        QVERIFY(putFile(file, "Dear Sir,\r\n"));

        QProcess child;
        startUnderX(child, data, {file});
        QVERIFY(child.waitForStarted(5000));
        QVERIFY2(!focusWindowOf(child, QStringLiteral("^Vorlen - letter")).isEmpty(),
                 "the editor's window did not appear");
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QStringLiteral("Hello. ")});
        if (signal == SIGKILL) {
            // The pause: a copy comes that holds every key.
            QTRY_COMPARE_WITH_TIMEOUT(copyIn(childRoot).text, QStringLiteral("Hello. Dear Sir,\n"), 10000);
        } else {
            // Every key has arrived once a window opened by a later key shows:
            // X delivers a client's events in order. The copy comes on the way out.
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
            QVERIFY2(!xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--pid"),
                               QString::number(child.processId()), QStringLiteral("--name"), QStringLiteral("^Find$")})
                          .isEmpty(),
                     "the Find window did not open");
            if (!copiesUnder(childRoot).isEmpty())
                qInfo("a copy was written before the signal (the keys took a second to arrive)");
        }
        ::kill(pid_t(child.processId()), signal);
        QVERIFY(child.waitForFinished(10000));
        if (signal != SIGKILL) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }

        store = std::make_unique<RecoveryStore>(childRoot, unsaved());
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(textOf(windows[0]), QStringLiteral("Hello. Dear Sir,\n"));
        QCOMPARE(windows[0]->editarea()->CaretPos(), 7);
        QCOMPARE(windows[0]->windowTitle(), QStringLiteral("Vorlen - letter.txt"));
        mainwin::currentfile = file;
        QVERIFY(Windows::activate(windows[0]));
        choose("FileSave");
        QCOMPARE(fileBytes(file), QByteArray("Hello. Dear Sir,\r\n"));
    }

    // The real program on an X server, typed into steadily (never the pause that
    // writes a copy at once) and killed with SIGKILL while the keys still come:
    // meanwhile each copy comes at most 2 s plus one write after the one before,
    // and the next start has the text of the copy written last.
    void killedDuringSteadyTyping()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("needs an X server and xdotool (tst_recovery_x11 runs it under Xvfb)");
        const QString data = path(QStringLiteral("xdg"));
        const QString childRoot = data + QStringLiteral("/vorlen/vorlen/.recovery");
        QProcess child;
        startUnderX(child, data, {});
        QVERIFY(child.waitForStarted(5000));
        QVERIFY2(!focusWindowOf(child, QStringLiteral("^Vorlen Text Editor")).isEmpty(),
                 "the editor's window did not appear");
        // A key every 60 ms or so, for far longer than the three copies awaited.
        const int delayMs = 60;
        QString typed;
        for (int i = 0; typed.size() < 30000 / delayMs; ++i)
            typed += QStringLiteral("w%1 ").arg(i);
        QProcess typing;
        typing.start(QStringLiteral("xdotool"),
                     {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), typed});
        QVERIFY(typing.waitForStarted(5000));

        QList<CopySeen> copies;
        const auto look = [&] {
            const CopySeen copy = copyIn(childRoot);
            if (copy.ended.isValid()
                && (copies.isEmpty() || copy.ended != copies.last().ended || copy.text != copies.last().text))
                copies << copy;
        };
        while (copies.size() < 3 && !typing.waitForFinished(10))
            look();
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        typing.kill();
        typing.waitForFinished(10000);
        look();   // a copy finished just before the kill
        QVERIFY2(copies.size() >= 3, qPrintable(QStringLiteral("the typing ended with %1 copies written")
                                                     .arg(copies.size())));

        // Each copy's text was typed, and came after the one before it. Between
        // the end of one write and the end of the next: 2 s from the first change
        // after the copy (up to a key later), one write, and a Qt timer's leeway
        // (a coarse timer may be 5% late).
        QStringList gaps;
        for (qsizetype i = 0; i < copies.size(); ++i) {
            QVERIFY2(typed.startsWith(copies[i].text), qPrintable(copies[i].text));
            if (i == 0)
                continue;
            QVERIFY(copies[i].text.size() > copies[i - 1].text.size());
            const qint64 apart = copies[i - 1].ended.msecsTo(copies[i].ended);
            const qint64 write = copies[i].began.msecsTo(copies[i].ended);
            gaps << QStringLiteral("%1 ms (write %2 ms)").arg(apart).arg(write);
            QVERIFY2(apart <= 2000 + write + delayMs + 100,
                     qPrintable(QStringLiteral("copy %1 came %2 ms after the one before (its write took %3 ms)")
                                    .arg(i).arg(apart).arg(write)));
        }

        qInfo("%d copies of up to %d keys, apart: %s", int(copies.size()), int(copies.last().text.size()),
              qPrintable(gaps.join(QStringLiteral(", "))));

        store = std::make_unique<RecoveryStore>(childRoot, unsaved());
        const QList<mainwin*> windows = mainwin::restoreRecovered(*store);
        QCOMPARE(windows.size(), 1);
        QCOMPARE(textOf(windows[0]), copies.last().text);
    }
};

VORLEN_TEST_MAIN(tst_Recovery)
#include "tst_recovery.moc"
