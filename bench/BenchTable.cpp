// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchTable.h"

#include <QStringList>

#include <cmath>

void BenchTable::section(const QString& title)
{
    Line line;
    line.isSection = true;
    line.title = title;
    m_lines.append(line);
}

void BenchTable::add(const Row& row)
{
    Line line;
    line.row = row;
    m_lines.append(line);
}

void BenchTable::note(const QString& text)
{
    m_notes.append(text);
}

QString BenchTable::render() const
{
    const QStringList headings = {QStringLiteral("what"),  QStringLiteral("median"),
                                  QStringLiteral("runs"),  QStringLiteral("plain limit / reference"),
                                  QStringLiteral("ratio"), QStringLiteral("target"),
                                  QString()};
    auto cells = [](const Row& row) {
        return QStringList{row.what, row.value, row.runs, row.reference,
                           row.ratio, row.target, row.verdict};
    };
    QList<qsizetype> widths;
    for (const QString& heading : headings)
        widths.append(heading.size());
    for (const Line& line : m_lines) {
        if (line.isSection)
            continue;
        const QStringList values = cells(line.row);
        for (int i = 0; i < values.size(); ++i)
            widths[i] = qMax(widths[i], values[i].size());
    }
    auto format = [&widths](const QStringList& values) {
        QString text;
        for (int i = 0; i < values.size(); ++i) {
            // Figures read best right-aligned, words left-aligned.
            const bool figure = i == 1 || i == 2 || i == 4;
            text += figure ? values[i].rightJustified(widths[i]) : values[i].leftJustified(widths[i]);
            if (i + 1 < values.size())
                text += QStringLiteral("  ");
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text + QLatin1Char('\n');
    };
    QString out = format(headings);
    qsizetype total = 0;
    for (qsizetype width : widths)
        total += width + 2;
    out += QString(total - 2, QLatin1Char('-')) + QLatin1Char('\n');
    for (const Line& line : m_lines)
        out += line.isSection ? QStringLiteral("[%1]\n").arg(line.title) : format(cells(line.row));
    if (!m_notes.isEmpty()) {
        out += QLatin1Char('\n');
        for (const QString& note : m_notes)
            out += QStringLiteral("* ") + note + QLatin1Char('\n');
    }
    return out;
}

QString BenchTable::duration(double milliseconds)
{
    if (std::isnan(milliseconds))
        return QStringLiteral("-");
    if (milliseconds < 1.0)
        return QString::number(milliseconds * 1000.0, 'f', 1) + QStringLiteral(" µs");
    if (milliseconds < 1000.0)
        return QString::number(milliseconds, 'f', milliseconds < 100 ? 2 : 1)
               + QStringLiteral(" ms");
    return QString::number(milliseconds / 1000.0, 'f', 2) + QStringLiteral(" s");
}

QString BenchTable::times(double ratio)
{
    if (std::isnan(ratio) || std::isinf(ratio))
        return QStringLiteral("-");
    return QString::number(ratio, 'f', ratio < 10 ? 2 : 1) + QStringLiteral("×");
}

QString BenchTable::verdict(double ratio, double limit)
{
    if (std::isnan(ratio) || std::isinf(ratio))
        return QString();
    return ratio <= limit ? QStringLiteral("met") : QStringLiteral("MISSED");
}
