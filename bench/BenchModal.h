// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/ModalSeam.h"

#include <QQueue>
#include <QStringList>

// The modal seam while the bench runs: the open and save dialogs answer with the
// paths queued by the bench, as if a person had picked them at once; messages are
// kept and echoed to stderr so a failure in a measured path is seen, never waited
// on. Installs itself on construction and restores the real dialogs when destroyed.
// States: installed with answers queued or none (then a dialog is cancelled).
class BenchModal : public ModalSeam {
public:
    BenchModal();
    ~BenchModal() override;

    // Consumed in order; an empty queue answers "cancelled".
    QQueue<QString> openAnswers;
    QQueue<QString> saveAnswers;

    QStringList messages;
    int beeps = 0;

    void beep() override;
    void message(const QString& text, const QString& detail = QString()) override;
    bool ask(const QString& text, const QString& confirm) override;
    QString openFile(const QString& title, const QString& startFolder) override;
    QString saveFile(const QString& filter, const QString& proposedName) override;
    void startCommand(const QString& program, const QStringList& args, int timeoutMs,
                      QObject* context, CommandDone done) override;
};
