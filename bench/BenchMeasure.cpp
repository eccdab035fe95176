// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchMeasure.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace BenchMeasure {

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    values.removeIf([](double value) { return std::isnan(value); });
    if (values.isEmpty())
        return NaN;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    return -1;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitForPaint(const std::function<int()>& paints, int before, int limitMs,
                  const std::function<void()>& settle)
{
    QElapsedTimer waited;
    waited.start();
    settle();
    while (paints() == before && waited.elapsed() < limitMs) {
        runFor(1);
        settle();
    }
}

void progress(const QString& text)
{
    std::fprintf(stderr, "vorlen_bench: %s\n", qUtf8Printable(text));
}

void settle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    int quiet = 0;
    for (int round = 0; round < 100000 && quiet < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        quiet = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : quiet + 1;
    }
}

} // namespace BenchMeasure
