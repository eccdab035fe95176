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
#include "styled/StyledEditField.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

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

    // A copy is written within 2 s of a pause in typing, and removed by Save; a
    // window closed then leaves nothing behind.
    void copyFollowsTypingAndGoesWithSave()
    {
        startStore();
        const QString file = path(QStringLiteral("notes.txt"));
        QVERIFY(putFile(file, "old\n"));
        mainwin* window = Windows::openMainWindow();
        QVERIFY(window->docopenfile(file));
        QTest::keyClicks(window->editarea(), QStringLiteral("new "));
        QVERIFY(copiesUnder(root()).isEmpty());   // not while typing
        QTRY_COMPARE_WITH_TIMEOUT(copiesUnder(root()).size(), 1, 2000);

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
        QTRY_COMPARE_WITH_TIMEOUT(copiesUnder(root()).size(), 1, 2000);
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

    // Only files named as Close Window names them, older than 30 days, go.
    void pruneUnsavedAfterThirtyDays()
    {
        startStore();
        QVERIFY(QDir().mkpath(unsaved()));
        const QDateTime now = QDateTime::currentDateTime();
        struct Case { QString name; int ageDays; bool stays; };
        const QList<Case> cases = {
            {RecoveryStore::unsavedName(path("a.txt"), now.addDays(-31)), 31, false},
            {RecoveryStore::unsavedName(QString(), now.addDays(-40)), 40, false},
            {RecoveryStore::unsavedName(path("b.txt"), now.addDays(-29)), 29, true},
            {QStringLiteral("my own notes.txt"), 90, true},
        };
        for (const Case& c : cases) {
            const QString file = QDir(unsaved()).filePath(c.name);
            QVERIFY(putFile(file, "x"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(now.addDays(-c.ageDays), QFileDevice::FileModificationTime));
        }
        QCOMPARE(store->pruneUnsaved(now), 2);
        for (const Case& c : cases)
            QVERIFY2(QFileInfo::exists(QDir(unsaved()).filePath(c.name)) == c.stays, qPrintable(c.name));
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
        QCOMPARE(taken[0].document.text, doc.text);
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
        QTest::newRow("full") << "full";
    }

    // A recovery folder that cannot be trusted or written keeps nothing, says so
    // once, and editing goes on; what a link points to stays untouched.
    void refusedFolder()
    {
        QFETCH(QString, kind);
        const QString target = path(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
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

        startStore();
        mainwin* window = Windows::openMainWindow();
        if (kind == QLatin1String("full")) {
            QVERIFY(store->usable());
            // The copy is larger than the file-size limit: its write fails.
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
            struct rlimit small = saved;
            small.rlim_cur = 64;
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            QTest::keyClicks(window->editarea(), QString(100, QLatin1Char('x')));
            QTRY_COMPARE_WITH_TIMEOUT(modal.messages.size(), 1, 3000);
            QTest::keyClicks(window->editarea(), QStringLiteral("more"));
            QTest::qWait(1500);
            store->finishWrites();
            QCoreApplication::processEvents();
            QCOMPARE(modal.messages.size(), 1);   // once per run
            QVERIFY2(modal.messages[0].contains(QLatin1String("cannot be written"))
                         && modal.messages[0].contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                     qPrintable(modal.messages[0]));
            QVERIFY(copiesUnder(root()).isEmpty());   // no temporary file left either
            QCOMPARE(textOf(window), QString(100, QLatin1Char('x')) + QStringLiteral("more"));
        } else {
            QVERIFY(!store->usable());
            QVERIFY(mainwin::restoreRecovered(*store).isEmpty());
            QVERIFY(store->takeOver().isEmpty());
            QCOMPARE(modal.messages.size(), 1);   // once per run
            QVERIFY2(modal.messages[0].contains(expected), qPrintable(modal.messages[0]));
            QTest::keyClicks(window->editarea(), QStringLiteral("still editing"));
            QTest::qWait(1200);
            QCOMPARE(textOf(window), QStringLiteral("still editing"));
            store->setQuitting();
            window->close();
            settle();
            store->finishWrites();
            QCOMPARE(modal.messages.size(), 1);
            QVERIFY(QDir(target).isEmpty());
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
        flipped[good.size() - 25] = char(flipped[good.size() - 25] ^ 0x20);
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
        QCOMPARE(back.text, good.text);
        QCOMPARE(back.file, good.file);
        QCOMPARE(back.format.encoding, good.format.encoding);
        QCOMPARE(back.format.lineEnding, good.format.lineEnding);
        QCOMPARE(back.caret, good.caret);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QLatin1String("1 recovery copies could not be read")),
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

    void signalledEditorKeepsText_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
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
        child.start(QStringLiteral(VORLEN_BINARY), {});
        QVERIFY(child.waitForStarted(5000));
        // Taken over: moved into the child's own folder.
        QTRY_VERIFY_WITH_TIMEOUT(copiesUnder(childRoot).size() == 1
                                     && copiesUnder(childRoot)[0] != earlierCopy,
                                 10000);
        QTest::qWait(300);
        ::kill(pid_t(child.processId()), signal);
        QVERIFY(child.waitForFinished(10000));
        if (signal == SIGTERM) {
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

    void killedAfterTypingComesBack_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("kill -9 after a pause") << int(SIGKILL);
        QTest::newRow("SIGTERM before the pause ends") << int(SIGTERM);
    }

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral(VORLEN_BINARY), {file});
        QVERIFY(child.waitForStarted(5000));
        auto xdotool = [](const QStringList& args) {
            QProcess tool;
            tool.start(QStringLiteral("xdotool"), args);
            tool.waitForFinished(15000);
            return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
        };
        const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--pid"), QString::number(child.processId()),
                                        QStringLiteral("--name"), QStringLiteral("^Vorlen - letter")})
                                   .section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(!window.isEmpty(), "the editor's window did not appear");
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                 QStringLiteral("Hello. ")});
        if (signal == SIGKILL) {
            // The pause: the copy is there within 2 s of the last key.
            QTRY_COMPARE_WITH_TIMEOUT(copiesUnder(childRoot).size(), 1, 4000);
        } else {
            // Time for the keys to arrive, not for the copy: it comes on the way out.
            QTest::qWait(500);
            QVERIFY(copiesUnder(childRoot).isEmpty());
        }
        ::kill(pid_t(child.processId()), signal);
        QVERIFY(child.waitForFinished(10000));
        if (signal == SIGTERM)
            QCOMPARE(child.exitCode(), 0);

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
};

VORLEN_TEST_MAIN(tst_Recovery)
#include "tst_recovery.moc"
