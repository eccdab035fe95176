// SPDX-License-Identifier: GPL-3.0-or-later
#include "GigabyteBench.h"

#include "BenchInputs.h"
#include "BenchMeasure.h"
#include "BenchModal.h"
#include "app/App.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest/QTest>

#include <cmath>
#include <cstdio>

using namespace BenchMeasure;

namespace {

// Notes the first paint of the text area that shows the text under a title
// naming the file.
class FirstScreen : public QObject
{
public:
    FirstScreen(mainwin* window, const QString& name, const QElapsedTimer& timer)
        : m_window(window), m_name(name), m_timer(timer) {}
    double ms = NaN;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && std::isnan(ms)
            && m_window->windowTitle().contains(m_name) && m_window->editarea()->TextLength() > 0)
            ms = msSince(m_timer);
        return QObject::eventFilter(watched, event);
    }

private:
    mainwin* m_window;
    QString m_name;
    const QElapsedTimer& m_timer;
};

} // namespace

GigabyteBench::GigabyteBench(const QString& folder, const QString& program, int megabytes)
    : m_path(QDir(folder).filePath(QStringLiteral("lines-%1MB.txt").arg(megabytes))),
      m_program(program),
      m_megabytes(megabytes)
{
}

bool GigabyteBench::writeFile(QString* error) const
{
    // The bench's 10 MB of lines, again and again: the same bytes in every run.
    BenchInputs::File ten;
    ten.bytes = 10'000'000 / (BenchInputs::LineWidth + 1) * (BenchInputs::LineWidth + 1);
    const QByteArray block = BenchInputs::contents(ten);
    QFile out(m_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = out.errorString();
        return false;
    }
    for (int i = 0; i < m_megabytes / 10; ++i) {
        if (out.write(block) != block.size()) {
            *error = out.errorString();
            return false;
        }
    }
    out.close();
    // Written long ago as far as Open can tell: a file written a moment before is
    // read once more for a digest, which no file a person opens pays.
    if (!out.open(QIODevice::ReadWrite)
        || !out.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                            QFileDevice::FileModificationTime)) {
        *error = QStringLiteral("cannot set its time: %1").arg(out.errorString());
        return false;
    }
    return true;
}

bool GigabyteBench::run()
{
    progress(QStringLiteral("gigabyte: writing %1").arg(m_path));
    QString error;
    if (!writeFile(&error)) {
        m_problems << QStringLiteral("cannot write %1: %2").arg(m_path, error);
        QFile::remove(m_path);
        return false;
    }
    m_bytes = QFileInfo(m_path).size();

    auto wc = [this]() {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QStringLiteral("wc"), {QStringLiteral("-l"), m_path});
        if (!child.waitForFinished(10 * 60 * 1000) || child.exitCode() != 0)
            return NaN;
        const double ms = msSince(timer);
        return child.readAllStandardOutput().trimmed().startsWith(
                   QByteArray::number(m_bytes / (BenchInputs::LineWidth + 1)))
                   ? ms
                   : NaN;
    };
    QList<double> wcs, screens, opens, peaks;
    wc();   // the page cache warm for both
    constexpr int Rounds = 3;
    for (int round = 0; round < Rounds; ++round) {
        const double wcMs = wc();
        if (std::isnan(wcMs)) {
            m_problems << QStringLiteral("wc -l failed on %1").arg(m_path);
            break;
        }
        wcs << wcMs;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(m_program, {QStringLiteral("--open-big"), m_path});
        if (!child.waitForFinished(15 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            child.kill();
            child.waitForFinished();
            m_problems << QStringLiteral("the child opening %1 did not finish well").arg(m_path);
            break;
        }
        QMap<QByteArray, double> values;
        for (const QByteArray& pair : child.readAllStandardOutput().simplified().split(' ')) {
            const qsizetype equals = pair.indexOf('=');
            values.insert(pair.left(equals), pair.mid(equals + 1).toDouble());
        }
        if (qint64(values.value("chars")) != m_bytes) {
            m_problems << QStringLiteral("the child's text has %1 characters, not %2")
                              .arg(qint64(values.value("chars"))).arg(m_bytes);
            break;
        }
        screens << values.value("screen_ms", NaN);
        opens << values.value("open_ms", NaN);
        peaks << (values.value("hwm_kb") - values.value("baseline_kb")) * 1024.0 / double(m_bytes);
        progress(QStringLiteral("gigabyte: round %1: wc -l %2, first screen %3, open %4, peak %5")
                     .arg(round + 1)
                     .arg(BenchTable::duration(wcMs), BenchTable::duration(screens.last()),
                          BenchTable::duration(opens.last()), BenchTable::times(peaks.last())));
    }
    QFile::remove(m_path);
    m_rounds = int(opens.size());
    m_wcMs = median(wcs);
    m_screenMs = median(screens);
    m_openMs = median(opens);
    m_peak = median(peaks);
    return m_problems.isEmpty();
}

void GigabyteBench::addRows(BenchTable& table) const
{
    table.section(QStringLiteral("Open %1 MB of lines in a fresh process (medians of %2 rounds, "
                                 "each beside `wc -l` on the same file)")
                      .arg(m_megabytes).arg(m_rounds));
    const QString runs = QString::number(m_rounds);
    const QString reference = QStringLiteral("wc -l ") + BenchTable::duration(m_wcMs);
    table.add({QStringLiteral("first screen, title naming the file"),
               BenchTable::duration(m_screenMs), runs, reference,
               BenchTable::times(m_screenMs / m_wcMs), QStringLiteral("≤ 2.5×"),
               BenchTable::verdict(m_screenMs / m_wcMs, 2.5)});
    table.add({QStringLiteral("fully open (editable, line count known)"),
               BenchTable::duration(m_openMs), runs, reference,
               BenchTable::times(m_openMs / m_wcMs), QStringLiteral("≤ 4×"),
               BenchTable::verdict(m_openMs / m_wcMs, 4)});
    table.add({QStringLiteral("peak memory over the empty editor"),
               BenchTable::times(m_peak) + QStringLiteral(" file"), runs,
               QStringLiteral("the file %1 MB").arg(m_bytes / 1'000'000), {},
               QStringLiteral("≤ 1.1×"), BenchTable::verdict(m_peak, 1.1)});
}

int GigabyteBench::openChild(const QString& path)
{
    BenchModal modal;
    mainwin* window = App::mainwin();
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowExposed(window, 5000))
        std::fprintf(stderr, "vorlen_bench: the window was not shown within 5 s\n");
    window->editarea()->setFocus();
    settle();
    const qint64 baseline = statusKb("VmRSS");
    MenuBar1::instance().refresh();
    QAction* open = MenuBar1::instance().item(QStringLiteral("FileOpen"));
    if (!open || !open->isEnabled()) {
        std::fprintf(stderr, "vorlen_bench: File > Open is disabled\n");
        return 1;
    }
    modal.openAnswers.enqueue(path);
    QElapsedTimer timer;
    FirstScreen screen(window, QFileInfo(path).fileName(), timer);
    window->editarea()->viewport()->installEventFilter(&screen);
    timer.start();
    open->trigger();
    StyledEditField* area = window->editarea();
    const bool editable = !area->isReadOnly() && area->acceptsEdits();
    const qint64 lines = area->LineCount();
    const double openMs = msSince(timer);
    settle();
    if (std::isnan(screen.ms))
        window->repaint();   // a paint the platform did not ask for yet
    std::printf("screen_ms=%.3f open_ms=%.3f baseline_kb=%lld hwm_kb=%lld chars=%lld lines=%lld\n",
                screen.ms, editable ? openMs : NaN, static_cast<long long>(baseline),
                static_cast<long long>(statusKb("VmHWM")),
                static_cast<long long>(area->TextLength()), static_cast<long long>(lines));
    std::fflush(stdout);
    return 0;
}
