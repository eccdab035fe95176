// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>
#include <limits>

// What every bench case measures with: times, medians and the process's memory.
namespace BenchMeasure {

// A figure that could not be taken.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double msSince(const QElapsedTimer& timer);
// A line on stderr saying what the bench is doing.
void progress(const QString& text);
// Lets the event loop do all it has to do now (posted events, due timers, the
// coalesced menu refresh, pending paints) and returns when it would wait.
void settle();
// The median of the figures that could be taken; NaN if none could.
double median(QList<double> values);
// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
qint64 statusKb(const char* field);

// A frame at 60 a second, rounded up. The editor's windows paint at most once a
// frame, so an event closer than that to the last paint is painted when the frame
// is over: a case that times an event to its paint comes a frame after the last.
constexpr int FrameMs = 17;
// Runs the event loop for ms, due timers included.
void runFor(int ms);
// Runs the event loop until paints() moves past before, or limitMs passed.
void waitForPaint(const std::function<int()>& paints, int before, int limitMs,
                  const std::function<void()>& settle);

} // namespace BenchMeasure
