// The command line: help and version without a display, unknown options, and
// the files named on it opened as Open would.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "app/CommandLine.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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
        if (name.startsWith(QLatin1String("closed")) && TestFiles::runningAsRoot())
            QSKIP("root looks into a folder whatever its permission bits say");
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
};

VORLEN_TEST_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
