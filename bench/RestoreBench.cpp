// SPDX-License-Identifier: GPL-3.0-or-later
#include "RestoreBench.h"

#include "BenchMeasure.h"
#include "BenchModal.h"
#include "app/App.h"
#include "editor/RecoveryStore.h"
#include "editor/mainwin.h"
#include "engine/PieceTree.h"
#include "engine/TextSnapshot.h"
#include "styled/StyledEditField.h"
#include "text/TextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>

#include <cstdio>

using namespace BenchMeasure;

namespace {

// The figures a child printed as "name=value" pairs; empty when it did not finish well.
QHash<QByteArray, double> runChild(const QString& program, const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, arguments);
    QHash<QByteArray, double> figures;
    if (!child.waitForFinished(15 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return figures;
    }
    for (const QByteArray& pair : child.readAllStandardOutput().simplified().split(' ')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0)
            figures.insert(pair.left(equals), pair.mid(equals + 1).toDouble());
    }
    return figures;
}

} // namespace

RestoreBench::RestoreBench(const QString& folder, const QString& file, const QString& label,
                           const QString& program)
    : m_root(QDir(folder).filePath(QStringLiteral("recovery"))), m_file(file), m_label(label),
      m_program(program)
{
}

bool RestoreBench::run()
{
    progress(QStringLiteral("restore: keeping the text of %1 as a recovery copy").arg(m_label));
    {
        // The text as Open reads it, kept as a window's copy would be.
        const TextFileScan scan = TextFile::scan(m_file);
        PieceTree text;
        QString error;
        if (!scan.result.ok
            || !TextFile::stream(scan, [&text](const QString& piece) { text.appendOriginal(piece); }, &error)) {
            m_problems << QStringLiteral("the file could not be read: ") + error + scan.result.error;
            return false;
        }
        RecoveredDocument copy;
        copy.snapshot = TextSnapshot::of(text);
        RecoveryStore store(m_root, QDir(m_root).filePath(QStringLiteral("Unsaved")));
        if (!store.writeNow(store.newSlot(), copy, &error)) {
            m_problems << QStringLiteral("the copy could not be written: ") + error;
            return false;
        }
    }   // the store lets its folder go: the copy is one a dead editor left
    QList<double> open, restore, openPeak, restorePeak;
    for (int round = 0; round < 3; ++round) {
        progress(QStringLiteral("restore: round %1, open and restore %2 in fresh processes")
                     .arg(round + 1).arg(m_label));
        const auto opened = runChild(m_program, {QStringLiteral("--open-only"), m_file});
        const auto restored = runChild(m_program, {QStringLiteral("--restore-only"), m_root});
        if (!opened.contains("open_ms") || !restored.contains("restore_ms")
            || restored.value("chars") != opened.value("chars")) {
            m_problems << QStringLiteral("a child did not finish well, or restored another text");
            break;
        }
        open << opened.value("open_ms");
        restore << restored.value("restore_ms");
        openPeak << opened.value("hwm_kb") - opened.value("baseline_kb");
        restorePeak << restored.value("hwm_kb") - restored.value("baseline_kb");
        ++m_rounds;
    }
    QDir(m_root).removeRecursively();
    m_openMs = median(open);
    m_restoreMs = median(restore);
    m_openPeak = median(openPeak);
    m_restorePeak = median(restorePeak);
    return m_problems.isEmpty();
}

void RestoreBench::addRows(BenchTable& table) const
{
    table.section(QStringLiteral("Restore: a recovery copy of a file's text brought back at the "
                                 "start, against opening the file (fresh processes)"));
    const QString runs = m_rounds ? QString::number(m_rounds) : QString();
    const double time = m_restoreMs / m_openMs;
    table.add({QStringLiteral("restore ") + m_label, BenchTable::duration(m_restoreMs), runs,
               QStringLiteral("open ") + BenchTable::duration(m_openMs), BenchTable::times(time),
               QStringLiteral("≤ 2×"), BenchTable::verdict(time, 2)});
    const double memory = m_restorePeak / m_openPeak;
    table.add({QStringLiteral("  its peak memory"),
               QString::number(m_restorePeak / 1024.0, 'f', 0) + QStringLiteral(" MiB"), runs,
               QStringLiteral("open ") + QString::number(m_openPeak / 1024.0, 'f', 0)
                   + QStringLiteral(" MiB"),
               BenchTable::times(memory), QStringLiteral("≤ 1.3×"), BenchTable::verdict(memory, 1.3)});
}

int RestoreBench::restoreChild(const QString& root)
{
    BenchModal modal;
    mainwin* window = App::mainwin();
    window->show();
    settle();
    const qint64 baseline = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    RecoveryStore store(root, QDir(root).filePath(QStringLiteral("Unsaved")));
    const QList<mainwin*> windows = mainwin::restoreRecovered(store);
    settle();
    if (windows.isEmpty()) {
        std::fprintf(stderr, "vorlen_bench: no copy came back\n");
        return 1;
    }
    windows.first()->repaint();
    const double ms = msSince(timer);
    std::printf("restore_ms=%.3f baseline_kb=%lld hwm_kb=%lld chars=%lld\n", ms,
                static_cast<long long>(baseline), static_cast<long long>(statusKb("VmHWM")),
                static_cast<long long>(windows.first()->editarea()->TextLength()));
    std::fflush(stdout);
    // The copy stays for the next round: the store must not take it as this run's.
    std::_Exit(0);
}
