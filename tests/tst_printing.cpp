// Printing through a stand-in lpr placed first on PATH, in a private temporary
// folder: what lpr is given, what the file holds, and what is refused.
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "commands/MenuBar1.h"
#include "editor/PictureCanvas.h"
#include "editor/PrintJob.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestFiles::fileBytes;
using TestFiles::linkModeOf;
using TestFiles::putFile;

// Records each run as <n>.args (one argument a line) and <n>.content (a copy of
// the file named by the first argument), then exits with $LPR_EXIT. With $LPR_HANG
// set it never ends: it waits on a sleep whose process number it leaves in sleep.pid.
const char standInLpr[] = "#!/bin/sh\n"
                          "if [ -n \"$LPR_HANG\" ]; then\n"
                          "  sleep 86400 & echo $! > \"$LPR_LOG/sleep.pid\"; wait $!\n"
                          "fi\n"
                          "n=$(ls \"$LPR_LOG\" | grep -c args)\n"
                          "printf '%s\\n' \"$@\" > \"$LPR_LOG/$n.args\"\n"
                          "cat -- \"$1\" > \"$LPR_LOG/$n.content\"\n"
                          "exit ${LPR_EXIT:-0}\n";

} // namespace

class tst_Printing : public QObject {
    Q_OBJECT
    ScriptedModal modal;
    QTemporaryDir temp;   // the temporary folder the program sees (TMPDIR)
    QTemporaryDir bin;    // holds the stand-in lpr
    QTemporaryDir log;    // where it records its runs
    QByteArray path;

    QString printFolder(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }

    // What lpr was given in its runs so far: each run's arguments and file content.
    QList<QPair<QStringList, QByteArray>> lprRuns() const
    {
        QList<QPair<QStringList, QByteArray>> runs;
        for (int n = 0; QFile::exists(log.filePath(QStringLiteral("%1.args").arg(n))); ++n) {
            QString args = QString::fromUtf8(fileBytes(log.filePath(QStringLiteral("%1.args").arg(n))));
            args.chop(1);
            runs.append({args.split(u'\n'), fileBytes(log.filePath(QStringLiteral("%1.content").arg(n)))});
        }
        return runs;
    }

    // Prints text from a second main window, while the start-up window holds
    // another text, which must not be printed. Returns the printing window.
    mainwin* printFrom(const QString& entry, const QString& text)
    {
        App::mainwin()->editarea()->replaceAllUnrecorded(QStringLiteral("the start-up window's text"));
        mainwin* other = Windows::openMainWindow();   // not the implicit window
        other->editarea()->replaceAllUnrecorded(text);
        if (entry == QLatin1String("menu"))
            MenuBar1::instance().route(QStringLiteral("Fileprint"));
        else
            QTest::mousePress(other->Canvas(5), Qt::LeftButton);
        return other;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(temp.isValid() && bin.isValid() && log.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        QCOMPARE(QDir::tempPath(), QDir(temp.path()).canonicalPath());
        const QString lpr = bin.filePath(QStringLiteral("lpr"));
        QVERIFY(putFile(lpr, standInLpr));
        QVERIFY(QFile::setPermissions(lpr, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qputenv("LPR_LOG", QFile::encodeName(log.path()));
        modal.runCommandsForReal = true;
    }
    void init()
    {
        modal.clear();
        qunsetenv("LPR_EXIT");
        qunsetenv("LPR_HANG");
        for (const QString& name : QDir(log.path()).entryList(QDir::Files))
            QFile::remove(log.filePath(name));
        for (const char* name : {"pellam", "vorlen"}) {
            QFile::remove(printFolder(name));
            QDir(printFolder(name)).removeRecursively();
        }
    }
    void cleanup()
    {
        Windows::closeAll();
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    }

    void printsTheTextOfTheWindowItCameFrom_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("menu") << "menu" << "pellam" << QStringLiteral("line one\nline two\n");
        QTest::newRow("toolbar") << "toolbar" << "vorlen" << QStringLiteral("line one\nline two\n");
        QTest::newRow("menu, empty document") << "menu" << "pellam" << QString();
        QTest::newRow("toolbar, empty document") << "toolbar" << "vorlen" << QString();
        QTest::newRow("no final line ending") << "menu" << "pellam" << QStringLiteral("last line");
        QTest::newRow("no-break space, U+2028, umlaut")
            << "toolbar" << "vorlen" << QStringLiteral("a\u00A0b\u2028c \u00FC\n");
    }

    void printsTheTextOfTheWindowItCameFrom()
    {
        QFETCH(QString, entry);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        mainwin* window = printFrom(entry, text);

        const QString file = printFolder(qPrintable(folder)) + QStringLiteral("/printout.txt");
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        QCOMPARE(modal.commands.size(), 1);
        QCOMPARE(modal.commands[0].program, QStringLiteral("lpr"));
        QCOMPARE(modal.commands[0].args, QStringList{file});
        QVERIFY(modal.commands[0].timeoutMs > 0);
        const auto runs = lprRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].first, QStringList{file});
        QCOMPARE(runs[0].second, text.toUtf8());
        QCOMPARE(fileBytes(file), text.toUtf8());   // left in place
        QCOMPARE(linkModeOf(printFolder(qPrintable(folder))), mode_t(0700));
        QCOMPARE(linkModeOf(file), mode_t(0600));
        QCOMPARE(window->editarea()->Text(), text);
        QCOMPARE(App::mainwin()->editarea()->Text(), QStringLiteral("the start-up window's text"));
    }

    void nextPrintOverwritesTheFile()
    {
        printFrom(QStringLiteral("menu"), QStringLiteral("a much longer first text\n"));
        printFrom(QStringLiteral("menu"), QStringLiteral("short"));
        const auto runs = lprRuns();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[1].second, QByteArray("short"));
        QCOMPARE(fileBytes(printFolder("pellam") + QStringLiteral("/printout.txt")), QByteArray("short"));
        QVERIFY(modal.messages.isEmpty());
    }

    // What another user could plant at the fixed names is never written through.
    void refusesUnsafeFolderOrFile_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("file is a symbolic link") << "file-symlink";
        QTest::newRow("file is a hard link") << "file-hardlink";
        QTest::newRow("folder is a symbolic link") << "folder-symlink";
        QTest::newRow("folder is a plain file") << "folder-file";
        QTest::newRow("folder writable by others") << "folder-open";
        QTest::newRow("folder of another user") << "folder-foreign";
    }

    void refusesUnsafeFolderOrFile()
    {
        QFETCH(QString, plant);
        const QString folder = printFolder("pellam");
        const QString file = folder + QStringLiteral("/printout.txt");
        const QString victim = temp.filePath(QStringLiteral("victim"));
        QVERIFY(QDir(victim).removeRecursively());
        QVERIFY(QDir().mkdir(victim));
        const QString victimFile = victim + QStringLiteral("/precious.txt");
        QVERIFY(putFile(victimFile, "precious\n"));

        if (plant == QLatin1String("folder-symlink")) {
            QVERIFY(QFile::link(victim, folder));
        } else if (plant == QLatin1String("folder-file")) {
            QVERIFY(putFile(folder, "plain\n"));
        } else {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            if (plant == QLatin1String("file-symlink"))
                QVERIFY(QFile::link(victimFile, file));
            else if (plant == QLatin1String("file-hardlink"))
                QCOMPARE(::link(QFile::encodeName(victimFile).constData(), QFile::encodeName(file).constData()), 0);
            else if (plant == QLatin1String("folder-open"))
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
            else if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            else
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }

        mainwin* window = printFrom(QStringLiteral("menu"), QStringLiteral("attacker wants this"));
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].startsWith(QStringLiteral("Printing was refused")),
                 qPrintable(modal.messages[0]));
        QVERIFY(modal.commands.isEmpty());
        QCOMPARE(fileBytes(victimFile), QByteArray("precious\n"));
        QCOMPARE(QDir(victim).entryList(QDir::Files | QDir::Hidden), QStringList{"precious.txt"});
        if (plant == QLatin1String("folder-file"))
            QCOMPARE(fileBytes(folder), QByteArray("plain\n"));
        QCOMPARE(window->editarea()->Text(), QStringLiteral("attacker wants this"));
    }

    // No lpr or a failed job: a short message; the text and the file stay.
    void lprMissingOrFailing_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no lpr") << true << "could not be run";
        QTest::newRow("lpr fails") << false << "exit status 3";
    }

    void lprMissingOrFailing()
    {
        QFETCH(bool, missing);
        QFETCH(QString, expected);
        if (missing) {
            QTemporaryDir empty;
            qputenv("PATH", QFile::encodeName(empty.path()));
        } else {
            qputenv("LPR_EXIT", "3");
        }
        mainwin* window = printFrom(QStringLiteral("toolbar"), QStringLiteral("keep me"));
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].contains(expected), qPrintable(modal.messages[0]));
        QCOMPARE(fileBytes(printFolder("vorlen") + QStringLiteral("/printout.txt")), QByteArray("keep me"));
        QCOMPARE(window->editarea()->Text(), QStringLiteral("keep me"));
        QCOMPARE(lprRuns().size(), missing ? 0 : 1);
    }

    // An lpr that never ends is ended at the time limit, with everything it
    // started, by the real runner; the person is told, and the file stays.
    void lprThatHangsIsEnded()
    {
        qputenv("LPR_HANG", "1");
        const QString pidFile = log.filePath(QStringLiteral("sleep.pid"));
        PrintJob job(QStringLiteral("vorlen"));
        job.setTimeoutMs(2000);   // the program waits PrintJob::TimeoutMs
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!job.print(QStringLiteral("stuck")));
        const qint64 took = clock.elapsed();

        const pid_t sleeper = fileBytes(pidFile).trimmed().toInt();
        QVERIFY2(sleeper > 0, fileBytes(pidFile).constData());
        // Gone, or dead and waiting for whoever adopted it to reap it.
        auto ended = [sleeper] {
            const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(sleeper));
            return stat == "<unreadable>" || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
        };
        const auto reap = qScopeGuard([&] {
            if (!ended())
                ::kill(sleeper, SIGKILL);   // left behind: it would hold the test's output open
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 2000);

        QVERIFY2(took >= 2000 && took < 5000, qPrintable(QString::number(took)));
        QCOMPARE(modal.commands.size(), 1);
        QCOMPARE(modal.commands[0].timeoutMs, 2000);
        QCOMPARE(modal.messages, QStringList{QStringLiteral(
            "Printing failed: the print command lpr did not end normally within 2 seconds.")});
        QCOMPARE(fileBytes(job.filePath()), QByteArray("stuck"));
        QVERIFY(lprRuns().isEmpty());
        QCOMPARE(PrintJob::TimeoutMs, 30000);
    }
};

VORLEN_TEST_MAIN(tst_Printing)
#include "tst_printing.moc"
