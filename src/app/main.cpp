// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/App.h"
#include "app/CommandLine.h"
#include "base/ExceptionBoundary.h"
#include "base/TermSignal.h"
#include "editor/PrintJob.h"
#include "editor/RecoveryStore.h"
#include "editor/mainwin.h"

#include <QSessionManager>

#include <cstdio>

namespace {

void write(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// The arguments after the program name, as the command line gave them.
QList<QByteArray> rawArguments(int argc, char** argv)
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    // Help and version need no display, so they are answered before Qt starts.
    switch (CommandLine::parse(rawArguments(argc, argv)).action()) {
    case CommandLine::Help:
        write(stdout, CommandLine::helpText());
        return 0;
    case CommandLine::Version:
        write(stdout, CommandLine::versionText());
        return 0;
    default:
        break;
    }

    // Qt sees no argument after "--": those are files, even one named -reverse.
    CommandLine::ForQt forQt(argc, argv);
    App app(forQt.argc(), forQt.argv());
    // Qt has taken its own options (-platform, -style, ...) out of the arguments.
    const CommandLine line = CommandLine::parse(forQt.remaining());
    if (line.action() == CommandLine::Unknown) {
        write(stderr, QStringLiteral("vorlen: unknown option '%1'\nTry 'vorlen --help'.\n")
                          .arg(line.unknownOptions().first()));
        return 2;
    }
    try {
        // Unsaved text outlives Quit, the end of the session, the signals that ask
        // the program to end, and crashes.
        RecoveryStore recovery(RecoveryStore::defaultRoot(), RecoveryStore::defaultUnsavedFolder());
        bool quitAsked = false;
        auto quitKeepingText = [&quitAsked] {
            // Also when it comes before the event loop runs. A window whose text
            // could be kept nowhere stays open, and so does the program.
            if (mainwin::quitKeepingText())
                quitAsked = true;
        };
        TermSignal term(quitKeepingText);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&recovery](QSessionManager&) {
            recovery.setQuitting();
            recovery.keepEverythingNow();
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                         [&recovery] { recovery.keepEverythingNow(); });

        // What killed editors left of their printing goes before anything prints.
        mainwin::removeLeftoverPrints();
        App::mainwin();
        CommandLine::openFiles(line.nativeFiles());
        recovery.pruneUnsaved();
        mainwin::restoreRecovered(recovery);
        const int status = quitAsked ? 0 : app.exec();
        // Quit said so itself; any other way out (a signal, the session) says it here.
        if (const int cancelled = PrintJob::cancelRunning())
            write(stderr, cancelled == 1 ? QStringLiteral("vorlen: printing was cancelled: lpr had not ended.\n")
                                         : QStringLiteral("vorlen: %1 print jobs were cancelled: lpr had not ended.\n")
                                               .arg(cancelled));
        // Whatever the way out, windows still open keep their copies.
        recovery.setQuitting();
        recovery.keepEverythingNow();
        return status;
    } catch (...) {
        ExceptionBoundary::report(std::current_exception());
        return 1;
    }
}
