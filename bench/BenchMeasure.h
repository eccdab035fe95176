#pragma once
#include <QElapsedTimer>
#include <QList>

#include <limits>

// What every bench case measures with: times, medians and the process's memory.
namespace BenchMeasure {

// A figure that could not be taken.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double msSince(const QElapsedTimer& timer);
// The median of the figures that could be taken; NaN if none could.
double median(QList<double> values);
// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
qint64 statusKb(const char* field);

} // namespace BenchMeasure
