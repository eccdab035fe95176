// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>

// The one table the bench prints: rows of figures grouped under section titles,
// each row with its reference (the plain limit), the ratio to it and the target
// when there is one, and notes below. Rows are added as measurements finish and
// the whole table is rendered at the end, columns aligned. It only grows: rows
// and notes are never taken back.
class BenchTable {
public:
    struct Row {
        QString what;
        QString value;      // the median, formatted
        QString runs;       // how many runs the median is of
        QString reference;  // what the value is compared with, formatted
        QString ratio;
        QString target;
        QString verdict;    // "met", "MISSED", or empty
    };

    void section(const QString& title);
    void add(const Row& row);
    void note(const QString& text);
    QString render() const;

    // Formatting shared by the rows.
    static QString duration(double milliseconds);   // "45.2 µs", "12.3 ms", "1.52 s"
    static QString times(double ratio);             // "3.4×"
    // "met" when ratio <= limit, "MISSED" otherwise, nothing when ratio is not a number.
    static QString verdict(double ratio, double limit);

private:
    struct Line {
        bool isSection = false;
        QString title;
        Row row;
    };
    QList<Line> m_lines;
    QStringList m_notes;
};
