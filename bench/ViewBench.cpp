// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewBench.h"

#include "BenchMeasure.h"

#include "engine/TextDocument.h"
#include "engine/view/TextView.h"
#include "text/TextFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>

#include <algorithm>
#include <limits>
#include <memory>

using namespace BenchMeasure;

namespace {

void viewProgress(const QString& text)
{
    progress(QStringLiteral("view: ") + text);
}

// A view of path, streamed into its document as Open reads a file, shown and
// painted once; nullptr with *error on failure.
std::unique_ptr<TextView> shownView(const QString& path, QString* error)
{
    auto view = std::make_unique<TextView>();
    view->resize(800, 600);
    TextDocument* document = view->document();
    const TextFileScan scanned = TextFile::scan(path);
    if (!scanned.result.ok) {
        *error = scanned.result.error;
        return nullptr;
    }
    if (!TextFile::stream(scanned, [document](const QString& piece) { document->appendOriginal(piece); },
                          error))
        return nullptr;
    view->show();
    view->setFocus();
    // The window is exposed once its events have run; only then does a repaint paint.
    QApplication::processEvents();
    view->viewport()->repaint();
    return view;
}

void key(TextView* view, Qt::Key code, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(view, &press);
    view->viewport()->repaint();
}

} // namespace

ViewBench::ViewBench(const QString& bigPath, const QString& bigLabel, const QString& singlePath,
                     const QString& singleLabel, const QString& smallPath)
    : m_bigPath(bigPath), m_bigLabel(bigLabel), m_singlePath(singlePath), m_singleLabel(singleLabel),
      m_smallPath(smallPath)
{
}

void ViewBench::fail(const QString& what)
{
    viewProgress(QStringLiteral("PROBLEM: ") + what);
    m_problems << what;
}

bool ViewBench::run()
{
    showing();
    typing();
    return m_problems.isEmpty();
}

void ViewBench::showing()
{
    QList<double> reads, shows;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        qint64 expected = 0;
        {
            QFile in(m_bigPath);
            if (!in.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("cannot read %1").arg(m_bigPath));
                return;
            }
            expected = QString::fromUtf8(in.readAll()).size();
            reads << msSince(timer);
        }
        QString error;
        timer.restart();
        const std::unique_ptr<TextView> view = shownView(m_bigPath, &error);
        shows << msSince(timer);
        if (!view || view->document()->length() != expected) {
            fail(QStringLiteral("showing %1: %2").arg(m_bigLabel, error));
            return;
        }
        viewProgress(QStringLiteral("round %1: read+decode %2, stream+show %3 (%4 layouts)")
                     .arg(round + 1)
                     .arg(BenchTable::duration(reads.last()), BenchTable::duration(shows.last()))
                     .arg(view->layoutsBuilt()));
    }
    m_readDecode = {median(reads), int(reads.size())};
    m_show = {median(shows), int(shows.size())};
}

void ViewBench::typing()
{
    QString error;
    const std::unique_ptr<TextView> small = shownView(m_smallPath, &error);
    const std::unique_ptr<TextView> big = small ? shownView(m_bigPath, &error) : nullptr;
    const std::unique_ptr<TextView> single = big ? shownView(m_singlePath, &error) : nullptr;
    if (!single) {
        fail(QStringLiteral("opening the views to type in: %1").arg(error));
        return;
    }
    constexpr int Batch = 100;
    // One sample: a batch of a character and a Backspace at offset, per key.
    auto perKey = [](TextView* view, qint64 offset) {
        const qint64 length = view->document()->length();
        view->setCaretPosition(offset);
        view->ensureCaretVisible();
        view->viewport()->repaint();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Batch; ++i) {
            key(view, Qt::Key_X, QStringLiteral("x"));
            key(view, Qt::Key_Backspace, QString());
        }
        const double ms = msSince(timer) / (2 * Batch);
        return view->document()->length() == length ? ms : NaN;
    };
    QList<double> smallKeys, bigEnd, bigMiddle, singleEnd, singleMiddle;
    for (int round = 0; round < 5; ++round) {
        const qint64 smallLength = small->document()->length();
        smallKeys << perKey(small.get(), smallLength / 2);
        smallKeys << perKey(small.get(), smallLength);
        bigEnd << perKey(big.get(), big->document()->length());
        bigMiddle << perKey(big.get(), big->document()->length() / 2);
        singleEnd << perKey(single.get(), single->document()->length());
        const qint64 before = single->unitsLaidOut();
        singleMiddle << perKey(single.get(), single->document()->length() / 2);
        m_unitsPerKeySingle = (single->unitsLaidOut() - before) / (2 * Batch);
    }
    for (const QList<double>* figures : {&smallKeys, &bigEnd, &bigMiddle, &singleEnd, &singleMiddle}) {
        if (std::any_of(figures->begin(), figures->end(), [](double ms) { return ms != ms; }))
            fail(QStringLiteral("a keystroke and its Backspace did not bring a text back to its length"));
    }
    m_keySmall = {median(smallKeys), int(smallKeys.size())};
    m_keyBigEnd = {median(bigEnd), int(bigEnd.size())};
    m_keyBigMiddle = {median(bigMiddle), int(bigMiddle.size())};
    m_keySingleEnd = {median(singleEnd), int(singleEnd.size())};
    m_keySingleMiddle = {median(singleMiddle), int(singleMiddle.size())};
    viewProgress(QStringLiteral("key 10 KB %1, %2 end %3 middle %4, %5 end %6 middle %7")
                 .arg(BenchTable::duration(m_keySmall.ms), m_bigLabel, BenchTable::duration(m_keyBigEnd.ms),
                      BenchTable::duration(m_keyBigMiddle.ms), m_singleLabel,
                      BenchTable::duration(m_keySingleEnd.ms), BenchTable::duration(m_keySingleMiddle.ms)));
}

void ViewBench::addRows(BenchTable& table) const
{
    table.section(QStringLiteral("Text engine view alone (a bare TextView offscreen, without the field on top)"));
    auto runs = [](const Figure& f) { return f.runs ? QString::number(f.runs) : QString(); };
    table.add({QStringLiteral("stream %1 into a document, show and paint").arg(m_bigLabel),
               BenchTable::duration(m_show.ms), runs(m_show),
               QStringLiteral("read+decode ") + BenchTable::duration(m_readDecode.ms),
               BenchTable::times(m_show.ms / m_readDecode.ms), QStringLiteral("≤ 5× (whole Open)"),
               BenchTable::verdict(m_show.ms / m_readDecode.ms, 5)});
    const QString reference = QStringLiteral("10 KB ") + BenchTable::duration(m_keySmall.ms);
    const struct {
        QString what;
        Figure figure;
    } keys[] = {
        {QStringLiteral("keystroke at the end of %1").arg(m_bigLabel), m_keyBigEnd},
        {QStringLiteral("keystroke in the middle of %1").arg(m_bigLabel), m_keyBigMiddle},
        {QStringLiteral("keystroke at the end of %1").arg(m_singleLabel), m_keySingleEnd},
        {QStringLiteral("keystroke in the middle of %1").arg(m_singleLabel), m_keySingleMiddle},
    };
    for (const auto& entry : keys) {
        const double ratio = entry.figure.ms / m_keySmall.ms;
        table.add({entry.what, BenchTable::duration(entry.figure.ms), runs(entry.figure), reference,
                   BenchTable::times(ratio), QStringLiteral("≤ 2×"), BenchTable::verdict(ratio, 2)});
    }
    table.note(QStringLiteral("View keystrokes: each run is the mean of 100 characters typed and 100 "
                              "Backspaces, each followed by its repaint; in the middle of %1 the view "
                              "laid out %2 units per key.")
                   .arg(m_singleLabel)
                   .arg(m_unitsPerKeySingle));
}
