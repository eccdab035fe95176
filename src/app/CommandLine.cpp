// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "app/App.h"
#include "base/ModalSeam.h"
#include "editor/FileNames.h"
#include "editor/mainwin.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

CommandLine CommandLine::parse(const QList<QByteArray>& arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    bool options = true;
    for (const QByteArray& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            help = true;
        } else if (options && argument == "--version") {
            version = true;
        } else if (options && argument.startsWith('-') && argument.size() > 1) {
            line.m_unknown << QString::fromLocal8Bit(argument);
        } else {
            line.m_files << argument;
        }
    }
    // Asking for help or the version is answered even beside a mistake.
    line.m_action = help ? Help : version ? Version : !line.m_unknown.isEmpty() ? Unknown : Start;
    return line;
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QList<QByteArray> native;
    for (const QString& argument : arguments)
        native << QFile::encodeName(argument);
    return parse(native);
}

QStringList CommandLine::files() const
{
    QStringList files;
    for (const QByteArray& file : m_files)
        files << QFile::decodeName(file);
    return files;
}

CommandLine::ForQt::ForQt(int argc, char** argv)
{
    int i = 0;
    for (; i < argc && (i == 0 || qstrcmp(argv[i], "--") != 0); ++i)
        m_argv.push_back(argv[i]);
    m_argc = i;
    m_argv.push_back(nullptr);
    for (; i < argc; ++i)
        m_rest << QByteArray(argv[i]);
}

QList<QByteArray> CommandLine::ForQt::remaining() const
{
    QList<QByteArray> arguments;
    for (int i = 1; i < m_argc; ++i)
        arguments << QByteArray(m_argv[size_t(i)]);
    return arguments + m_rest;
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
// else is opened, or refused with Open's message. The path is built from the
// bytes the name and the current folder have: one that a QString cannot carry
// would be read and saved as another file, and is refused.
void openOrHold(::mainwin* window, const QByteArray& file)
{
    const QByteArray native = FileNames::absolute(file);
    if (native.isEmpty()) {
        const int error = errno;
        ModalSeam::current().message(
            QCoreApplication::translate("CommandLine", "\"%1\" could not be opened: the current "
                                                       "folder cannot be found (%2).")
                .arg(FileNames::shown(file), QString::fromLocal8Bit(std::strerror(error))));
        return;
    }
    if (!FileNames::survivesDecoding(native)) {
        ModalSeam::current().message(FileNames::refusal(native));
        return;
    }
    const QString path = QFile::decodeName(native);
    if (!window->docholdnew(path, true))
        window->docopenfile(path, true);
}

} // namespace

void CommandLine::openFiles(const QList<QByteArray>& files)
{
    if (files.isEmpty())
        return;
    ::mainwin* first = App::mainwin();
    for (qsizetype i = 1; i < files.size(); ++i) {
        auto* window = new ::mainwin;
        window->show();
        openOrHold(window, files.at(i));
    }
    openOrHold(first, files.first());
    first->show();
    first->raise();
    first->activateWindow();
}
