// SPDX-License-Identifier: GPL-3.0-or-later
// Printing through a stand-in lpr placed first on PATH, in a private temporary
// folder: what lpr is given, what the file holds, that the window goes on while
// lpr runs, what a failure says and that nothing is left behind.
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
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestFiles::fileBytes;
using TestFiles::linkModeOf;
using TestFiles::putFile;

// Records each run in a folder run<n> of $LPR_LOG (n counts up from 0 in the order
// the runs start, also when they overlap): its arguments (one a line), a copy of
// the file named by the first argument and the mode of that file's folder. Then,
// with $LPR_HANG set, it never ends: it waits on a sleep whose process number it
// leaves in sleep.pid; with $LPR_WAIT set, it waits until $LPR_LOG/release
// exists. It writes $LPR_STDERR to its error output and exits with $LPR_EXIT.
const char standInLpr[] = "#!/bin/sh\n"
                          "n=0\n"
                          "while ! mkdir \"$LPR_LOG/run$n\" 2>/dev/null; do n=$((n+1)); done\n"
                          "run=\"$LPR_LOG/run$n\"\n"
                          "printf '%s\\n' \"$@\" > \"$run/args\"\n"
                          "cat -- \"$1\" > \"$run/content\"\n"
                          "stat -c %a \"$(dirname -- \"$1\")\" > \"$run/mode\"\n"
                          "if [ -n \"$LPR_HANG\" ]; then\n"
                          "  sleep 86400 & echo $! > \"$LPR_LOG/sleep.pid\"; wait $!\n"
                          "fi\n"
                          "if [ -n \"$LPR_WAIT\" ]; then\n"
                          "  while [ ! -e \"$LPR_LOG/release\" ]; do sleep 0.02; done\n"
                          "fi\n"
                          "printf '%s' \"$LPR_STDERR\" >&2\n"
                          "exit ${LPR_EXIT:-0}\n";

struct LprRun {
    QStringList args;
    QByteArray content;
    QByteArray folderMode;
};

// The process number the stand-in lpr left in pidFile, or 0.
pid_t sleeperIn(const QString& pidFile)
{
    const QByteArray text = fileBytes(pidFile).trimmed();
    return text == "<unreadable>" ? 0 : pid_t(text.toInt());
}

// Gone, or dead and waiting for whoever adopted it to reap it.
bool ended(pid_t pid)
{
    const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat == "<unreadable>" || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// The live processes that have file among their arguments.
QList<pid_t> processesNaming(const QString& file)
{
    QList<pid_t> found;
    const QByteArray wanted = QFile::encodeName(file);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QList<QByteArray> arguments = fileBytes(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (arguments.contains(wanted) && !ended(pid))
            found << pid;
    }
    return found;
}

} // namespace

class tst_Printing : public QObject {
    Q_OBJECT
    ScriptedModal modal;
    QTemporaryDir temp;   // the temporary folder the program sees (TMPDIR)
    QTemporaryDir bin;    // holds the stand-in lpr
    QTemporaryDir log;    // where it records its runs
    QByteArray path;

    QString printFolder(const char* name) const { return temp.filePath(QString::fromLatin1(name)); }

    // What lpr was given in its runs so far, in the order they started.
    QList<LprRun> lprRuns() const
    {
        QList<LprRun> runs;
        for (int n = 0;; ++n) {
            const QString run = log.filePath(QStringLiteral("run%1/").arg(n));
            if (!QFile::exists(run + QStringLiteral("mode")))
                break;
            QString args = QString::fromUtf8(fileBytes(run + QStringLiteral("args")));
            args.chop(1);
            runs.append({args.split(u'\n'), fileBytes(run + QStringLiteral("content")),
                         fileBytes(run + QStringLiteral("mode")).trimmed()});
        }
        return runs;
    }

    // What the temporary folder holds of printing's: anything named after the
    // menu's or the toolbar's folder.
    QStringList leftInTemp() const
    {
        return QDir(temp.path()).entryList({QStringLiteral("pellam*"), QStringLiteral("vorlen*")},
                                           QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // The print jobs of the application still running.
    static QList<PrintJob*> jobs() { return QCoreApplication::instance()->findChildren<PrintJob*>(); }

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

    // A job's file below the temporary folder: "<name>-XXXXXX/printout.txt".
    bool isJobFile(const QString& file, const QString& name) const
    {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(QDir(temp.path()).canonicalPath() + QLatin1Char('/') + name)
            + QStringLiteral("-[A-Za-z0-9]{6}/printout\\.txt")));
        return pattern.match(file).hasMatch();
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
        for (const char* name : {"LPR_EXIT", "LPR_HANG", "LPR_WAIT", "LPR_STDERR"})
            qunsetenv(name);
        QVERIFY(QDir(log.path()).removeRecursively() && QDir().mkpath(log.path()));
        for (const QString& name : QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            const QString entry = temp.filePath(name);
            if (!QFile::remove(entry))
                QDir(entry).removeRecursively();
        }
    }
    void cleanup()
    {
        QVERIFY(putFile(log.filePath(QStringLiteral("release")), ""));
        QTRY_VERIFY_WITH_TIMEOUT(jobs().isEmpty(), 10000);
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
        QTRY_VERIFY_WITH_TIMEOUT(jobs().isEmpty(), 10000);

        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        QCOMPARE(modal.commands.size(), 1);
        QCOMPARE(modal.commands[0].program, QStringLiteral("lpr"));
        QCOMPARE(modal.commands[0].args.size(), 1);
        const QString file = modal.commands[0].args[0];
        QVERIFY2(isJobFile(file, folder), qPrintable(file));
        QCOMPARE(modal.commands[0].timeoutMs, PrintJob::TimeoutMs);
        const auto runs = lprRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].args, QStringList{file});
        QCOMPARE(runs[0].content, text.toUtf8());
        QCOMPARE(runs[0].folderMode, QByteArray("700"));
        // Gone with its folder once lpr has ended.
        QVERIFY(!QFileInfo::exists(QFileInfo(file).path()));
        QCOMPARE(leftInTemp(), QStringList());
        QCOMPARE(window->editarea()->Text(), text);
        QCOMPARE(App::mainwin()->editarea()->Text(), QStringLiteral("the start-up window's text"));
    }

    // lpr runs beside the window: what is typed meanwhile lands in the text. Jobs
    // in a row each have a folder of their own, and closing the window they came
    // from does not stop them.
    void printingGoesOnBesideTheWindow()
    {
        qputenv("LPR_WAIT", "1");
        mainwin* window = printFrom(QStringLiteral("menu"), QStringLiteral("first\n"));
        QTRY_COMPARE_WITH_TIMEOUT(lprRuns().size(), 1, 10000);
        QCOMPARE(jobs().size(), 1);
        QTest::keyClicks(window->editarea(), QStringLiteral("typed"));
        QTest::mousePress(window->Canvas(5), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lprRuns().size(), 2, 10000);
        QCOMPARE(jobs().size(), 2);

        const auto runs = lprRuns();
        QCOMPARE(runs[0].content, QByteArray("first\n"));
        const QString typed = window->editarea()->Text();
        QVERIFY2(typed.contains(QStringLiteral("typed")) && typed.size() == 11, qPrintable(typed));
        QCOMPARE(runs[1].content, typed.toUtf8());
        const QString first = QFileInfo(runs[0].args.value(0)).path();
        const QString second = QFileInfo(runs[1].args.value(0)).path();
        QVERIFY2(isJobFile(runs[0].args.value(0), QStringLiteral("pellam")), qPrintable(first));
        QVERIFY2(isJobFile(runs[1].args.value(0), QStringLiteral("vorlen")), qPrintable(second));
        for (const QString& folder : {first, second}) {
            QVERIFY(QFileInfo(folder).isDir());
            QCOMPARE(linkModeOf(folder), mode_t(0700));
        }

        // A second print from the same entry while the first still runs.
        MenuBar1::instance().route(QStringLiteral("Fileprint"));
        QTRY_COMPARE_WITH_TIMEOUT(lprRuns().size(), 3, 10000);
        const QString third = QFileInfo(lprRuns()[2].args.value(0)).path();
        QVERIFY(third != first && QFileInfo(third).isDir());

        window->close();
        QTest::qWait(0);
        QCOMPARE(jobs().size(), 3);
        QVERIFY(putFile(log.filePath(QStringLiteral("release")), ""));
        QTRY_VERIFY_WITH_TIMEOUT(jobs().isEmpty(), 10000);
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        QCOMPARE(leftInTemp(), QStringList());
    }

    // What another user plants at the names of old (a fixed folder below the
    // temporary folder) neither stops printing nor is written through.
    void plantedFolderOrFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("file is a symbolic link") << "file-symlink";
        QTest::newRow("file is a hard link") << "file-hardlink";
        QTest::newRow("folder is a symbolic link") << "folder-symlink";
        QTest::newRow("folder is a plain file") << "folder-file";
        QTest::newRow("folder writable by others") << "folder-open";
        QTest::newRow("folder of another user") << "folder-foreign";
    }

    void plantedFolderOrFileIsLeftAlone()
    {
        QFETCH(QString, plant);
        const QString folder = printFolder("pellam");
        const QString file = folder + QStringLiteral("/printout.txt");
        const QString victim = temp.filePath(QStringLiteral("victim"));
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
        const QStringList planted = leftInTemp();

        mainwin* window = printFrom(QStringLiteral("menu"), QStringLiteral("attacker wants this"));
        QTRY_VERIFY_WITH_TIMEOUT(jobs().isEmpty(), 10000);
        QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        const auto runs = lprRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].content, QByteArray("attacker wants this"));
        QVERIFY2(isJobFile(runs[0].args.value(0), QStringLiteral("pellam")), qPrintable(runs[0].args.value(0)));
        QCOMPARE(fileBytes(victimFile), QByteArray("precious\n"));
        QCOMPARE(QDir(victim).entryList(QDir::Files | QDir::Hidden), QStringList{"precious.txt"});
        if (plant == QLatin1String("folder-file"))
            QCOMPARE(fileBytes(folder), QByteArray("plain\n"));
        QCOMPARE(leftInTemp(), planted);
        QCOMPARE(window->editarea()->Text(), QStringLiteral("attacker wants this"));
    }

    // No lpr or a failed job: a short message, with lpr's own reason; the text
    // stays and the folder goes.
    void lprMissingOrFailing_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no lpr") << true << QByteArray() << "could not be run" << "";
        QTest::newRow("lpr fails") << false << QByteArray() << "exit status 3" << "";
        QTest::newRow("lpr says why")
            << false << QByteArray("lpr: Error - No default destination.\n") << "exit status 3"
            << "lpr: Error - No default destination.";
        QTest::newRow("lpr says why in colour")
            << false << QByteArray("\x1b[1;31mlpr: Error\x1b[0m - \x1b]8;;ipp://localhost/\x07No default "
                                   "destination\x1b]8;;\x07.\n")
            << "exit status 3" << "lpr: Error - No default destination.";
    }

    void lprMissingOrFailing()
    {
        QFETCH(bool, missing);
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, expected);
        QFETCH(QString, reason);
        QTemporaryDir empty(bin.filePath(QStringLiteral("empty-XXXXXX")));
        if (missing) {
            qputenv("PATH", QFile::encodeName(empty.path()));
        } else {
            qputenv("LPR_EXIT", "3");
            qputenv("LPR_STDERR", errorOutput);
        }
        mainwin* window = printFrom(QStringLiteral("toolbar"), QStringLiteral("keep me"));
        QTRY_VERIFY_WITH_TIMEOUT(jobs().isEmpty(), 10000);
        QCOMPARE(modal.messages.size(), 1);
        QVERIFY2(modal.messages[0].startsWith(QStringLiteral("Printing failed: ")), qPrintable(modal.messages[0]));
        QVERIFY2(modal.messages[0].contains(expected), qPrintable(modal.messages[0]));
        QCOMPARE(modal.details, QStringList{reason});
        QCOMPARE(window->editarea()->Text(), QStringLiteral("keep me"));
        QCOMPARE(lprRuns().size(), missing ? 0 : 1);
        QCOMPARE(leftInTemp(), QStringList());
    }

    // What a message shows of lpr's error output: its words as they are, never
    // markup or controls, and not more than a few short lines.
    void reasonIsPlainAndShort_data()
    {
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cups") << QByteArray("lpr: Error - No default destination.\n")
                              << "lpr: Error - No default destination.";
        QTest::newRow("markup stays text")
            << QByteArray("<b>bold</b> <a href=\"x\">link</a>\n") << "<b>bold</b> <a href=\"x\">link</a>";
        QTest::newRow("colours and carriage returns")
            << QByteArray("\x1b[31mred\x1b[0m\r\nnext\r\n") << "red\nnext";
        QTest::newRow("colour with parameters, cursor moves")
            << QByteArray("\x1b[1;38;5;196mError\x1b[0m:\x1b[2K\x1b[?25l no printer\x1b[?25h\n")
            << "Error: no printer";
        QTest::newRow("a link and a title (OSC, ended by BEL and by ST)")
            << QByteArray("\x1b]0;lpr\x07see \x1b]8;;https://example.org/\x1b\\the manual\x1b]8;;\x1b\\.\n")
            << "see the manual.";
        QTest::newRow("character set and keypad (short sequences)")
            << QByteArray("\x1b(Bplain\x1b=\x1b>\x1b" "7 text\x1b" "8\n") << "plain text";
        QTest::newRow("CSI as one character (U+009B)")
            << QByteArray("\xC2\x9B" "31mred\xC2\x9B" "0m\n") << "red";
        QTest::newRow("an unended title hides nothing but itself")
            << QByteArray("before\n\x1b]0;never ended") << "before";
        QTest::newRow("a lone escape at the end") << QByteArray("text\x1b") << "text";
        QTest::newRow("bidi override") << QByteArray("a\xE2\x80\xAE" "cba\n") << "a cba";
        QTest::newRow("blank lines and spaces") << QByteArray("\n\n  one   two \n\n\tthree\n")
                                                << "one two\nthree";
        QTest::newRow("many lines") << QByteArray("1\n2\n3\n4\n5\n6\n")
                                    << QStringLiteral("1\n2\n3\n4\u2026");
        QTest::newRow("one long line") << QByteArray(1000, 'x')
                                       << QString(PrintJob::ReasonChars, u'x') + QChar(0x2026);
        QTest::newRow("nothing") << QByteArray("\n \n") << "";
    }

    void reasonIsPlainAndShort()
    {
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, reason);
        QCOMPARE(PrintJob::reasonFrom(errorOutput), reason);
    }

    // An lpr that never ends is ended at the time limit, with everything it
    // started, by the real runner; the person is told, and the folder goes.
    void lprThatHangsIsEnded()
    {
        qputenv("LPR_HANG", "1");
        qputenv("LPR_STDERR", "never shown: it does not get that far");
        const QString pidFile = log.filePath(QStringLiteral("sleep.pid"));
        PrintJob job(QStringLiteral("vorlen"));
        job.setTimeoutMs(1000);   // the program waits PrintJob::TimeoutMs
        QSignalSpy finished(&job, &PrintJob::finished);
        QVERIFY(job.start(QStringLiteral("stuck")));
        QVERIFY(job.isRunning());
        const QString folder = job.folderPath();
        QVERIFY(QFileInfo(folder).isDir());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished[0][0].toBool(), false);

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

        QCOMPARE(modal.commands.size(), 1);
        QCOMPARE(modal.commands[0].timeoutMs, 1000);
        QCOMPARE(modal.messages, QStringList{QStringLiteral(
            "Printing failed: the print command lpr did not end normally within 1 second.")});
        QCOMPARE(lprRuns().size(), 1);
        QCOMPARE(lprRuns()[0].content, QByteArray("stuck"));
        QVERIFY(!job.isRunning());
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(PrintJob::TimeoutMs, 30000);
    }

    // A job destroyed while lpr runs (the program quitting) ends lpr and what it
    // started, and removes its folder, without a message.
    void jobDestroyedWhileRunning()
    {
        qputenv("LPR_HANG", "1");
        const QString pidFile = log.filePath(QStringLiteral("sleep.pid"));
        auto job = std::make_unique<PrintJob>(QStringLiteral("pellam"));
        QVERIFY(job->start(QStringLiteral("to be cut short")));
        const QString folder = job->folderPath();
        QTRY_VERIFY_WITH_TIMEOUT(!fileBytes(pidFile).trimmed().isEmpty()
                                     && fileBytes(pidFile) != "<unreadable>", 10000);
        const pid_t sleeper = fileBytes(pidFile).trimmed().toInt();
        QVERIFY(sleeper > 0);
        auto ended = [sleeper] {
            const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(sleeper));
            return stat == "<unreadable>" || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
        };
        const auto reap = qScopeGuard([&] {
            if (!ended())
                ::kill(sleeper, SIGKILL);
        });
        job.reset();
        QVERIFY(!QFileInfo::exists(folder));
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 2000);
        QVERIFY(modal.messages.isEmpty());
    }

    // An editor killed while lpr runs leaves its job's folder and lpr behind; the
    // next start removes both, and nothing else: not a job still running, a
    // process that merely names the file, a folder of another user, or one
    // holding something else or nothing.
    void leftBehindByKilledEditorIsRemoved()
    {
        qputenv("LPR_HANG", "1");
        const QString pidFile = log.filePath(QStringLiteral("sleep.pid"));
        QProcess killed;
        killed.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-then-die"),
                                                                QStringLiteral("vorlen")});
        QVERIFY(killed.waitForFinished(30000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        const QString deadFolder = QString::fromLocal8Bit(killed.readAllStandardOutput()).trimmed();
        QVERIFY2(isJobFile(deadFolder + QStringLiteral("/printout.txt"), QStringLiteral("vorlen")),
                 qPrintable(deadFolder));
        const pid_t orphan = sleeperIn(pidFile);
        const auto reap = qScopeGuard([&] {
            if (orphan > 0 && !ended(orphan))
                ::kill(orphan, SIGKILL);
        });
        // What the kill left: the folder with the text, and lpr still waiting.
        QCOMPARE(fileBytes(deadFolder + QStringLiteral("/printout.txt")), QByteArray("killed while printing"));
        QVERIFY(orphan > 0 && !ended(orphan));
        QCOMPARE(processesNaming(deadFolder + QStringLiteral("/printout.txt")).size(), 1);

        // A job of this editor, still running.
        qunsetenv("LPR_HANG");
        qputenv("LPR_WAIT", "1");
        PrintJob live(QStringLiteral("pellam"));
        QVERIFY(live.start(QStringLiteral("still printing")));
        QTRY_COMPARE_WITH_TIMEOUT(lprRuns().size(), 2, 10000);
        // A process that names the dead job's file but was not started as its lpr.
        QProcess reader;
        reader.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 600; :"), QStringLiteral("reader"),
                                            deadFolder + QStringLiteral("/printout.txt")});
        QVERIFY(reader.waitForStarted(10000));
        const auto stopReader = qScopeGuard([&] {
            reader.kill();
            reader.waitForFinished(10000);
        });
        // Folders named as a job's that are not a dead job's.
        const QString crowded = temp.filePath(QStringLiteral("vorlen-crowd1"));
        QVERIFY(QDir().mkdir(crowded));
        QCOMPARE(::chmod(QFile::encodeName(crowded).constData(), 0700), 0);
        QVERIFY(putFile(crowded + QStringLiteral("/printout.txt"), "x"));
        QVERIFY(putFile(crowded + QStringLiteral("/keep.txt"), "someone else's"));
        const QString empty = temp.filePath(QStringLiteral("vorlen-empty1"));
        QVERIFY(QDir().mkdir(empty));
        QCOMPARE(::chmod(QFile::encodeName(empty).constData(), 0700), 0);
        QString foreign;
        if (::geteuid() == 0) {
            foreign = temp.filePath(QStringLiteral("pellam-other1"));
            QVERIFY(QDir().mkdir(foreign));
            QCOMPARE(::chmod(QFile::encodeName(foreign).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        }

        mainwin::removeLeftoverPrints();   // as the next start does

        QVERIFY(!QFileInfo::exists(deadFolder));
        QTRY_VERIFY_WITH_TIMEOUT(ended(orphan), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(processesNaming(deadFolder + QStringLiteral("/printout.txt")).size() == 1, 5000);
        QCOMPARE(reader.state(), QProcess::Running);
        QVERIFY(live.isRunning());
        QVERIFY(QFileInfo::exists(live.filePath()));
        QCOMPARE(fileBytes(crowded + QStringLiteral("/keep.txt")), QByteArray("someone else's"));
        QVERIFY(QFileInfo(empty).isDir());
        if (!foreign.isEmpty())
            QVERIFY(QFileInfo(foreign).isDir());
        QVERIFY(putFile(log.filePath(QStringLiteral("release")), ""));
        QTRY_VERIFY_WITH_TIMEOUT(!live.isRunning(), 10000);
        QVERIFY(modal.messages.isEmpty());
        QDir(crowded).removeRecursively();
        QDir().rmdir(empty);
        if (!foreign.isEmpty())
            QDir().rmdir(foreign);
    }

    // Quit while lpr still runs: the job is cancelled, lpr and what it started
    // end, the folder goes, and the person is told.
    void quitWhilePrinting()
    {
        qputenv("LPR_HANG", "1");
        const QString pidFile = log.filePath(QStringLiteral("sleep.pid"));
        printFrom(QStringLiteral("menu"), QStringLiteral("not yet printed"));
        QTRY_VERIFY_WITH_TIMEOUT(sleeperIn(pidFile) > 0, 10000);
        const pid_t sleeper = sleeperIn(pidFile);
        const auto reap = qScopeGuard([&] {
            if (!ended(sleeper))
                ::kill(sleeper, SIGKILL);
        });
        QCOMPARE(jobs().size(), 1);
        const QString folder = QFileInfo(modal.commands.value(0).args.value(0)).path();
        QVERIFY(QFileInfo(folder).isDir());

        MenuBar1::instance().route(QStringLiteral("FileQuit"));
        QCOMPARE(modal.messages, QStringList{QStringLiteral(
            "Printing was cancelled: the print command lpr had not ended when the editor quit.")});
        QTRY_VERIFY_WITH_TIMEOUT(ended(sleeper), 5000);
        QVERIFY(!QFileInfo::exists(folder));
        QTRY_VERIFY_WITH_TIMEOUT(jobs().isEmpty(), 5000);
        QVERIFY2(modal.messages.size() == 1, qPrintable(modal.messages.join('|')));
    }
};

// The test program as an editor killed while printing: "--print-then-die NAME"
// starts a job in a folder NAME-XXXXXX as the editor does, waits until the
// stand-in lpr runs, prints the folder and kills itself.
int printThenDie(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrintJob job(QString::fromLocal8Bit(argv[2]));
    if (!job.start(QStringLiteral("killed while printing")))
        return 3;
    const QString pidFile = QFile::decodeName(qgetenv("LPR_LOG")) + QStringLiteral("/sleep.pid");
    while (sleeperIn(pidFile) <= 0)
        QTest::qWait(20);
    std::printf("%s\n", job.folderPath().toLocal8Bit().constData());
    std::fflush(stdout);
    ::raise(SIGKILL);
    return 4;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--print-then-die") == 0)
        return printThenDie(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    App app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Printing tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_printing.moc"
