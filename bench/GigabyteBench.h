// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "BenchTable.h"

#include <QString>
#include <QStringList>

// Opening a file of a gigabyte (1000 MB of 80-character lines, written at run
// time and removed afterwards), each figure beside `wc -l` on the same file in
// the same run, the least an editor must do (read it and count its lines):
// - the time to the first screen: the text area painted with the text while the
//   window's title names the file;
// - the time to fully open: File > Open returned with the text editable and its
//   line count known;
// - the peak memory over the empty editor, against the file's size.
// Each open runs in a fresh child process (the same executable with --open-big),
// alternating with `wc -l`, the page cache warm for both.
//
// States: set up, run (figures gathered or problems noted), rows added.
class GigabyteBench {
public:
    GigabyteBench(const QString& folder, const QString& program, int megabytes);

    // Writes the file, measures, removes the file. False when something failed.
    bool run();
    void addRows(BenchTable& table) const;
    const QStringList& problems() const { return m_problems; }

    // The child mode: opens path through File > Open in the main window and prints
    // "screen_ms=… open_ms=… baseline_kb=… hwm_kb=… chars=… lines=…" on stdout.
    static int openChild(const QString& path);

private:
    bool writeFile(QString* error) const;

    QString m_path;
    QString m_program;
    int m_megabytes;
    qint64 m_bytes = 0;
    double m_wcMs = 0, m_screenMs = 0, m_openMs = 0;
    double m_peak = 0;   // over the empty editor, times the file
    int m_rounds = 0;
    QStringList m_problems;
};
