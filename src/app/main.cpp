#include "app/App.h"
#include "app/CommandLine.h"
#include "base/ExceptionBoundary.h"
#include "base/TermSignal.h"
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
QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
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

    App app(argc, argv);
    // Qt has taken its own options (-platform, -style, ...) out of the arguments.
    const CommandLine line = CommandLine::parse(app.arguments().mid(1));
    if (line.action() == CommandLine::Unknown) {
        write(stderr, QStringLiteral("vorlen: unknown option '%1'\nTry 'vorlen --help'.\n")
                          .arg(line.unknownOptions().first()));
        return 2;
    }
    try {
        // Unsaved text outlives Quit, the end of the session, SIGTERM and crashes.
        RecoveryStore recovery(RecoveryStore::defaultRoot(), RecoveryStore::defaultUnsavedFolder());
        bool quitAsked = false;
        auto quitKeepingText = [&recovery, &quitAsked] {
            quitAsked = true;   // also when it comes before the event loop runs
            recovery.setQuitting();
            QApplication::closeAllWindows();
            QCoreApplication::exit(0);
        };
        TermSignal term(quitKeepingText);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&recovery](QSessionManager&) {
            recovery.setQuitting();
            recovery.keepEverythingNow();
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                         [&recovery] { recovery.keepEverythingNow(); });

        App::mainwin();
        CommandLine::openFiles(line.files());
        recovery.pruneUnsaved();
        mainwin::restoreRecovered(recovery);
        const int status = quitAsked ? 0 : app.exec();
        // Whatever the way out, windows still open keep their copies.
        recovery.setQuitting();
        recovery.keepEverythingNow();
        return status;
    } catch (...) {
        ExceptionBoundary::report(std::current_exception());
        return 1;
    }
}
