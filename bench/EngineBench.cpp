// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineBench.h"

#include "BenchMeasure.h"

#include "engine/PieceTree.h"
#include "text/TextFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

using namespace BenchMeasure;

namespace {

void engineProgress(const QString& text)
{
    progress(QStringLiteral("engine: ") + text);
}

// The file streamed into a new tree the way Open reads it; nullptr (with *error)
// on failure. scanned, when given, is used instead of a first pass of its own.
std::unique_ptr<PieceTree> streamed(const QString& path, const TextFileScan* scanned, QString* error)
{
    TextFileScan own;
    if (!scanned) {
        own = TextFile::scan(path);
        scanned = &own;
    }
    // As Open builds it: the plain start's blocks kept as read, the rest decoded.
    class Builder : public TextLoadSink
    {
    public:
        PieceTree& tree;
        explicit Builder(PieceTree& into) : tree(into) {}
        bool takeLatin1(const QByteArray& block) override
        {
            tree.appendOriginalLatin1(block);
            return true;
        }
        bool take(const QString& piece) override
        {
            tree.appendOriginal(piece);
            return true;
        }
    };
    auto tree = std::make_unique<PieceTree>();
    Builder builder(*tree);
    if (!TextFile::stream(*scanned, builder, error))
        return nullptr;
    return tree;
}

// Offsets spread over a quarter of a text of length around its middle, the same
// pattern at every size, so that edits land in different pieces.
qint64 spreadOffset(qint64 length, int i)
{
    const qint64 spread = std::max<qint64>(1, length / 4);
    return length / 2 - spread / 2 + (qint64(i) * 7919) % spread;
}

QString pieceCountNote(qint64 pieces)
{
    return QStringLiteral("the big tree held %1 pieces after the edits").arg(pieces);
}

} // namespace

EngineBench::EngineBench(const QString& bigPath, qint64 bigBytes, const QString& bigLabel,
                         const QString& smallPath, const QString& program)
    : m_bigPath(bigPath), m_bigBytes(bigBytes), m_bigLabel(bigLabel), m_smallPath(smallPath),
      m_program(program)
{
}

void EngineBench::fail(const QString& what)
{
    engineProgress(QStringLiteral("PROBLEM: ") + what);
    m_problems << what;
}

bool EngineBench::run()
{
    building();
    editing();
    reading();
    memory();
    return m_problems.isEmpty();
}

void EngineBench::building()
{
    const TextFileScan scanned = TextFile::scan(m_bigPath);
    if (!scanned.result.ok) {
        fail(QStringLiteral("scan of %1: %2").arg(m_bigLabel, scanned.result.error));
        return;
    }
    QList<double> reads, builds, scanBuilds;
    for (int round = 0; round < 3; ++round) {
        {
            QElapsedTimer timer;
            timer.start();
            QFile in(m_bigPath);
            if (!in.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("cannot read %1").arg(m_bigPath));
                return;
            }
            const QString text = QString::fromUtf8(in.readAll());
            reads << msSince(timer);
            if (text.size() != scanned.textLength)
                fail(QStringLiteral("read+decode gave %1 characters").arg(text.size()));
        }
        QString error;
        {
            QElapsedTimer timer;
            timer.start();
            const std::unique_ptr<PieceTree> tree = streamed(m_bigPath, &scanned, &error);
            builds << msSince(timer);
            if (!tree || tree->length() != scanned.textLength) {
                fail(QStringLiteral("building from %1: %2").arg(m_bigLabel, error));
                return;
            }
        }
        {
            QElapsedTimer timer;
            timer.start();
            const std::unique_ptr<PieceTree> tree = streamed(m_bigPath, nullptr, &error);
            scanBuilds << msSince(timer);
            if (!tree || tree->length() != scanned.textLength) {
                fail(QStringLiteral("scanning and building from %1: %2").arg(m_bigLabel, error));
                return;
            }
        }
        engineProgress(QStringLiteral("round %1: read+decode %2, build %3, scan+build %4")
                     .arg(round + 1)
                     .arg(BenchTable::duration(reads.last()), BenchTable::duration(builds.last()),
                          BenchTable::duration(scanBuilds.last())));
    }
    m_readDecode = {median(reads), int(reads.size())};
    m_build = {median(builds), int(builds.size())};
    m_scanBuild = {median(scanBuilds), int(scanBuilds.size())};
}

void EngineBench::editing()
{
    QString error;
    std::unique_ptr<PieceTree> big = streamed(m_bigPath, nullptr, &error);
    std::unique_ptr<PieceTree> small = streamed(m_smallPath, nullptr, &error);
    if (!big || !small) {
        fail(QStringLiteral("building the trees to edit: %1").arg(error));
        return;
    }
    const qint64 bigLength = big->length();
    const qint64 smallLength = small->length();
    constexpr int Batch = 2000;

    // Each sample is the mean of a batch; batches alternate between the trees.
    auto perOp = [](const std::function<void(int)>& op) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Batch; ++i)
            op(i);
        return msSince(timer) / Batch;
    };
    QList<double> insertBig, insertSmall, removeBig, removeSmall, linesBig, linesSmall;
    qint64 sink = 0;   // keeps the queries from being optimised away
    for (int round = 0; round < 5; ++round) {
        for (PieceTree* tree : {small.get(), big.get()}) {
            const bool isBig = tree == big.get();
            const qint64 length = tree->length();
            const double insert = perOp([&](int i) { tree->insert(spreadOffset(length, i), u"x"); });
            const double remove = perOp([&](int i) { tree->remove(spreadOffset(length, i), 1); });
            const qint64 lines = tree->lineCount();
            const double query = perOp([&](int i) {
                sink += tree->lineAt(spreadOffset(length, i));
                sink += tree->lineStart((qint64(i) * 7919) % lines);
            });
            (isBig ? insertBig : insertSmall) << insert;
            (isBig ? removeBig : removeSmall) << remove;
            (isBig ? linesBig : linesSmall) << query;
        }
    }
    if (big->length() != bigLength || small->length() != smallLength)
        fail(QStringLiteral("the edits did not bring the trees back to their lengths"));
    QString problem;
    if (!big->checkConsistency(&problem))
        fail(QStringLiteral("the big tree after the edits: ") + problem);
    m_pieces = big->pieceCount();
    m_insert = {{median(insertBig), int(insertBig.size())}, {median(insertSmall), int(insertSmall.size())}};
    m_remove = {{median(removeBig), int(removeBig.size())}, {median(removeSmall), int(removeSmall.size())}};
    m_lines = {{median(linesBig), int(linesBig.size())}, {median(linesSmall), int(linesSmall.size())}};
    engineProgress(QStringLiteral("insert %1 / %2, remove %3 / %4, line queries %5 / %6 (checksum %7)")
                 .arg(BenchTable::duration(m_insert.big.ms), BenchTable::duration(m_insert.small.ms),
                      BenchTable::duration(m_remove.big.ms), BenchTable::duration(m_remove.small.ms),
                      BenchTable::duration(m_lines.big.ms), BenchTable::duration(m_lines.small.ms))
                 .arg(sink));
}

void EngineBench::reading()
{
    QString error;
    const std::unique_ptr<PieceTree> tree = streamed(m_bigPath, nullptr, &error);
    if (!tree) {
        fail(QStringLiteral("building the tree to read: %1").arg(error));
        return;
    }
    const QString text = tree->text();
    const qint64 expected = tree->lineCount() - 1;
    QList<double> treeReads, stringReads;
    for (int round = 0; round < 5; ++round) {
        qint64 feeds = 0;
        QElapsedTimer timer;
        timer.start();
        tree->forEachChunk(0, tree->length(), [&feeds](QStringView piece) {
            feeds += piece.count(u'\n');
            return true;
        });
        treeReads << msSince(timer);
        if (feeds != expected)
            fail(QStringLiteral("reading the tree counted %1 line feeds, not %2").arg(feeds).arg(expected));
        timer.restart();
        feeds = QStringView(text).count(u'\n');
        stringReads << msSince(timer);
        if (feeds != expected)
            fail(QStringLiteral("the plain count gave %1 line feeds, not %2").arg(feeds).arg(expected));
    }
    m_treeRead = {median(treeReads), int(treeReads.size())};
    m_stringRead = {median(stringReads), int(stringReads.size())};
}

void EngineBench::memory()
{
    engineProgress(QStringLiteral("memory: building %1 in a fresh process").arg(m_bigLabel));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(m_program, {QStringLiteral("--engine-only"), m_bigPath});
    if (!child.waitForFinished(15 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        fail(QStringLiteral("memory: the child did not finish well"));
        return;
    }
    for (const QByteArray& pair : child.readAllStandardOutput().simplified().split(' ')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = pair.left(equals);
        const qint64 value = pair.mid(equals + 1).toLongLong();
        if (name == "baseline_kb")
            m_baselineKb = value;
        else if (name == "rss_kb")
            m_rssKb = value;
        else if (name == "hwm_kb")
            m_hwmKb = value;
        else if (name == "tree_bytes")
            m_treeBytes = value;
    }
    m_memoryOk = m_hwmKb > 0 && m_baselineKb > 0 && m_treeBytes > 0;
    if (!m_memoryOk)
        fail(QStringLiteral("memory: the child printed no figures"));
}

int EngineBench::buildOnly(const QString& path)
{
    const qint64 baseline = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    QString error;
    const std::unique_ptr<PieceTree> tree = streamed(path, nullptr, &error);
    const double ms = msSince(timer);
    if (!tree) {
        std::fprintf(stderr, "vorlen_bench: %s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("build_ms=%.3f baseline_kb=%lld rss_kb=%lld hwm_kb=%lld tree_bytes=%lld chars=%lld\n",
                ms, static_cast<long long>(baseline), static_cast<long long>(statusKb("VmRSS")),
                static_cast<long long>(statusKb("VmHWM")),
                static_cast<long long>(tree->memoryUsage()), static_cast<long long>(tree->length()));
    std::fflush(stdout);
    return 0;
}

void EngineBench::addRows(BenchTable& table) const
{
    table.section(QStringLiteral("Text engine storage alone (a bare PieceTree), %1 streamed as "
                                 "Open reads it").arg(m_bigLabel));
    auto runs = [](const Figure& f) { return f.runs ? QString::number(f.runs) : QString(); };
    const QString readRef = QStringLiteral("read+decode ") + BenchTable::duration(m_readDecode.ms);
    table.add({QStringLiteral("build %1 (TextFile::stream into the tree)").arg(m_bigLabel),
               BenchTable::duration(m_build.ms), runs(m_build), readRef,
               BenchTable::times(m_build.ms / m_readDecode.ms), {}, {}});
    table.add({QStringLiteral("scan + build %1 (both passes of Open)").arg(m_bigLabel),
               BenchTable::duration(m_scanBuild.ms), runs(m_scanBuild), readRef,
               BenchTable::times(m_scanBuild.ms / m_readDecode.ms),
               QStringLiteral("≤ 5× (whole Open)"),
               BenchTable::verdict(m_scanBuild.ms / m_readDecode.ms, 5)});
    if (m_memoryOk) {
        const double peak = double(m_hwmKb - m_baselineKb) * 1024.0 / double(m_bigBytes);
        const double held = double(m_rssKb - m_baselineKb) * 1024.0 / double(m_bigBytes);
        table.add({QStringLiteral("peak memory building %1").arg(m_bigLabel),
                   BenchTable::times(peak) + QStringLiteral(" file"), QStringLiteral("1"),
                   QStringLiteral("held %1, the tree's own count %2")
                       .arg(BenchTable::times(held),
                            BenchTable::times(double(m_treeBytes) / double(m_bigBytes))),
                   {}, QStringLiteral("≤ 1.5× (whole Open)"), BenchTable::verdict(peak, 1.5)});
    }
    // The keystroke target (≤ 2× at 10 KB) is the edits'; a query has none of its
    // own: a 10 KB tree fits in the cache, 100 MB of line offsets does not.
    const struct {
        QString what;
        Pair pair;
        bool keystroke;
    } edits[] = {
        {QStringLiteral("insert one character in the middle"), m_insert, true},
        {QStringLiteral("remove one character in the middle"), m_remove, true},
        {QStringLiteral("line of an offset + start of a line"), m_lines, false},
    };
    for (const auto& edit : edits) {
        const double ratio = edit.pair.big.ms / edit.pair.small.ms;
        table.add({edit.what + QStringLiteral(", ") + m_bigLabel,
                   BenchTable::duration(edit.pair.big.ms), runs(edit.pair.big),
                   QStringLiteral("10 KB ") + BenchTable::duration(edit.pair.small.ms),
                   BenchTable::times(ratio), edit.keystroke ? QStringLiteral("≤ 2×") : QString(),
                   edit.keystroke ? BenchTable::verdict(ratio, 2) : QString()});
    }
    table.note(QStringLiteral("Engine edits: each run is the mean of 2,000 operations at offsets "
                              "spread over the middle quarter of the text; ")
               + pieceCountNote(m_pieces) + QStringLiteral("."));
    table.add({QStringLiteral("read %1 piece by piece (forEachChunk), counting line feeds")
                   .arg(m_bigLabel),
               BenchTable::duration(m_treeRead.ms), runs(m_treeRead),
               QStringLiteral("one QString ") + BenchTable::duration(m_stringRead.ms),
               BenchTable::times(m_treeRead.ms / m_stringRead.ms), {}, {}});
}
