// SPDX-License-Identifier: GPL-3.0-or-later
// A long paragraph laid out in segments: its wrap points against QTextLayout laid
// out whole, where its cuts fall, and that an edit lays out only what it touches.
//
// VORLEN_ENGINE_SEED runs one seed of the random edits by hand; a failure names
// the seed and step that reproduce it.
#include "engine/SegmentedLine.h"

#include <QFontDatabase>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <random>

namespace {

QList<qint64> wholeLineStarts(const QString& text, const QFont& font, const QTextOption& option,
                              qreal width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<qint64> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    return starts;
}

// Words of 1 to 12 letters drawn from letters, separated by spaces, sometimes
// with punctuation, to length units.
QString words(QRandomGenerator& random, qsizetype length, const QString& letters)
{
    QString text;
    while (text.size() < length) {
        const int size = 1 + int(random.bounded(12));
        for (int i = 0; i < size; ++i)
            text += letters.at(random.bounded(int(letters.size())));
        const int after = int(random.bounded(20));
        text += after == 0 ? QStringLiteral(", ") : after == 1 ? QStringLiteral("  ") : QStringLiteral(" ");
    }
    return text.left(length);
}

// The lines of text laid out whole between the given forced breaks.
QList<qint64> piecewiseLineStarts(const QString& text, const QList<qint64>& breaks, const QFont& font,
                                  const QTextOption& option, qreal width)
{
    QList<qint64> starts;
    qint64 from = 0;
    for (qsizetype i = 0; i <= breaks.size(); ++i) {
        const qint64 to = i < breaks.size() ? breaks[i] : text.size();
        for (const qint64 start : wholeLineStarts(text.mid(from, to - from), font, option, width))
            starts.append(from + start);
        from = to;
    }
    return starts;
}

QString describe(const QList<qint64>& got, const QList<qint64>& expected)
{
    qsizetype i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    return QStringLiteral("%1 lines, whole layout %2; first difference at line %3: %4 against %5")
        .arg(got.size()).arg(expected.size()).arg(i)
        .arg(i < got.size() ? QString::number(got[i]) : QStringLiteral("none"),
             i < expected.size() ? QString::number(expected[i]) : QStringLiteral("none"));
}

quint32 seed()
{
    bool given = false;
    const quint32 value = quint32(qEnvironmentVariableIntValue("VORLEN_ENGINE_SEED", &given));
    return given ? value : 1;
}

} // namespace

class SegmentedLineTest : public QObject {
    Q_OBJECT
private slots:
    void wrapPointsMatchWholeLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("wrap");        // QTextOption::WrapMode
        QTest::addColumn<int>("direction");   // Qt::LayoutDirection
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("cutsAfterSpaces");

        QRandomGenerator random(seed());
        const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        const QString plain = words(random, 20000, latin);
        // Accents as combining marks, some right after a space, where no cut may fall.
        QString combining = words(random, 20000, latin + QStringLiteral("\u00e9"));
        for (qsizetype at = 0; (at = combining.indexOf(u'q', at)) >= 0;)
            combining[at] = QChar(0x0301);
        for (qsizetype at = 0; (at = combining.indexOf(QStringLiteral("  "), at)) >= 0; at += 2)
            combining[at + 1] = QChar(0x0308);
        // Characters outside the basic plane and joined emoji sequences.
        QString emoji = words(random, 20000, latin);
        for (qsizetype at = 0; (at = emoji.indexOf(u'z', at)) >= 0;)
            emoji.replace(at, 1, QStringLiteral("\U0001F469\u200D\U0001F4BB"));
        const QString hebrew = words(random, 20000, QStringLiteral("\u05d0\u05d1\u05d2\u05d3\u05d4\u05d5"));
        // A run of 9,000 characters without a space between words.
        const QString run = plain.left(6000) + QString(9000, u'x').replace(u'x', QStringLiteral("Ab9+")).left(9000)
                            + plain.mid(6000, 6000);

        const int word = QTextOption::WordWrap;
        const int anywhere = QTextOption::WrapAtWordBoundaryOrAnywhere;
        for (const qreal width : {150.0, 500.0, 1200.0}) {
            QTest::addRow("words, %g px", width) << plain << word << int(Qt::LeftToRight) << width << true;
            QTest::addRow("combining marks, %g px", width) << combining << word << int(Qt::LeftToRight) << width << true;
            QTest::addRow("emoji sequences, %g px", width) << emoji << word << int(Qt::LeftToRight) << width << true;
            QTest::addRow("Hebrew, right to left, %g px", width) << hebrew << word << int(Qt::RightToLeft) << width << true;
            QTest::addRow("a 9,000-character run, wrapped anywhere, %g px", width)
                << run << anywhere << int(Qt::LeftToRight) << width << false;
        }
    }

    void wrapPointsMatchWholeLayout()
    {
        QFETCH(QString, text);
        QFETCH(int, wrap);
        QFETCH(int, direction);
        QFETCH(qreal, width);
        QFETCH(bool, cutsAfterSpaces);
        const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapMode(wrap));
        option.setTextDirection(Qt::LayoutDirection(direction));
        const SegmentedLine line([&text](qint64 from, qint64 length) { return text.mid(from, length); },
                                 text.size(), font, option, width);

        QVERIFY2(line.segmentCount() >= 4, qPrintable(QString::number(line.segmentCount())));
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (int i = 1; i < line.segmentCount(); ++i) {
            const qint64 cut = line.segmentStart(i);
            const qint64 size = cut - line.segmentStart(i - 1);
            QVERIFY2(size > SegmentedLine::SegmentUnits - SegmentedLine::SpaceWindow
                         && size <= SegmentedLine::SegmentUnits,
                     qPrintable(QStringLiteral("segment %1 holds %2 units").arg(i - 1).arg(size)));
            graphemes.setPosition(cut);
            QVERIFY2(graphemes.isAtBoundary(), qPrintable(QStringLiteral("cut at %1 inside a character").arg(cut)));
            if (cutsAfterSpaces)
                QVERIFY2(text.at(cut - 1).isSpace(), qPrintable(QStringLiteral("cut at %1 not after a space").arg(cut)));
        }
        QCOMPARE(line.forcedBreaks(), QList<qint64>());
        const QList<qint64> expected = wholeLineStarts(text, font, option, width);
        QVERIFY2(expected.size() > line.segmentCount(), "the width leaves several lines a segment");
        QVERIFY2(line.lineStarts() == expected, qPrintable(describe(line.lineStarts(), expected)));
        QCOMPARE(line.lineCount(), expected.size());
    }

    // Wider than a segment's text, each segment lays out as a single line, which
    // keeps its cut as a break: the one place the wrap points may differ.
    void aLineWiderThanASegmentBreaksAtTheCut()
    {
        QRandomGenerator random(seed());
        const QString text = words(random, 3 * SegmentedLine::SegmentUnits, QStringLiteral("abc"));
        const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        const SegmentedLine line([&text](qint64 from, qint64 length) { return text.mid(from, length); },
                                 text.size(), font, option, 1e7);
        QCOMPARE(line.segmentCount(), 3);
        QList<qint64> cuts;
        for (int i = 0; i < line.segmentCount(); ++i)
            cuts << line.segmentStart(i);
        QCOMPARE(line.lineStarts(), cuts);
        QCOMPARE(line.forcedBreaks(), cuts.mid(1));
        QCOMPARE(wholeLineStarts(text, font, option, 1e7), QList<qint64>{0});
    }

    void editsLayOutLocally_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addRow("150 px") << 150.0;
        QTest::addRow("600 px") << 600.0;
    }

    // Random edits, big and small, with the wrap points checked after each against
    // the text laid out whole between the breaks the edits forced; a small edit
    // lays out its segment (two when it outgrew one) and at most ResyncSegments
    // more. A new width lays everything out in step with the whole layout again.
    void editsLayOutLocally()
    {
        QFETCH(qreal, width);
        const quint32 runSeed = seed();
        QRandomGenerator random(runSeed);
        const QString letters = QStringLiteral("abcdefghij\u00e9");
        QString text = words(random, 20000, letters);
        const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        SegmentedLine line([&text](qint64 from, qint64 length) { return text.mid(from, length); },
                           text.size(), font, option, width);
        int mostForSmall = 0;
        qsizetype forced = 0;
        for (int step = 0; step < 80; ++step) {
            const int kind = int(random.bounded(10));
            const qint64 offset = random.bounded(int(text.size() + 1));
            qint64 removed = 0;
            QString inserted;
            if (kind == 0)
                inserted = words(random, 9000, letters);   // more than a segment holds
            else if (kind == 1)
                removed = qMin<qint64>(6000, text.size() - offset);   // segments merge
            else if (kind < 6)
                inserted = words(random, 1 + random.bounded(8), letters);
            else
                removed = qMin<qint64>(1 + random.bounded(8), text.size() - offset);
            text.replace(offset, removed, inserted);
            const int laidOut = line.edit(offset, removed, inserted.size());
            const QString where = QStringLiteral("seed %1, step %2: %3 removed and %4 inserted at %5")
                                      .arg(runSeed).arg(step).arg(removed).arg(inserted.size()).arg(offset);
            QVERIFY2(line.length() == text.size(), qPrintable(where));
            const QList<qint64> breaks = line.forcedBreaks();
            forced = qMax(forced, breaks.size());
            const QList<qint64> expected = piecewiseLineStarts(text, breaks, font, option, width);
            QVERIFY2(line.lineStarts() == expected,
                     qPrintable(where + QStringLiteral(": ") + describe(line.lineStarts(), expected)));
            QVERIFY2(line.lineCount() == expected.size(), qPrintable(where));
            if (kind >= 2)
                mostForSmall = qMax(mostForSmall, laidOut);
        }
        QVERIFY2(line.segmentCount() >= 3, qPrintable(QString::number(line.segmentCount())));
        QVERIFY2(mostForSmall <= 2 + SegmentedLine::ResyncSegments, qPrintable(QStringLiteral("a small edit laid out %1 segments").arg(mostForSmall)));
        qInfo("seed %u: at most %lld forced breaks at once", runSeed, qlonglong(forced));

        line.setWidth(width);
        QCOMPARE(line.forcedBreaks(), QList<qint64>());
        QCOMPARE(line.lineStarts(), wholeLineStarts(text, font, option, width));
    }

    // An edit in the line that crosses a cut, which the segment after lays out:
    // that segment must be laid out again even when the edited one's lines did not
    // move.
    void editInTheLineAcrossACut_data()
    {
        QTest::addColumn<int>("where");   // 0: just after the line's start, 1: middle, 2: at the cut
        QTest::addColumn<QString>("inserted");
        for (const QString& inserted : {QStringLiteral("w"), QStringLiteral("wwwwwwwwwwwwwwwwwwww "),
                                        QStringLiteral(" ")}) {
            QTest::addRow("after the start, \"%s\"", qPrintable(inserted)) << 0 << inserted;
            QTest::addRow("middle, \"%s\"", qPrintable(inserted)) << 1 << inserted;
            QTest::addRow("at the cut, \"%s\"", qPrintable(inserted)) << 2 << inserted;
        }
    }

    void editInTheLineAcrossACut()
    {
        QFETCH(int, where);
        QFETCH(QString, inserted);
        QRandomGenerator random(seed());
        QString text = words(random, 12000, QStringLiteral("abcdefghij"));
        const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        const qreal width = 400;
        SegmentedLine line([&text](qint64 from, qint64 length) { return text.mid(from, length); },
                           text.size(), font, option, width);
        const qint64 cut = line.segmentStart(1);
        const QList<qint64> starts = line.lineStarts();
        qint64 lineStart = 0;
        for (const qint64 start : starts)
            if (start < cut)
                lineStart = start;
        QVERIFY2(cut - lineStart > 4, "the line crosses the cut");
        const qint64 offset = where == 0 ? lineStart + 1 : where == 1 ? (lineStart + cut) / 2 : cut;
        text.insert(offset, inserted);
        QVERIFY(line.edit(offset, 0, inserted.size()) <= 1 + SegmentedLine::ResyncSegments);
        QCOMPARE(line.forcedBreaks(), QList<qint64>());
        QCOMPARE(line.lineStarts(), wholeLineStarts(text, font, option, width));
    }

    void layoutOnDemand_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("order");   // 0: from the start, 1: from the end back, 2: at random
        for (const qreal width : {150.0, 600.0}) {
            QTest::addRow("%g px, from the start", width) << width << 0;
            QTest::addRow("%g px, from the end back", width) << width << 1;
            QTest::addRow("%g px, at random, with edits", width) << width << 2;
        }
    }

    // Laid out on demand, only the first segment is laid out at first and the
    // others are estimated; laid out in any order, each asked-for segment costs
    // itself and at most ResyncSegments more, and the lines end as the whole
    // layout's between the breaks forced on the way (none when laid out from the
    // start).
    void layoutOnDemand()
    {
        QFETCH(qreal, width);
        QFETCH(int, order);
        QRandomGenerator random(seed());
        const QString letters = QStringLiteral("abcdefghij\u00e9");
        QString text = words(random, 30000, letters);
        const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        SegmentedLine line([&text](qint64 from, qint64 length) { return text.mid(from, length); },
                           text.size(), font, option, width, SegmentedLine::Policy::OnDemand);
        const int segments = line.segmentCount();
        QVERIFY2(segments >= 20, qPrintable(QString::number(segments)));
        QVERIFY(line.isLaidOut(0));
        for (int i = 1; i < segments; ++i)
            QVERIFY2(!line.isLaidOut(i), qPrintable(QString::number(i)));
        const int whole = int(wholeLineStarts(text, font, option, width).size());
        QVERIFY2(qAbs(line.lineCount() - whole) <= whole / 5,
                 qPrintable(QStringLiteral("estimated %1 lines of %2").arg(line.lineCount()).arg(whole)));

        QList<int> wanted;
        for (int i = 0; i < segments; ++i)
            wanted << (order == 1 ? segments - 1 - i : i);
        if (order == 2)
            std::shuffle(wanted.begin(), wanted.end(), std::mt19937(seed()));
        for (qsizetype step = 0; step < wanted.size(); ++step) {
            const int segment = qMin(wanted[step], line.segmentCount() - 1);
            const int laidOut = line.layOutSegment(segment);
            QVERIFY(line.isLaidOut(segment));
            QVERIFY2(laidOut <= 1 + SegmentedLine::ResyncSegments, qPrintable(QStringLiteral("segment %1 laid out %2").arg(segment).arg(laidOut)));
            if (order == 2 && step % 5 == 0) {
                // An edit where nothing is laid out yet, or next to it.
                const qint64 offset = random.bounded(int(text.size()));
                const QString inserted = words(random, 1 + random.bounded(30), letters);
                text.insert(offset, inserted);
                line.edit(offset, 0, inserted.size());
            }
        }
        for (int i = 0; i < line.segmentCount(); ++i)
            line.layOutSegment(i);
        const QList<qint64> breaks = line.forcedBreaks();
        if (order == 0)
            QCOMPARE(breaks, QList<qint64>());
        const QList<qint64> expected = piecewiseLineStarts(text, breaks, font, option, width);
        QVERIFY2(line.lineStarts() == expected, qPrintable(describe(line.lineStarts(), expected)));
        QCOMPARE(line.lineCount(), expected.size());

        // A new width starts again from the first segment.
        line.setWidth(width / 2);
        QVERIFY(line.isLaidOut(0) && !line.isLaidOut(1));
        QCOMPARE(line.length(), text.size());
    }

    void emptyParagraph()
    {
        QString text;
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        SegmentedLine line([&text](qint64 from, qint64 length) { return text.mid(from, length); }, 0,
                           QFont(), option, 300);
        QCOMPARE(line.segmentCount(), 1);
        QCOMPARE(line.lineStarts(), QList<qint64>{0});
        text = QStringLiteral("ab");
        QCOMPARE(line.edit(0, 0, 2), 1);
        QCOMPARE(line.length(), 2);
        text.clear();
        line.edit(0, 2, 0);
        QCOMPARE(line.lineStarts(), QList<qint64>{0});
    }
};

QTEST_MAIN(SegmentedLineTest)

#include "tst_segmentedline.moc"
