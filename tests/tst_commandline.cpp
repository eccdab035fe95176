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
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

using FieldDriver::textOf;
using TestFiles::putFile;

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

        CommandLine::openFiles({a, folder, c});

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
        CommandLine::openFiles({QStringLiteral("rel.txt")});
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

        CommandLine::openFiles({file});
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
            QByteArray program("vorlen");
            QByteArray argument = native;
            char* argv[] = {program.data(), argument.data(), nullptr};
            const QHash<QString, QByteArray> undecodable = FileNames::undecodableArguments(2, argv);
            QCOMPARE(undecodable.value(decoded), native);
            CommandLine::openFiles({decoded}, way == QLatin1String("name alone")
                                                  ? QHash<QString, QByteArray>() : undecodable);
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
