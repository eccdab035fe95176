#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// What the program was asked to do on its command line: start as usual (with
// files to open, perhaps none), print its help or its version, or complain about
// an option it does not know. "--" ends the options; what follows is all files.
//
// The help and the version are answered before the application object exists,
// so they work without a display.
class CommandLine {
public:
    enum Action { Start, Help, Version, Unknown };

    // arguments without the program name.
    static CommandLine parse(const QStringList& arguments);

    Action action() const { return m_action; }
    QStringList files() const { return m_files; }
    // The options not understood (for Unknown).
    QStringList unknownOptions() const { return m_unknown; }

    static QString helpText();
    static QString versionText();

    // Opens each file as File > Open would: the first in the start-up window, the
    // others each in a new main window. A name for a file that does not exist yet
    // gives an empty window holding it, which Save creates. A file that cannot be
    // opened is reported and its window stays empty. The start-up window is opened
    // last, so the current file is the one it holds. undecodable holds the names
    // whose bytes a QString could not carry (FileNames::undecodableArguments):
    // those are refused with a message, and their windows stay empty.
    static void openFiles(const QStringList& files,
                          const QHash<QString, QByteArray>& undecodable = {});

private:
    Action m_action = Start;
    QStringList m_files;
    QStringList m_unknown;
};
