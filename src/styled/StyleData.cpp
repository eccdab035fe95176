// SPDX-License-Identifier: GPL-3.0-or-later
#include "styled/StyleData.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <cmath>

namespace {
const QString header = QStringLiteral("VSTYL 1");

QString colourText(const QColor& colour)
{
    if (!colour.isValid())
        return QStringLiteral("-");
    const QRgba64 c = colour.rgba64();
    QString out;
    for (quint16 part : {c.red(), c.green(), c.blue(), c.alpha()})
        out += QStringLiteral("%1").arg(part, 4, 16, QLatin1Char('0'));
    return out;
}

std::optional<QColor> colourFrom(const QString& text)
{
    if (text == QLatin1String("-"))
        return QColor();
    if (text.size() != 16)
        return std::nullopt;
    quint16 parts[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        parts[i] = quint16(text.mid(i * 4, 4).toUInt(&ok, 16));
        if (!ok)
            return std::nullopt;
    }
    return QColor::fromRgba64(parts[0], parts[1], parts[2], parts[3]);
}

QString styleLine(const StyleRun& run)
{
    QString flags;
    flags += run.Bold ? QLatin1Char('1') : QLatin1Char('0');
    flags += run.Italic ? QLatin1Char('1') : QLatin1Char('0');
    flags += run.Underline ? QLatin1Char('1') : QLatin1Char('0');
    return flags + QLatin1Char(' ') + QString::number(run.Size, 'g', QLocale::FloatingPointShortest)
        + QLatin1Char(' ') + colourText(run.TextColor) + QLatin1Char(' ')
        + QString::fromLatin1(QUrl::toPercentEncoding(run.Font));
}

std::optional<StyleRun> styleFrom(const QString& line)
{
    // The font comes last and may be empty, so split only the first three fields off.
    const int a = line.indexOf(QLatin1Char(' '));
    const int b = a < 0 ? -1 : line.indexOf(QLatin1Char(' '), a + 1);
    const int c = b < 0 ? -1 : line.indexOf(QLatin1Char(' '), b + 1);
    if (c < 0)
        return std::nullopt;
    const QString flags = line.left(a);
    if (flags.size() != 3)
        return std::nullopt;
    for (QChar f : flags)
        if (f != QLatin1Char('0') && f != QLatin1Char('1'))
            return std::nullopt;
    bool ok = false;
    StyleRun run;
    run.Bold = flags[0] == QLatin1Char('1');
    run.Italic = flags[1] == QLatin1Char('1');
    run.Underline = flags[2] == QLatin1Char('1');
    run.Size = line.mid(a + 1, b - a - 1).toDouble(&ok);
    if (!ok || !std::isfinite(run.Size)) // "nan" and "inf" read as numbers, but are no size
        return std::nullopt;
    const std::optional<QColor> colour = colourFrom(line.mid(b + 1, c - b - 1));
    if (!colour)
        return std::nullopt;
    run.TextColor = *colour;
    run.Font = QUrl::fromPercentEncoding(line.mid(c + 1).toLatin1());
    return run;
}
} // namespace

QString StyleData::encode(const StyledText& styled)
{
    QStringList styles;
    QHash<QString, int> index;
    QString runs;
    for (int i = 0; i < styled.StyleRunCount(); ++i) {
        const QString line = styleLine(styled.StyleRunStyle(i));
        auto it = index.constFind(line);
        if (it == index.constEnd()) {
            it = index.insert(line, int(styles.size()));
            styles.append(line);
        }
        if (i > 0)
            runs += QLatin1Char(' ');
        runs += QString::number(*it) + QLatin1Char(':')
            + QString::number(styled.StyleRunRange(i).Length());
    }
    QString out = header + QLatin1Char('\n');
    out += QStringLiteral("%1 %2 %3\n").arg(styles.size()).arg(styled.StyleRunCount())
               .arg(styled.Text().size());
    for (const QString& line : styles)
        out += line + QLatin1Char('\n');
    out += runs + QLatin1Char('\n');
    return out;
}

std::optional<StyledText> StyleData::decode(const QString& text, const QString& data)
{
    const QStringList lines = data.split(QLatin1Char('\n'));
    // header, counts, styles..., runs, and the empty piece after the last line ending
    if (lines.size() < 4 || lines[0] != header || !lines.last().isEmpty())
        return std::nullopt;
    const QStringList counts = lines[1].split(QLatin1Char(' '));
    if (counts.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int styleCount = counts[0].toInt(&ok1);
    const int runCount = counts[1].toInt(&ok2);
    const qsizetype length = counts[2].toLongLong(&ok3);
    if (!ok1 || !ok2 || !ok3 || styleCount < 0 || runCount < 0 || length != text.size()
        || lines.size() - 4 != styleCount)
        return std::nullopt;

    std::vector<StyleRun> styles;
    styles.reserve(size_t(styleCount));
    for (int i = 0; i < styleCount; ++i) {
        std::optional<StyleRun> style = styleFrom(lines[2 + i]);
        if (!style)
            return std::nullopt;
        styles.push_back(*style);
    }

    const QString& runLine = lines[2 + styleCount];
    const QStringList runs = runLine.isEmpty() ? QStringList() : runLine.split(QLatin1Char(' '));
    if (runs.size() != runCount)
        return std::nullopt;
    StyledText result;
    qsizetype at = 0;
    for (const QString& entry : runs) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        bool okStyle = false, okLength = false;
        const int style = entry.left(colon).toInt(&okStyle);
        const qsizetype count = entry.mid(colon + 1).toLongLong(&okLength);
        // Compared with what is left, so that no length can wrap the sum round.
        if (colon < 0 || !okStyle || !okLength || style < 0 || style >= styleCount || count < 0
            || count > text.size() - at)
            return std::nullopt;
        StyleRun run = styles[size_t(style)];
        run.Text = text.mid(at, count);
        result.AppendStyleRun(run);
        at += count;
    }
    if (at != text.size())
        return std::nullopt;
    return result;
}
