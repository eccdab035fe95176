#include "app/CommandLine.h"

#include "app/App.h"
#include "base/ModalSeam.h"
#include "editor/FileNames.h"
#include "editor/mainwin.h"

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            help = true;
        } else if (options && argument == QLatin1String("--version")) {
            version = true;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            line.m_unknown << argument;
        } else {
            line.m_files << argument;
        }
    }
    // Asking for help or the version is answered even beside a mistake.
    line.m_action = help ? Help : version ? Version : !line.m_unknown.isEmpty() ? Unknown : Start;
    return line;
}

QString CommandLine::helpText()
{
    return QStringLiteral("Usage: vorlen [FILE]...\n"
                          "Vorlen Text Editor: edit plain-text files.\n"
                          "\n"
                          "Opens each FILE, the first in the first window and the others in\n"
                          "windows of their own; a FILE that does not exist yet is created by\n"
                          "its window's first Save. Without a FILE it starts with an empty window.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"
                          "      --         end of options: every later argument is a FILE\n");
}

QString CommandLine::versionText()
{
    return QString::fromLatin1(App::ProductLine) + QLatin1Char('\n');
}

namespace {

// A name for a file not made yet gives an empty window that holds it; anything
// else is opened, or refused with Open's message. A name Qt could not carry
// would be read and saved as another file: it is refused.
void openOrHold(::mainwin* window, const QString& file, const QHash<QString, QByteArray>& undecodable)
{
    const auto native = undecodable.constFind(file);
    if (native != undecodable.constEnd())
        ModalSeam::current().message(FileNames::refusal(*native));
    else if (!window->docholdnew(file))
        window->docopenfile(file);
}

} // namespace

void CommandLine::openFiles(const QStringList& files, const QHash<QString, QByteArray>& undecodable)
{
    if (files.isEmpty())
        return;
    ::mainwin* first = App::mainwin();
    for (qsizetype i = 1; i < files.size(); ++i) {
        auto* window = new ::mainwin;
        window->show();
        openOrHold(window, files.at(i), undecodable);
    }
    openOrHold(first, files.first(), undecodable);
    first->show();
    first->raise();
    first->activateWindow();
}
