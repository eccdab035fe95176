// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QtModalSeam.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {
ModalSeam* installedSeam = nullptr;
}

ModalSeam& ModalSeam::current()
{
    static QtModalSeam real;
    return installedSeam ? *installedSeam : real;
}

void ModalSeam::install(ModalSeam* seam)
{
    installedSeam = seam;
}

void QtModalSeam::beep()
{
    QApplication::beep();
}

void QtModalSeam::message(const QString& text, const QString& detail)
{
    const QString title = QStringLiteral("Vorlen Text Editor");
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Plain text: a file name or a command's reason is never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // A box sized to a short text ("Save failed") is narrower than its title, which
    // the window manager then elides. The box sizes itself from its layout's
    // minimum, so a spacer across the layout sets the width; the title bar's own
    // buttons take about as much again as the title.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(title) * 2 + 120;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

bool QtModalSeam::ask(const QString& text, const QString& confirm)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vorlen Text Editor"), text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* yes = box.addButton(confirm, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Nothing is lost by a Cancel pressed in haste.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtModalSeam::openFile(const QString& title, const QString& startFolder)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, startFolder);
}

QString QtModalSeam::saveFile(const QString& filter, const QString& proposedName)
{
    // A bare proposed name would start the dialog in whatever folder the program
    // was started from; start in the person's documents instead.
    QString start = proposedName;
    if (QFileInfo(proposedName).isRelative())
        start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                    .filePath(proposedName);
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), start, filter);
}

void QtModalSeam::startCommand(const QString& program, const QStringList& args, int timeoutMs,
                               QObject* context, CommandDone done)
{
    startProcess(program, args, timeoutMs, context, std::move(done));
}

namespace {

// What is kept of a command's error output: enough for its reason, and a
// command that writes on and on cannot fill the memory.
constexpr qsizetype ErrorOutputLimit = 4096;

// One command running beside the interface. It belongs to the caller's context
// object, so that the command ends when that goes; otherwise it deletes itself
// once it has reported.
class CommandRun : public QObject {
public:
    CommandRun(QObject* context, ModalSeam::CommandDone done)
        : QObject(context), m_done(std::move(done))
    {
        // Standard output goes where ours goes; the error output is read for its reason.
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // The command gets a process group of its own, so that at the time limit
        // whatever it started goes with it: a script's children would otherwise
        // run on, holding our output open.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        connect(&m_process, &QProcess::readyReadStandardError, this, &CommandRun::keepErrorOutput);
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                report(false);
        });
        connect(&m_process, &QProcess::finished, this, [this] { report(true); });
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            endGroup();
        });
    }

    ~CommandRun() override
    {
        // Ended by its context: nobody is told, not even by the end this causes.
        m_done = nullptr;
        endGroup();
        // Killed, it ends at once; QProcess would otherwise wait in its destructor
        // with a warning.
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(1000);
    }

    void start(const QString& program, const QStringList& args, int timeoutMs)
    {
        m_limit.start(qMax(0, timeoutMs));
        m_process.start(program, args);
    }

private:
    void keepErrorOutput()
    {
        const QByteArray more = m_process.readAllStandardError();
        if (m_errorOutput.size() < ErrorOutputLimit)
            m_errorOutput += more.left(ErrorOutputLimit - m_errorOutput.size());
    }

    void endGroup()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const qint64 group = m_process.processId();
        if (group > 0)
            ::kill(-pid_t(group), SIGKILL);
        m_process.kill();
    }

    void report(bool started)
    {
        if (!m_done)
            return;
        m_limit.stop();
        keepErrorOutput();
        ModalSeam::CommandResult result;
        result.started = started;
        result.finished = started && !m_timedOut && m_process.exitStatus() == QProcess::NormalExit;
        result.exitCode = started ? m_process.exitCode() : -1;
        result.errorOutput = m_errorOutput;
        // Once only, and the caller may delete the context from inside done.
        const ModalSeam::CommandDone done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        done(result);
    }

    QProcess m_process;
    QTimer m_limit;
    ModalSeam::CommandDone m_done;
    QByteArray m_errorOutput;
    bool m_timedOut = false;
};

} // namespace

void QtModalSeam::startProcess(const QString& program, const QStringList& args, int timeoutMs,
                               QObject* context, CommandDone done)
{
    auto* run = new CommandRun(context, std::move(done));
    run->start(program, args, timeoutMs);
}
