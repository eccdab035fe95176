// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The one way the program asks the person something or makes a noise: message
// boxes, the beep, the open and save dialogs, and running an outside command.
// The program installs QtModalSeam (real dialogs); tests install a scripted one
// that answers from a queue and records what was shown, so nothing ever blocks.
class ModalSeam {
public:
    virtual ~ModalSeam() = default;

    virtual void beep() = 0;
    // A modal message box with one OK button. detail, when given, is the system's
    // reason for a failure, shown under the text.
    virtual void message(const QString& text, const QString& detail = QString()) = 0;
    // A modal question with two buttons: confirm, which does what the question
    // offers, and Cancel (the default, also Escape). True when confirm was chosen.
    virtual bool ask(const QString& text, const QString& confirm) = 0;
    // The chosen file's absolute path, or an empty string when cancelled.
    virtual QString openFile(const QString& title, const QString& startFolder) = 0;
    virtual QString saveFile(const QString& filter, const QString& proposedName) = 0;

    struct CommandResult {
        bool started = false;    // the program could be run at all
        bool finished = false;   // it ended by itself within the time limit
        int exitCode = -1;
        QByteArray errorOutput;  // the start of what it wrote to its error output
    };
    using CommandDone = std::function<void(const CommandResult&)>;
    // Starts program with args directly (no shell) and returns at once: the
    // interface goes on while it runs. done is called once, from the event loop,
    // when the program has ended, could not be started, or was ended at timeoutMs
    // together with whatever it started. Destroying context first ends the
    // program in the same way, and done is not called.
    virtual void startCommand(const QString& program, const QStringList& args, int timeoutMs,
                              QObject* context, CommandDone done) = 0;

    // The seam in use; a QtModalSeam until another is installed.
    static ModalSeam& current();
    // Installs seam (not owned); nullptr goes back to the real dialogs.
    static void install(ModalSeam* seam);
};
