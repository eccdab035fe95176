#pragma once
#include <QString>

// Prints a plain text by handing it to the system's lpr command: the text goes,
// UTF-8 and exactly as given, into printout.txt in a folder of ours below the
// temporary folder, and lpr is run on that file (no shell, limited wait). The
// file stays in place and is overwritten by the next job with the same folder.
//
// A fixed name in a shared temporary folder invites other users to plant a
// symbolic link or a folder of their own there, so the folder is created
// owner-only and the job refuses to write when the folder or the file is a
// symbolic link, is not what it should be, or belongs to someone else.
//
// States of one job: not run; written (the file holds the text); printed (lpr
// ended with success); or failed with a short message for the person, at any
// step. A job reports its own failures through the modal seam.
class PrintJob {
public:
    // How long to wait for lpr, which only hands the file to the print spooler.
    static constexpr int TimeoutMs = 30000;

    // folderName names the folder below tempRoot; an empty tempRoot means the
    // system's temporary folder (QDir::tempPath()).
    explicit PrintJob(const QString& folderName, const QString& tempRoot = QString());

    QString folderPath() const { return m_folder; }
    QString filePath() const;

    // Writes text to the file, then runs lpr on it. True when lpr ran and
    // reported success; otherwise a short message has been shown.
    bool print(const QString& text);

    // The two steps on their own; false with error() set on failure.
    bool writeFile(const QString& text);
    bool runPrintCommand();

    QString error() const { return m_error; }

    // How long this job waits for lpr; TimeoutMs unless a test shortens it.
    void setTimeoutMs(int timeoutMs) { m_timeoutMs = timeoutMs; }

private:
    bool fail(const QString& message);

    QString m_folder;
    QString m_error;
    int m_timeoutMs = TimeoutMs;
};
