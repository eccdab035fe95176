// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/ModalSeam.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// Prints a plain text by handing it to the system's lpr command: the text goes,
// UTF-8 and exactly as given, into printout.txt in a folder of the job's own
// below the temporary folder, and lpr is run on that file (no shell).
//
// The folder is made afresh for each job, with a name nobody can guess in advance
// and for its owner only, so no other user can plant anything there or stop a job
// by taking its name first; it is removed with the file once lpr has ended
// (successfully or not, or ended at the time limit) or the job is destroyed. While
// the job lasts its editor holds a lock on the folder, which the system lets go
// when the editor ends however it ends: so the next start can tell the folder of
// a killed editor from one in use, and remove it with its lpr.
//
// lpr runs beside the interface: the person goes on typing while it works. A job
// reports its own failures through the modal seam, with lpr's own reason when it
// gave one.
//
// States of one job: not started; running (the file holds the text, lpr runs);
// ended (printed, or failed with a short message), when the folder is gone. A
// job that could not write its file never runs lpr.
class PrintJob : public QObject {
    Q_OBJECT
public:
    // How long to wait for lpr, which only hands the file to the print spooler.
    static constexpr int TimeoutMs = 30000;
    // The most of lpr's own reason that a message shows.
    static constexpr int ReasonChars = 300;
    static constexpr int ReasonLines = 4;

    // folderName begins the name of the job's folder below tempRoot; an empty
    // tempRoot means the system's temporary folder (QDir::tempPath()).
    explicit PrintJob(const QString& folderName, const QString& tempRoot = QString(),
                      QObject* parent = nullptr);
    // Ends lpr if it still runs, and removes the folder.
    ~PrintJob() override;

    // Prints text in a job that belongs to the application, not to a window, and
    // deletes itself once it has ended. The job, or null when its file could not
    // be written (the message has been shown then).
    static PrintJob* print(const QString& folderName, const QString& text);

    // Writes text into a new folder and starts lpr on it. False, with a message
    // shown, when the file could not be written; then nothing runs.
    bool start(const QString& text);

    bool isRunning() const { return bool(m_running); }
    // The job's folder and file while it runs; empty before and after.
    QString folderPath() const { return m_folder; }
    QString filePath() const;
    QString error() const { return m_error; }

    // How long this job waits for lpr; TimeoutMs unless a test shortens it.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

    // What a message shows of a command's error output: plain text without
    // escape sequences (colours, links, titles) or other control characters, its
    // first lines only, shortened.
    static QString reasonFrom(const QByteArray& errorOutput);

    // Ends every job of the application (see print()) whose lpr still runs, as
    // when the job is destroyed, and answers how many there were.
    static int cancelRunning();

    // What jobs of editors that are no longer running left below tempRoot (empty:
    // the system's temporary folder): for each folder name in folderNames, this
    // user's job folders that no running editor holds, and the lpr each one's
    // file was given to, which had been started for that job alone (as the leader
    // of a process group of its own) and is ended with what it started. Nothing
    // else is touched: a folder of another user, or with other contents than the
    // job's file (an empty one too: a temporary folder that only looks alike), a
    // process that merely names the file.
    static void removeLeftBehind(const QStringList& folderNames, const QString& tempRoot = QString());

signals:
    // The job has ended, after its message if any; printed when lpr reported success.
    void finished(bool printed);

private:
    bool writeFile(const QString& text);
    void commandEnded(const ModalSeam::CommandResult& result);
    void removeFolder();
    bool fail(const QString& message);

    QString m_root;
    QString m_name;
    QString m_folder;
    QString m_error;
    int m_folderFd = -1;   // the folder, locked while the job lasts
    int m_timeoutMs = TimeoutMs;
    // The running command's context: destroying it ends the command.
    std::unique_ptr<QObject> m_running;
};
