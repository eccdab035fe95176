#include "base/QtModalSeam.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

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
    box.setInformativeText(detail);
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

ModalSeam::CommandResult QtModalSeam::runCommand(const QString& program, const QStringList& args,
                                                 int timeoutMs)
{
    return runProcess(program, args, timeoutMs);
}

ModalSeam::CommandResult QtModalSeam::runProcess(const QString& program, const QStringList& args,
                                                 int timeoutMs)
{
    CommandResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The command gets a process group of its own, so that at the time limit
    // whatever it started goes with it: a script's children would otherwise run
    // on, holding our output open.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        const qint64 group = process.processId();
        if (group > 0)
            ::kill(-pid_t(group), SIGKILL);
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    return result;
}
