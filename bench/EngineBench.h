// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "BenchTable.h"

#include <QString>
#include <QStringList>

// The storage of the text engine alone (PieceTree), before it stands under the
// text area: the big file streamed into a tree the way Open reads it, and edits
// and queries on that tree against the same on a 10 KB tree. Every figure is a
// ratio to a reference taken in the same run, in alternating rounds so that a
// change in the machine's load touches both sides.
//
// Memory is measured in a fresh child process (this executable with
// --engine-only), because the high-water mark is process-wide.
//
// States: set up, measured (figures gathered, problems listed), reported (rows
// added to the bench's table).
class EngineBench {
public:
    EngineBench(const QString& bigPath, qint64 bigBytes, const QString& bigLabel,
                const QString& smallPath, const QString& program);

    // Runs every measurement; false if any failed (see problems()).
    bool run();
    void addRows(BenchTable& table) const;
    const QStringList& problems() const { return m_problems; }

    // The child mode: streams path into a PieceTree as Open would and prints one
    // line ("build_ms=… baseline_kb=… rss_kb=… hwm_kb=… tree_bytes=… chars=…").
    static int buildOnly(const QString& path);

private:
    struct Figure {
        double ms = 0;
        int runs = 0;
    };
    struct Pair {
        Figure big;
        Figure small;
    };

    void building();
    void editing();
    void reading();
    void memory();
    void fail(const QString& what);

    QString m_bigPath;
    qint64 m_bigBytes;
    QString m_bigLabel;
    QString m_smallPath;
    QString m_program;

    Figure m_readDecode;   // QFile::readAll + QString::fromUtf8
    Figure m_build;        // TextFile::stream into the tree
    Figure m_scanBuild;    // TextFile::scan, then the same
    Pair m_insert, m_remove, m_lines;   // per operation
    Figure m_treeRead;     // every piece through forEachChunk, line feeds counted
    Figure m_stringRead;   // the same count over one QString
    qint64 m_pieces = 0;   // of the big tree after the edits
    bool m_memoryOk = false;
    qint64 m_baselineKb = 0, m_rssKb = 0, m_hwmKb = 0, m_treeBytes = 0;
    QStringList m_problems;
};
