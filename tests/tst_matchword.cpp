// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-word search: delimiters, letter case, start positions, and the search
// going on after a rejected occurrence.
#include "text/FSMatchWord.h"

#include <QtTest>

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

// The text read back in pieces cut at the given lengths (the last repeated).
FSMatchWord::PieceSource piecesOf(const QString& text, QList<int> cuts)
{
    return [text, cuts](qint64 from, qint64 to, const FSMatchWord::PieceReader& reader) {
        int next = 0;
        while (from < to) {
            const qint64 length = std::min<qint64>(cuts[std::min<int>(next++, cuts.size() - 1)], to - from);
            if (!reader(QStringView(text).mid(from, length)))
                return false;
            from += length;
        }
        return true;
    };
}

} // namespace

class MatchWordTest : public QObject {
    Q_OBJECT
private slots:
    void matchWord_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("word after its own inner occurrence") << "concat cat" << "cat" << 1LL << 8LL;
        QTest::newRow("at the very start") << "cat dog" << "cat" << 1LL << 1LL;
        QTest::newRow("at the very end") << "cat dog" << "dog" << 1LL << 5LL;
        QTest::newRow("in parentheses") << "(cat)" << "cat" << 1LL << 2LL;
        QTest::newRow("before a hyphen") << "cat-like" << "cat" << 1LL << 1LL;
        QTest::newRow("before an apostrophe") << "cat's" << "cat" << 1LL << 1LL;
        QTest::newRow("before a line break") << "cat\nx" << "cat" << 1LL << 1LL;
        QTest::newRow("between tab and CR") << "x\tcat\ry" << "cat" << 1LL << 3LL;
        QTest::newRow("hash joins the word") << "#cat" << "cat" << 1LL << 0LL;
        QTest::newRow("star joins the word") << "cat*" << "cat" << 1LL << 0LL;
        QTest::newRow("underscore joins the word") << "cat_ cat" << "cat" << 1LL << 6LL;
        QTest::newRow("accented letter joins the word") << "écat cat" << "cat" << 1LL << 6LL;
        QTest::newRow("letter case ignored") << "a CAT" << "cat" << 1LL << 3LL;
        QTest::newRow("only inside a longer word") << "cats" << "cat" << 1LL << 0LL;
        QTest::newRow("term longer than text") << "cat" << "cats" << 1LL << 0LL;
        QTest::newRow("empty term") << "a b" << "" << 1LL << 0LL;
        QTest::newRow("empty text") << "" << "a" << 1LL << 0LL;
        // Searched from 0, as Find does.
        QTest::newRow("whole word after an occurrence rejected twice") << "a concat cat" << "cat" << 0LL << 10LL;
        QTest::newRow("whole word after many rejected occurrences") << "aa aa aa a" << "a" << 0LL << 10LL;
        QTest::newRow("start 0 is the first character") << "a a a" << "a" << 0LL << 1LL;
        QTest::newRow("negative start") << "a a a" << "a" << -7LL << 1LL;
        QTest::newRow("start inside") << "a a a" << "a" << 2LL << 3LL;
        QTest::newRow("start on the last word") << "a a a" << "a" << 5LL << 5LL;
        QTest::newRow("start past the end") << "a a a" << "a" << 6LL << 0LL;
        QTest::newRow("huge start") << "a a a" << "a" << (qint64(1) << 40) << 0LL;
        // Positions are UTF-16 offsets + 1, as the text area counts them.
        QTest::newRow("delimiter after the last rejected occurrence") << "cat_cat_cat." << "cat" << 1LL << 0LL;
        QTest::newRow("overlapping occurrences") << "aaa aa" << "aa" << 1LL << 5LL;
        QTest::newRow("term is the whole text") << "Cat" << "cAT" << 1LL << 1LL;
        QTest::newRow("after an emoji") << QString::fromUtf8("\xF0\x9F\x98\x80 cat") << "cat" << 1LL << 4LL;
    }

    void matchWord()
    {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(qint64, start);
        QFETCH(qint64, expected);
        QCOMPARE(FSMatchWord::MatchWord(text, term, start), expected);
        // The same, read in pieces of every small length: each occurrence and each
        // bounding delimiter straddles a cut at some length.
        for (int size = 1; size <= text.size() + 1; ++size)
            QVERIFY2(FSMatchWord::MatchWord(text.size(), piecesOf(text, {size}), term, start) == expected,
                     qPrintable(QStringLiteral("pieces of %1").arg(size)));
        QCOMPARE(FSMatchWord::MatchWord(text.size(), piecesOf(text, {1, 5, 2, 1, 1, 7, 3}), term, start),
                 expected);
    }

    // Piecewise against whole over seeded random texts of few characters (so words,
    // near-words and delimiters crowd), random terms and starts, and random cuts
    // down to one character.
    void piecewiseAgreesWithWholeText()
    {
        QRandomGenerator random(14);
        const QString alphabet = QStringLiteral("aAb .\n-\u00e9\u00c9");
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int i = 0, n = random.bounded(40); i < n; ++i)
                text += alphabet[random.bounded(int(alphabet.size()))];
            QString term;
            for (int i = 0, n = 1 + random.bounded(3); i < n; ++i)
                term += QStringLiteral("aAb\u00c9")[random.bounded(4)];
            QList<int> cuts;
            for (int i = 0; i < 12; ++i)
                cuts << 1 + random.bounded(6);
            const qint64 start = random.bounded(int(text.size()) + 3) - 1;
            QVERIFY2(FSMatchWord::MatchWord(text.size(), piecesOf(text, cuts), term, start)
                         == FSMatchWord::MatchWord(text, term, start),
                     qPrintable(QStringLiteral("\"%1\" in \"%2\" from %3").arg(term, text).arg(start)));
        }
    }

    void everyDelimiterBoundsAWord()
    {
        const QString delimiters = QStringLiteral(".,:;/\\<>()-+='\"?![]{} \t\r\n");
        QCOMPARE(delimiters.size(), 25);
        for (QChar d : delimiters) {
            const QString text = QStringLiteral("xcat") + d + QStringLiteral("cat") + d + QStringLiteral("x");
            QVERIFY2(FSMatchWord::MatchWord(text, u"cat", 1) == 6, qPrintable(QString(d)));
        }
        for (char16_t other : {u'#', u'*', u'_', u'@', u'&', u'|', u'~', u'`', u'0', u'\u00A0'}) {
            const QString text = QStringLiteral("cat") + QChar(other) + QStringLiteral(" x");
            QVERIFY2(FSMatchWord::MatchWord(text, u"cat", 1) == 0, qPrintable(QString(QChar(other))));
        }
    }

    void manyRejectedOccurrencesStayLinear()
    {
        // Every position holds an occurrence that is rejected, the word is last.
        const QString text = QString(4 * 1024 * 1024, u'a') + QStringLiteral(" a");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(FSMatchWord::MatchWord(text, u"a", 1), qint64(text.size()));
        QCOMPARE(FSMatchWord::MatchWord(text, u"aa", 1), 0);
        // Linear work takes well under a second even in a debug build; a search that
        // started over for each rejection would not end within the test's time limit.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(MatchWordTest)
#include "tst_matchword.moc"
