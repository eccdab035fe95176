// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/ModalSeam.h"

#include <QQueue>
#include <QStringList>

// A modal seam for tests: answers dialogs from queues and records every message,
// beep, dialog and command, so no test ever waits on a person. Installs itself on
// construction and restores the real seam when destroyed.
class ScriptedModal : public ModalSeam {
public:
    ScriptedModal();
    ~ScriptedModal() override;

    // Answers, consumed in order; an empty queue answers "cancelled".
    QQueue<QString> openAnswers;
    QQueue<QString> saveAnswers;
    // Answers to questions: true chooses the offered action; an empty queue cancels.
    QQueue<bool> askAnswers;
    // When true, commands really run (through QProcess); otherwise they only get recorded.
    bool runCommandsForReal = false;

    // What the program did.
    int beeps = 0;
    QStringList messages;
    // Each question asked, as "text | confirm button".
    QStringList questions;
    QStringList details;   // one per message, empty where none was given
    struct Dialog { QString kind, first, second; };
    QList<Dialog> dialogs;
    struct Command { QString program; QStringList args; int timeoutMs; };
    QList<Command> commands;

    void clear();

    void beep() override;
    void message(const QString& text, const QString& detail = QString()) override;
    bool ask(const QString& text, const QString& confirm) override;
    QString openFile(const QString& title, const QString& startFolder) override;
    QString saveFile(const QString& filter, const QString& proposedName) override;
    // Recorded; unless run for real, it reports success from the event loop.
    void startCommand(const QString& program, const QStringList& args, int timeoutMs,
                      QObject* context, CommandDone done) override;
};
