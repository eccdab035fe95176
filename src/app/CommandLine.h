// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// What the program was asked to do on its command line: start as usual (with
// files to open, perhaps none), print its help or its version, or complain about
// an option it does not know. "--" ends the options; what follows is all files.
//
// The help and the version are answered before the application object exists,
// so they work without a display.
class CommandLine {
public:
    enum Action { Start, Help, Version, Unknown };

    // arguments without the program name, as the system gave them (bytes: a file
    // name need not be UTF-8), or as text.
    static CommandLine parse(const QList<QByteArray>& arguments);
    static CommandLine parse(const QStringList& arguments);

    Action action() const { return m_action; }
    // The files named, as text (for a person) and as the bytes that name them.
    QStringList files() const;
    QList<QByteArray> nativeFiles() const { return m_files; }
    // The options not understood (for Unknown).
    QStringList unknownOptions() const { return m_unknown; }

    static QString helpText();
    static QString versionText();

    // The command line as QApplication is to see it. Qt reads its own options
    // (-reverse, -style, -platform, ...) wherever they stand, "--" or not, so it
    // is given the program name and what comes before the first "--" only, in an
    // argv of its own; what follows "--" is kept aside, files whatever they look
    // like.
    class ForQt {
    public:
        ForQt(int argc, char** argv);
        ForQt(const ForQt&) = delete;
        ForQt& operator=(const ForQt&) = delete;
        // What to hand to QApplication, which takes its options out of them.
        int& argc() { return m_argc; }
        char** argv() { return m_argv.data(); }
        // The arguments after the program name once Qt has taken its options:
        // what it left, then "--" and all that followed it.
        QList<QByteArray> remaining() const;

    private:
        int m_argc = 0;
        std::vector<char*> m_argv;
        QList<QByteArray> m_rest;
    };

    // Opens each file as File > Open would: the first in the start-up window, the
    // others each in a new main window. A name for a file that does not exist yet
    // gives an empty window holding it, which Save creates. A file that cannot be
    // opened is reported and its window stays empty. The start-up window is opened
    // last, so the current file is the one it holds. A relative name is taken in
    // the current folder, by the bytes the system has for it; a path whose bytes
    // a QString cannot carry (FileNames) is refused with a message, and its window
    // stays empty.
    static void openFiles(const QList<QByteArray>& files);

private:
    Action m_action = Start;
    QList<QByteArray> m_files;
    QStringList m_unknown;
};
