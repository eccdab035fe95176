#include "app/App.h"
#include "app/CommandLine.h"
#include "app/ExceptionBoundary.h"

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
        App::mainwin();
        CommandLine::openFiles(line.files());
        return app.exec();
    } catch (...) {
        ExceptionBoundary::report(std::current_exception());
        return 1;
    }
}
