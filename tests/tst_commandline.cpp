// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: help and version without a display, unknown options, and
// the files named on it opened as Open would.
#include "ChildCase.h"
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "app/CommandLine.h"
#include "editor/FileNames.h"
#include "text/TextFile.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

using FieldDriver::textOf;
using TestFiles::putFile;

// The bytes of a file named by its bytes, or "<missing>".
QByteArray bytesAt(const QByteArray& path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

bool putBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool put = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return put;
}

// The names in a folder, byte for byte (Qt's listing changes what it cannot decode).
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Two folders side by side whose names Qt shows alike: "d\xE9" (a Latin-1 "é",
// not UTF-8) and "d\xEF\xBF\xBD" (U+FFFD in UTF-8, what Qt makes of the first),
// each with a notes.txt of its own.
struct LookAlikes {
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());
    QByteArray latin = root + "/d\xE9";
    QByteArray lookAlike = root + "/d\xEF\xBF\xBD";
    bool make()
    {
        return dir.isValid() && ::mkdir(latin.constData(), 0755) == 0
               && ::mkdir(lookAlike.constData(), 0755) == 0
               && putBytes(latin + "/notes.txt", "latin\n")
               && putBytes(lookAlike + "/notes.txt", "look-alike\n");
    }
    // QTemporaryDir cannot name what is not UTF-8, so it could not remove it.
    ~LookAlikes()
    {
        for (const QByteArray& folder : {latin, lookAlike}) {
            for (const QByteArray& name : namesIn(folder))
                ::unlink((folder + '/' + name).constData());
            ::rmdir(folder.constData());
        }
    }
};

} // namespace

class tst_CommandLine : public QObject {
    Q_OBJECT
    ScriptedModal modal;
    QTemporaryDir dir;

private slots:
    void cleanup() { Windows::closeAll(); }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("nothing") << QStringList{} << CommandLine::Start << QStringList{};
        QTest::newRow("files") << QStringList{"a.txt", "b c.txt"} << CommandLine::Start
                               << QStringList{"a.txt", "b c.txt"};
        QTest::newRow("help") << QStringList{"--help"} << CommandLine::Help << QStringList{};
        QTest::newRow("short help") << QStringList{"a.txt", "-h"} << CommandLine::Help
                                    << QStringList{"a.txt"};
        QTest::newRow("version") << QStringList{"--version"} << CommandLine::Version << QStringList{};
        QTest::newRow("help wins over unknown") << QStringList{"-x", "--help"} << CommandLine::Help
                                                << QStringList{};
        QTest::newRow("unknown") << QStringList{"--frobnicate", "a.txt"} << CommandLine::Unknown
                                 << QStringList{"a.txt"};
        QTest::newRow("after --, options are files")
            << QStringList{"--", "--help", "-x"} << CommandLine::Start << QStringList{"--help", "-x"};
        QTest::newRow("a lone dash is a file") << QStringList{"-"} << CommandLine::Start
                                               << QStringList{"-"};
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, files);
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action(), action);
        QCOMPARE(line.files(), files);
    }

    // The built program itself; help and version must not need a display.
    void programAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{"--version"} << false << 0
                                   << "Vorlen Text Editor 1.0\n" << "";
        QTest::newRow("--help") << QStringList{"--help"} << false << 0
                                << CommandLine::helpText() << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << true << 2 << ""
                                        << "vorlen: unknown option '--frobnicate'";
    }

    void programAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../vorlen");
        if (!QFile::exists(program))
            QFAIL("the vorlen program is not built beside the tests (build the target vorlen)");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()), out);
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(errors.contains(err), qPrintable(errors));
    }

    // First file in the start-up window, the others in new windows; a file that
    // cannot be opened (here a folder) leaves its window empty, with a message.
    void openFilesAsOpenWould()
    {
        const QString a = dir.filePath(QStringLiteral("a.txt")), c = dir.filePath(QStringLiteral("c.txt"));
        QVERIFY(putFile(a, "first\r\n"));
        QVERIFY(putFile(c, "third"));
        const QString folder = dir.filePath(QStringLiteral("folder.txt"));
        QVERIFY(QDir().mkpath(folder));
        mainwin* startup = App::mainwin();

        CommandLine::openFiles({QFile::encodeName(a), QFile::encodeName(folder), QFile::encodeName(c)});

        const QList<mainwin*> windows = Windows::mainWindows();
        QCOMPARE(windows.size(), 3);
        QCOMPARE(App::mainwin(), startup);
        QCOMPARE(textOf(startup), QStringLiteral("first\n"));
        QStringList others;   // "title: text" of each
        for (mainwin* window : windows) {
            if (window != startup)
                others << window->windowTitle() + QStringLiteral(": ") + textOf(window);
        }
        others.sort();
        QCOMPARE(others, (QStringList{QStringLiteral("Vorlen - c.txt: third"),
                                      QStringLiteral("Vorlen Text Editor: ")}));
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QStringLiteral("folder.txt")), qPrintable(modal.messages[0]));
        // The start-up window is opened last: the current file and its title are its own.
        QCOMPARE(mainwin::currentfile, a);
        QCOMPARE(startup->windowTitle(), QStringLiteral("Vorlen - a.txt"));

        // It saves back in the file's own line endings.
        QVERIFY(Windows::activate(startup));
        startup->docsave();
        QFile file(a);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first\r\n"));
    }

    void relativePathBecomesAbsolute()
    {
        QVERIFY(putFile(dir.filePath(QStringLiteral("rel.txt")), "relative"));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        CommandLine::openFiles({"rel.txt"});
        QDir::setCurrent(before);
        QCOMPARE(mainwin::currentfile, dir.filePath(QStringLiteral("rel.txt")));
        QCOMPARE(textOf(App::mainwin()), QStringLiteral("relative"));
    }

    // A name for a file that does not exist yet opens an empty window holding it,
    // titled with it; Save creates it. A name that cannot become a file keeps
    // Open's message, and its window holds nothing.
    void newFileIsCreatedBySave_data()
    {
        QTest::addColumn<QString>("name");   // below the test folder
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("madeMeanwhile");   // by another program, before Save
        QTest::newRow("new file") << "new.txt" << true << false;
        QTest::newRow("new file, made meanwhile by another program") << "new.txt" << true << true;
        QTest::newRow("missing parent folder") << "no-such-folder/new.txt" << false << false;
        QTest::newRow("a folder") << "a-folder" << false << false;
        QTest::newRow("unreadable path") << "closed/new.txt" << false << false;
        QTest::newRow("dangling symbolic link") << "dangling.txt" << false << false;
    }

    void newFileIsCreatedBySave()
    {
        QFETCH(QString, name);
        QFETCH(bool, held);
        QFETCH(bool, madeMeanwhile);
        if (name.startsWith(QLatin1String("closed")))
            RUN_WITHOUT_ROOT();   // root looks into a folder whatever its permission bits say
        QTemporaryDir here;
        const QString file = here.filePath(name);
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("a-folder"))));
        QVERIFY(QDir().mkpath(here.filePath(QStringLiteral("closed"))));
        QVERIFY(QFile::setPermissions(here.filePath(QStringLiteral("closed")), QFileDevice::Permissions()));
        QVERIFY(QFile::link(here.filePath(QStringLiteral("nowhere/at-all.txt")),
                            here.filePath(QStringLiteral("dangling.txt"))));
        modal.clear();
        modal.askAnswers.clear();

        CommandLine::openFiles({QFile::encodeName(file)});
        mainwin* window = App::mainwin();
        QVERIFY(Windows::activate(window));
        QVERIFY(textOf(window).isEmpty());
        QCOMPARE(modal.messages.size(), held ? 0 : 1);
        QCOMPARE(window->windowTitle(),
                 held ? QStringLiteral("Vorlen - new.txt") : QStringLiteral("Vorlen Text Editor"));
        QCOMPARE(window->documentFile(), held ? file : QString());
        QVERIFY(!QFileInfo(file).isFile());

        if (madeMeanwhile)
            QVERIFY(putFile(file, "theirs"));
        QTest::keyClicks(window->editarea(), QStringLiteral("hello"));
        window->docsave();
        QCOMPARE(modal.questions.size(), madeMeanwhile ? 1 : 0);   // cancelled
        QFile::setPermissions(here.filePath(QStringLiteral("closed")), QFileDevice::ReadOwner
                                  | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(TestFiles::fileBytes(file), madeMeanwhile ? QByteArray("theirs")
                                             : held          ? QByteArray("hello")
                                                             : QByteArray("<unreadable>"));
        QCOMPARE(modal.messages.size(), held ? 0 : 1);
        if (held && !madeMeanwhile) {
            // Created: from now on it is an ordinary file of this window.
            QTest::keyClicks(window->editarea(), QStringLiteral("!"));
            window->docsave();
            QCOMPARE(TestFiles::fileBytes(file), QByteArray("hello!"));
            QVERIFY(modal.questions.isEmpty());
        }
    }
    // A name whose bytes are not UTF-8 (a Latin-1 "é", 0xE9) is one Qt cannot
    // carry: whether given on the command line or chosen in Open, it is refused
    // with a message that names it, no window takes another name for it, and
    // Save writes no second file beside it.
    void undecodableNameIsRefused_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("exists");
        QTest::newRow("command line") << "command line" << true;
        QTest::newRow("command line, a new file") << "command line" << false;
        QTest::newRow("command line, the name alone") << "name alone" << true;
        QTest::newRow("Open") << "open" << true;
    }

    void undecodableNameIsRefused()
    {
        QFETCH(QString, way);
        QFETCH(bool, exists);
        const QByteArray name("caf\xE9.txt");
        if (FileNames::survivesDecoding(name))
            QSKIP("this Qt gives such a name back unchanged: the name would simply open");
        QTemporaryDir here;
        const QByteArray native = QFile::encodeName(here.path()) + '/' + name;
        struct stat before = {};
        if (exists) {
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "theirs\n", 7), ssize_t(7));
            ::close(fd);
            QCOMPARE(::stat(native.constData(), &before), 0);
        }
        const QString decoded = QFile::decodeName(native);   // what Qt, and its dialogs, make of it
        modal.clear();
        mainwin* window = App::mainwin();
        window->editarea()->replaceAllUnrecorded(QStringLiteral("kept"));

        if (way == QLatin1String("open")) {
            modal.openAnswers << decoded;
            window->docopen();
        } else {
            // "name alone": the name as Qt shows it (U+FFFD for the byte), copied
            // from a listing; it names no file, and stands in for the one there.
            CommandLine::openFiles({way == QLatin1String("name alone") ? QFile::encodeName(decoded) : native});
        }
        QCOMPARE(Windows::mainWindows().size(), 1);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(QStringLiteral("caf\\xE9.txt"))
                     && modal.messages[0].contains(QStringLiteral("not valid UTF-8")),
                 qPrintable(modal.messages[0]));
        QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen Text Editor"));
        QCOMPARE(window->documentFile(), QString());
        QCOMPARE(textOf(window), QStringLiteral("kept"));

        window->docsave();
        // Read with readdir: Qt's own listing leaves out what it cannot decode.
        QList<QByteArray> entries;
        if (DIR* folder = ::opendir(QFile::encodeName(here.path()).constData())) {
            while (const dirent* entry = ::readdir(folder)) {
                if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                    entries << QByteArray(entry->d_name);
            }
            ::closedir(folder);
        }
        QCOMPARE(entries, exists ? QList<QByteArray>{name} : QList<QByteArray>());
        if (exists) {
            struct stat after = {};
            QCOMPARE(::stat(native.constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(TestFiles::fileBytes(QFile::decodeName(native)), QByteArray("<unreadable>"));
        }
    }

    // Qt reads its own options (-reverse, -platform, ...) even after "--": it is
    // given only what stands before, and what follows are files.
    void qtSeesNothingAfterDashes_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");   // the program name first
        QTest::addColumn<QList<QByteArray>>("forQt");
        QTest::addColumn<int>("qtTakes");   // how many arguments after the name Qt takes as its own
        QTest::addColumn<QStringList>("files");
        QTest::newRow("-- -reverse") << QList<QByteArray>{"vorlen", "--", "-reverse"}
                                     << QList<QByteArray>{"vorlen"} << 0 << QStringList{"-reverse"};
        QTest::newRow("Qt's options before --, files after")
            << QList<QByteArray>{"vorlen", "-style", "fusion", "a.txt", "--", "-platform", "x", "-reverse"}
            << QList<QByteArray>{"vorlen", "-style", "fusion", "a.txt"} << 2
            << QStringList{"a.txt", "-platform", "x", "-reverse"};
        QTest::newRow("a second -- is a file")
            << QList<QByteArray>{"vorlen", "--", "--", "-style"} << QList<QByteArray>{"vorlen"} << 0
            << QStringList{"--", "-style"};
        QTest::newRow("no --") << QList<QByteArray>{"vorlen", "-reverse", "b.txt"}
                               << QList<QByteArray>{"vorlen", "-reverse", "b.txt"} << 1
                               << QStringList{"b.txt"};
    }

    void qtSeesNothingAfterDashes()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QList<QByteArray>, forQt);
        QFETCH(int, qtTakes);
        QFETCH(QStringList, files);
        std::vector<char*> argv;
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        CommandLine::ForQt split(int(arguments.size()), argv.data());
        QList<QByteArray> given;
        for (int i = 0; i < split.argc(); ++i)
            given << QByteArray(split.argv()[i]);
        QCOMPARE(given, forQt);
        QCOMPARE(split.argv()[split.argc()], nullptr);
        // As QApplication does: the options it takes go, the rest moves up.
        char** qt = split.argv();
        for (int i = 1; i + qtTakes < split.argc(); ++i)
            qt[i] = qt[i + qtTakes];
        split.argc() -= qtTakes;
        qt[split.argc()] = nullptr;
        const CommandLine line = CommandLine::parse(split.remaining());
        QCOMPARE(line.action(), CommandLine::Start);
        QCOMPARE(line.files(), files);
    }

    // The built program given "-- -platform nonexistent -reverse": Qt would load
    // the platform "nonexistent" and fail; the program starts with those files.
    void programTakesNoQtOptionAfterDashes()
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../vorlen");
        if (!QFile::exists(program))
            QFAIL("the vorlen program is not built beside the tests (build the target vorlen)");
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
        process.start(program, {QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("nonexistent"),
                                QStringLiteral("-reverse")});
        QVERIFY(process.waitForStarted(30000));
        // Ready once it catches SIGTERM, to keep its windows' text and end cleanly.
        const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
        auto catchesTerm = [&] {
            for (const QByteArray& line : TestFiles::fileBytes(status).split('\n')) {
                if (line.startsWith("SigCgt:"))
                    return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
            }
            return 0ull;
        };
        QTRY_VERIFY_WITH_TIMEOUT(process.state() != QProcess::Running || catchesTerm(), 30000);
        const pid_t pid = pid_t(process.processId());
        QVERIFY2(process.state() == QProcess::Running && pid > 0,
                 qPrintable(QStringLiteral("it ended by itself: ")
                            + QString::fromLocal8Bit(process.readAllStandardError())));
        ::kill(pid, SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("nonexistent")), qPrintable(errors));
    }

    // The current folder's name is bytes too: in a folder whose name is not UTF-8
    // ("d\xE9"), beside one Qt shows alike, a relative name is refused (with the
    // bytes shown), never opened and saved in the other folder; a path that comes
    // back whole, whichever way it goes, opens the file it names.
    void currentFolderIsTakenByItsBytes_data()
    {
        QTest::addColumn<QString>("in");   // "latin", "look-alike" or "root"
        QTest::addColumn<QByteArray>("argument");   // %root stands for the folder of both
        QTest::addColumn<QString>("opens");   // the folder whose notes.txt opens, or "" when refused
        QTest::newRow("in d\\xE9: notes.txt") << "latin" << QByteArray("notes.txt") << "";
        QTest::newRow("in d\\xE9: a new file") << "latin" << QByteArray("new.txt") << "";
        QTest::newRow("in d\\xE9: ./notes.txt") << "latin" << QByteArray("./notes.txt") << "";
        QTest::newRow("in d\\xE9: up and into the look-alike")
            << "latin" << QByteArray("../d\xEF\xBF\xBD/notes.txt") << "look-alike";
        QTest::newRow("in the look-alike: notes.txt") << "look-alike" << QByteArray("notes.txt") << "look-alike";
        QTest::newRow("absolute, through d\\xE9") << "root" << QByteArray("%root/d\xE9/notes.txt") << "";
        QTest::newRow("relative, through d\\xE9") << "root" << QByteArray("d\xE9/notes.txt") << "";
    }

    void currentFolderIsTakenByItsBytes()
    {
        QFETCH(QString, in);
        QFETCH(QByteArray, argument);
        QFETCH(QString, opens);
        LookAlikes folders;
        QVERIFY(folders.make());
        argument.replace("%root", folders.root);
        const QByteArray here = in == QLatin1String("latin")        ? folders.latin
                                : in == QLatin1String("look-alike") ? folders.lookAlike
                                                                    : folders.root;
        QByteArray before(PATH_MAX, '\0');
        QVERIFY(::getcwd(before.data(), size_t(before.size())));
        QCOMPARE(::chdir(here.constData()), 0);
        const auto back = qScopeGuard([&] { QCOMPARE(::chdir(before.constData()), 0); });
        modal.clear();
        mainwin* window = App::mainwin();
        window->editarea()->replaceAllUnrecorded(QStringLiteral("kept"));

        CommandLine::openFiles({argument});

        if (opens.isEmpty()) {
            QCOMPARE(modal.messages.size(), 1);
            QVERIFY2(modal.messages[0].contains(QStringLiteral("d\\xE9/")), qPrintable(modal.messages[0]));
            QCOMPARE(window->documentFile(), QString());
            QCOMPARE(window->windowTitle(), QStringLiteral("Vorlen Text Editor"));
            QCOMPARE(textOf(window), QStringLiteral("kept"));
        } else {
            QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
            QCOMPARE(textOf(window), QStringLiteral("look-alike\n"));
            QCOMPARE(QFile::encodeName(window->documentFile()), folders.lookAlike + "/notes.txt");
        }
        window->editarea()->replaceAllUnrecorded(QStringLiteral("saved\n"));
        window->docsave();
        // Which file's bytes were read, and written: only the one named.
        QCOMPARE(bytesAt(folders.latin + "/notes.txt"), QByteArray("latin\n"));
        QCOMPARE(bytesAt(folders.lookAlike + "/notes.txt"), opens.isEmpty() ? QByteArray("look-alike\n")
                                                                              : QByteArray("saved\n"));
        QCOMPARE(namesIn(folders.latin), QList<QByteArray>{"notes.txt"});
        QCOMPARE(namesIn(folders.lookAlike), QList<QByteArray>{"notes.txt"});
    }

    // Open and Save As take a path from a dialog, where Qt shows "d\xE9" as the
    // look-alike: such a path is refused while the folder it may stand for is
    // there, and reaches neither folder; without it, the path is plain.
    void dialogPathThroughUndecodableFolder_data()
    {
        QTest::addColumn<bool>("twin");   // the folder d\xE9 is there
        QTest::newRow("both folders") << true;
        QTest::newRow("the look-alike alone") << false;
    }

    void dialogPathThroughUndecodableFolder()
    {
        QFETCH(bool, twin);
        LookAlikes folders;
        QVERIFY(folders.make());
        if (!twin) {
            QCOMPARE(::unlink((folders.latin + "/notes.txt").constData()), 0);
            QCOMPARE(::rmdir(folders.latin.constData()), 0);
        }
        const QString shownAs = QFile::decodeName(folders.latin);   // what a dialog gives
        QCOMPARE(QFile::encodeName(shownAs), folders.lookAlike);
        modal.clear();
        mainwin* window = App::mainwin();
        window->editarea()->replaceAllUnrecorded(QStringLiteral("kept"));

        modal.openAnswers << shownAs + QStringLiteral("/notes.txt");
        window->docopen();
        if (twin) {
            QCOMPARE(modal.messages.size(), 1);
            QVERIFY2(modal.messages[0].contains(QStringLiteral("d\\xE9/notes.txt\" could not be opened")),
                     qPrintable(modal.messages[0]));
            QCOMPARE(textOf(window), QStringLiteral("kept"));
            QCOMPARE(window->documentFile(), QString());
        } else {
            QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
            QCOMPARE(textOf(window), QStringLiteral("look-alike\n"));
        }

        modal.clear();
        window->editarea()->replaceAllUnrecorded(QStringLiteral("saved as\n"));
        modal.saveAnswers << shownAs + QStringLiteral("/copy.txt");
        window->docsaveas();
        if (twin) {
            QCOMPARE(modal.messages.size(), 1);
            QVERIFY2(modal.messages[0].contains(QStringLiteral("d\\xE9/copy.txt\" was not saved")),
                     qPrintable(modal.messages[0]));
            QCOMPARE(namesIn(folders.latin), QList<QByteArray>{"notes.txt"});
            QCOMPARE(namesIn(folders.lookAlike), QList<QByteArray>{"notes.txt"});
        } else {
            QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
            QCOMPARE(bytesAt(folders.lookAlike + "/copy.txt"), QByteArray("saved as\n"));
        }
        QCOMPARE(bytesAt(folders.lookAlike + "/notes.txt"), QByteArray("look-alike\n"));
        if (twin)
            QCOMPARE(bytesAt(folders.latin + "/notes.txt"), QByteArray("latin\n"));

        // Save in a window without a file asks for a name through the same dialog,
        // and refuses it the same way: the window stays without a file.
        if (twin) {
            modal.clear();
            mainwin* untitled = Windows::openMainWindow();
            untitled->editarea()->replaceAllUnrecorded(QStringLiteral("untitled\n"));
            modal.saveAnswers << shownAs + QStringLiteral("/new.txt");
            untitled->docsave();
            QCOMPARE(modal.messages.size(), 1);
            QVERIFY2(modal.messages[0].contains(QStringLiteral("d\\xE9/new.txt\" was not saved")),
                     qPrintable(modal.messages[0]));
            QCOMPARE(untitled->documentFile(), QString());
            QCOMPARE(namesIn(folders.latin), QList<QByteArray>{"notes.txt"});
            QCOMPARE(namesIn(folders.lookAlike), QList<QByteArray>{"notes.txt"});
        }
    }

    // How such a name is shown: valid UTF-8 as it is, other bytes as \xNN.
    void undecodableNameIsShownByteForByte_data()
    {
        QTest::addColumn<QByteArray>("native");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("survives");
        QTest::newRow("plain") << QByteArray("notes.txt") << "notes.txt" << true;
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC") << QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC") << true;
        QTest::newRow("latin-1") << QByteArray("caf\xE9.txt") << "caf\\xE9.txt" << false;
        QTest::newRow("cut sequence") << QByteArray("a\xE2\x82") << "a\\xE2\\x82" << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << "\\xC0\\xAF" << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << "\\xED\\xA0\\x80" << false;
    }

    void undecodableNameIsShownByteForByte()
    {
        QFETCH(QByteArray, native);
        QFETCH(QString, shown);
        QFETCH(bool, survives);
        QCOMPARE(FileNames::shown(native), shown);
        QCOMPARE(FileNames::survivesDecoding(native), survives);
    }
};

VORLEN_TEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
