// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedModal.h"

#include "base/QtModalSeam.h"

#include <QTimer>

ScriptedModal::ScriptedModal()
{
    ModalSeam::install(this);
}

ScriptedModal::~ScriptedModal()
{
    ModalSeam::install(nullptr);
}

void ScriptedModal::clear()
{
    beeps = 0;
    messages.clear();
    questions.clear();
    details.clear();
    dialogs.clear();
    commands.clear();
}

void ScriptedModal::beep()
{
    ++beeps;
}

void ScriptedModal::message(const QString& text, const QString& detail)
{
    messages << text;
    details << detail;
}

bool ScriptedModal::ask(const QString& text, const QString& confirm)
{
    questions << text + QStringLiteral(" | ") + confirm;
    return !askAnswers.isEmpty() && askAnswers.dequeue();
}

QString ScriptedModal::openFile(const QString& title, const QString& startFolder)
{
    dialogs.append({QStringLiteral("open"), title, startFolder});
    return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
}

QString ScriptedModal::saveFile(const QString& filter, const QString& proposedName)
{
    dialogs.append({QStringLiteral("save"), filter, proposedName});
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

void ScriptedModal::startCommand(const QString& program, const QStringList& args, int timeoutMs,
                                 QObject* context, CommandDone done)
{
    commands.append({program, args, timeoutMs});
    if (runCommandsForReal) {
        QtModalSeam::startProcess(program, args, timeoutMs, context, std::move(done));
        return;
    }
    CommandResult result;
    result.started = result.finished = true;
    result.exitCode = 0;
    QTimer::singleShot(0, context, [done = std::move(done), result] { done(result); });
}
