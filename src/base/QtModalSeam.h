// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/ModalSeam.h"

// The real dialogs: QMessageBox, QFileDialog, QApplication::beep and QProcess.
class QtModalSeam : public ModalSeam {
public:
    void beep() override;
    void message(const QString& text, const QString& detail = QString()) override;
    bool ask(const QString& text, const QString& confirm) override;
    QString openFile(const QString& title, const QString& startFolder) override;
    QString saveFile(const QString& filter, const QString& proposedName) override;
    void startCommand(const QString& program, const QStringList& args, int timeoutMs,
                      QObject* context, CommandDone done) override;

    // Shared with scripted seams that still want the real process run.
    static void startProcess(const QString& program, const QStringList& args, int timeoutMs,
                             QObject* context, CommandDone done);
};
