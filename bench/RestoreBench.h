// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "BenchTable.h"

#include <QString>
#include <QStringList>

// Bringing back a recovery copy against opening the same text as a file: the big
// file opened in a fresh child process (--open-only), and its text kept as a copy
// that a fresh child brings back at its start (--restore-only), alternating, the
// page cache warm for both. The time from the start of the restore to the text
// shown, and the peak memory over the empty editor, each beside Open's.
class RestoreBench {
public:
    RestoreBench(const QString& folder, const QString& file, const QString& label,
                 const QString& program);

    // Writes the copy, measures, removes the copy. False when something failed.
    bool run();
    void addRows(BenchTable& table) const;
    const QStringList& problems() const { return m_problems; }

    // The child mode: brings back the copies in the recovery folder root as the
    // program's start does and prints "restore_ms=… baseline_kb=… hwm_kb=… chars=…".
    static int restoreChild(const QString& root);

private:
    QString m_root;
    QString m_file;
    QString m_label;
    QString m_program;
    double m_openMs = 0, m_restoreMs = 0;
    double m_openPeak = 0, m_restorePeak = 0;   // kB over the empty editor
    int m_rounds = 0;
    QStringList m_problems;
};
