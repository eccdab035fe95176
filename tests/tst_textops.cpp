// SPDX-License-Identifier: GPL-3.0-or-later
// The text operations on their own: Replace over a text read a window at a
// time, the replacement's syntax, and counting words, lines and characters,
// whole and piece by piece. The windows that use them are tested in tst_tools.
#include "TextCuts.h"

#include "text/RegexReplace.h"
#include "text/TextCount.h"

#include <QtTest>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Replace's reader over a plain string, a window at a time.
RegexReplace::TextReader readerOf(const QString& text)
{
    return [&text](qint64 from, qint64 to, QString& into) {
        into = text.mid(from, to - from);
        return true;
    };
}

// The new text as Replace builds it: told what stays of text by its place, the
// rest as text.
QString rebuilt(const QString& text, const QString& pattern, const QString& replacement, qint64 window,
                RegexReplace::Outcome* outcome = nullptr)
{
    QString made;
    const RegexReplace::Outcome result = RegexReplace::replaceAll(
        text.size(), readerOf(text), pattern, replacement, nullptr, window,
        RegexReplace::Rebuilder{[&](qint64 from, qint64 to) { made += text.mid(from, to - from); },
                                [&](QStringView piece) { made += piece; }});
    if (outcome)
        *outcome = result;
    return result.matches ? made : text;
}
} // namespace

class TextOpsTest : public QObject {
    Q_OBJECT
private slots:
    // --- Replace -----------------------------------------------------------------

    // How the replacement names groups: \N or $N (one or two digits, the longer
    // when the pattern has that many groups) and ${N}; \\ and $$ for the characters
    // themselves. A group the pattern lacks, \0, $0 and a $ before anything else
    // are literal text.
    void replacementPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");   // made of "abcdefghijkl abc"
        const QString twelve = QStringLiteral("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)");
        QTest::newRow("one group") << "(b)" << "[\\1]" << "a[b]cdefghijkl a[b]c";
        QTest::newRow("two digits, one group") << "(b)" << "\\12" << "ab2cdefghijkl ab2c";
        QTest::newRow("two digits, twelve groups") << twelve << "\\12\\1" << "la abc";
        QTest::newRow("group zero is literal") << "(b)" << "\\0" << "a\\0cdefghijkl a\\0c";
        QTest::newRow("missing group is literal") << "(b)" << "\\2" << "a\\2cdefghijkl a\\2c";
        QTest::newRow("escaped backslash") << "(b)" << "\\\\1" << "a\\1cdefghijkl a\\1c";
        QTest::newRow("trailing backslash") << "(b)" << "x\\" << "ax\\cdefghijkl ax\\c";
        QTest::newRow("unmatched optional group") << "(x)?b" << "<\\1>" << "a<>cdefghijkl a<>c";
        QTest::newRow("empty matches") << "z*" << "-" << "-a-b-c-d-e-f-g-h-i-j-k-l- -a-b-c-";
        QTest::newRow("empty match at the end") << "$" << "!" << "abcdefghijkl abc!";
        QTest::newRow("dollar groups") << "(b)(c)" << "$2$1" << "acbdefghijkl acb";
        QTest::newRow("dollar, two digits, one group") << "(b)" << "$12" << "ab2cdefghijkl ab2c";
        QTest::newRow("dollar, two digits, twelve groups") << twelve << "$12$1" << "la abc";
        QTest::newRow("braces end the number") << twelve << "${1}2" << "a2 abc";
        QTest::newRow("braces, twelve groups") << twelve << "${12}" << "l abc";
        QTest::newRow("braces, missing group is literal") << "(b)" << "${12}" << "a${12}cdefghijkl a${12}c";
        QTest::newRow("dollar, missing group is literal") << "(b)" << "$2" << "a$2cdefghijkl a$2c";
        QTest::newRow("dollar zero is literal") << "(b)" << "$0" << "a$0cdefghijkl a$0c";
        QTest::newRow("escaped dollar") << "(b)" << "$$1" << "a$1cdefghijkl a$1c";
        QTest::newRow("a dollar before anything else") << "(b)" << "$ $x ${ ${} ${1 x$"
                                                       << "a$ $x ${ ${} ${1 x$cdefghijkl a$ $x ${ ${} ${1 x$c";
    }

    void replacementPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        const RegexReplace::Outcome outcome =
            RegexReplace::replaceAll(QStringLiteral("abcdefghijkl abc"), pattern, replacement);
        QVERIFY(outcome.problem.isEmpty());
        QCOMPARE(outcome.result(), expected);
    }

    // Replace reads the text a window at a time: tiny windows put every window
    // edge against a match, an anchor, a lookaround or a surrogate pair, and the
    // outcome must be that of one search over the whole text (Qt's own replace
    // where the engine finishes, the same problem where it gives up).
    void windowedReplaceAgreesWithWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        const QString lines = QStringLiteral("ab abc\nbc a\n\naab b\nab");
        QTest::newRow("words") << lines << "ab" << "X";
        QTest::newRow("start and end anchors") << lines << "^a|b$" << "#";
        QTest::newRow("multi-line anchors") << lines << "(?m)^(\\w)|(\\w)$" << "<\\1\\2>";
        QTest::newRow("end of text") << lines << "b\\z|\\w\\Z" << "!";
        QTest::newRow("word boundaries") << lines << "\\bab?\\b" << "_";
        QTest::newRow("not a word boundary") << lines << "\\B" << ".";
        QTest::newRow("lookbehind") << lines << "(?<=ab)c|(?<=\\n\\n)a" << "=";
        QTest::newRow("negative lookbehind") << lines << "(?<!a)b" << "=";
        QTest::newRow("lookahead across a line break") << lines << "a(?=\\w*\\n\\n)" << "=";
        QTest::newRow("negative lookahead") << lines << "b(?!c)" << "=";
        QTest::newRow("line breaks") << lines << "\\n+" << " ";
        QTest::newRow("across lines") << lines << "(?s)c.*?a" << "~";
        QTest::newRow("empty matches") << lines << "x*" << "-";
        QTest::newRow("empty and not") << lines << "b*" << "-";
        QTest::newRow("empty pattern body") << lines << "(?:)" << ".";
        QTest::newRow("empty match at the end") << lines << "$" << "!";
        QTest::newRow("first alternative preferred") << lines << "a|ab" << "[\\0]";
        QTest::newRow("start of each try") << "aaXaa\naa" << "\\Ga" << "b";
        QTest::newRow("longer than a window") << QString(50, u'a') + "b" + QString(30, u'a') << "a+" << "(\\0)";
        QTest::newRow("the whole text") << lines << "(?s).+" << "all";
        QTest::newRow("no match") << lines << "z" << "y";
        QTest::newRow("plain word") << lines << "AB" << "<>";
        QTest::newRow("plain words with a space") << lines << "b a" << "-";
        QTest::newRow("plain word, letters that fold to ASCII")
            << QStringLiteral("\u212As ks KS k\u017F \u0131 I \u0130 i") << "ks" << "#";
        QTest::newRow("plain letter, dotted and dotless i")
            << QStringLiteral("\u0131 I \u0130 i") << "i" << "#";
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString wide = QStringLiteral("a%1b%1%1\n%1c").arg(emoji);
        QTest::newRow("surrogate pairs") << wide << "(.)" << "<\\1>";
        QTest::newRow("a surrogate pair matched") << wide << emoji + "+" << "E";
        QTest::newRow("after a surrogate pair") << wide << "(?<=" + emoji + ")\\w" << "_";
        const QString runaway = QString(3000, u'a') + QStringLiteral("b");
        QTest::newRow("a class") << lines << "[ab]c" << "<\\0>";
        QTest::newRow("a letter, then a class") << lines << "a[b]" << "=";
        QTest::newRow("letters and one-letter classes, then more") << lines << "a[b][ ]?\\w" << "=";
        QTest::newRow("letters, a class, a repeated letter") << lines << "a[b]c*" << "=";
        QTest::newRow("letters, then a class of two") << lines << "ab[ c]" << "=";
        QTest::newRow("a letter, then a lookahead over a line") << lines << "b(?=\\n\\n)" << "=";
        QTest::newRow("a letter, then a lookbehind") << lines << "a(?<=\\na)" << "=";
        QTest::newRow("a letter, then a back reference") << "abb ab abbb" << "a(b)\\1" << "<\\1>";
        QTest::newRow("a letter, then the end") << lines << "b\\z" << "!";
        QTest::newRow("a letter, then a multi-line end") << lines << "b(?m)$" << "!";
        QTest::newRow("a letter, then anything to the end") << lines << "(?s)a.*b$" << "~";
        QTest::newRow("a class of surrogate pairs") << wide << "[b" + emoji + "]" << "<\\0>";
        QTest::newRow("a letter, then a surrogate pair") << wide << "a" + emoji << "E";
        QTest::newRow("engine gives up") << runaway << "(a+)+$" << "x";
        QTest::newRow("engine gives up after a match") << "x " + runaway << "x|(a+)+$" << "y";
    }

    void windowedReplaceAgreesWithWholeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        qsizetype matches = 0;
        for (auto it = expression.globalMatch(text); it.hasNext(); it.next())
            ++matches;
        const RegexReplace::Outcome whole = RegexReplace::replaceAll(text, pattern, replacement);
        if (whole.problem.isEmpty())
            QCOMPARE(whole.result(), QString(text).replace(expression, replacement));
        for (qint64 window : {2, 3, 5, 8, 64}) {
            const RegexReplace::Outcome outcome = RegexReplace::replaceAll(
                text.size(),
                readerOf(text),
                pattern, replacement, nullptr, window);
            const QByteArray where = QByteArray::number(window);
            QVERIFY2(outcome.problem == whole.problem, where + ": " + qPrintable(outcome.problem));
            RegexReplace::Outcome built;
            const QString made = rebuilt(text, pattern, replacement, window, &built);
            QVERIFY2(built.problem == whole.problem, where + ": " + qPrintable(built.problem));
            if (whole.problem.isEmpty()) {
                QVERIFY2(outcome.matches == matches, where);
                QVERIFY2((matches ? outcome.result() : text) == whole.result(),
                         where + ": " + qPrintable(outcome.result()));
                QVERIFY2(built.matches == matches && built.pieces.isEmpty(), where);
                QVERIFY2(made == whole.result(), where + ": " + qPrintable(made));
            }
        }
    }

    // The same over seeded random texts and patterns, and a line break of another
    // kind brought in by the replacement stored as the text area stores it, also
    // where a window's end parts a "\r\n".
    void windowedReplaceAgreesOnRandomTexts()
    {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QStringList patterns = {
            "a", "ab", "ba b", "aAbA", "b*", "a|ab", "^a", "(?m)^b", "a$", "(?m)$", "\\bb", "(?<=a)b", "(?<!b)a",
            "a(?=\\n)", "b(?!a)", "\\n", "[^\\n]+", "(?s).{3}", ".", "\\z", "\\Z", "(a)(b)?", "\\s+",
            emoji, "(?:)", "x?", "\\B", "(?<=\\n)", "a{2,}", "a[b]", "ab?", "a(?=b\\n)", "b\\b",
            "a(?<=\\na)", "(?s)a.*b$", "a(b)\\1", "b(?m)$", "a[^b]", "b\\s*$", "ab[ ]b", "a[b]a\\n",
            "b a[b]?"};
        const QStringList replacements = {"", "-", "[\\1]", "<>", "\r", "\r\n"};
        const QString alphabet = "ab\n " + emoji;
        QRandomGenerator random(14);
        for (int round = 0; round < 1500; ++round) {
            QString text;
            for (int i = 0, n = random.bounded(round % 2 ? 40 : 120); i < n; ++i) {
                const int pick = random.bounded(int(alphabet.size()) - 1);
                text += pick == 4 ? emoji : QString(alphabet[pick]);
            }
            const QString pattern = patterns[random.bounded(int(patterns.size()))];
            const QString replacement = replacements[random.bounded(int(replacements.size()))];
            QString expected = QString(text).replace(
                QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), replacement);
            expected.replace("\r\n", "\n").replace('\r', '\n');
            const qint64 window = 2 + random.bounded(8);
            const RegexReplace::Outcome outcome = RegexReplace::replaceAll(
                text.size(),
                readerOf(text),
                pattern, replacement, nullptr, window);
            QVERIFY(outcome.problem.isEmpty());
            QVERIFY2((outcome.matches ? outcome.result() : text) == expected,
                     qPrintable(QStringLiteral("/%1/ -> \"%2\" in \"%3\", window %4: \"%5\"")
                                    .arg(pattern, replacement, text)
                                    .arg(window)
                                    .arg(outcome.result())));
            const QString made = rebuilt(text, pattern, replacement, window);
            QVERIFY2(made == expected, qPrintable(QStringLiteral("/%1/ -> \"%2\" in \"%3\", window %4, rebuilt: \"%5\"")
                                                      .arg(pattern, replacement, text)
                                                      .arg(window)
                                                      .arg(made)));
        }
    }

    // Over a text three real windows long, with occurrences standing across
    // the places where windows end, the outcome is Qt's own replace over the
    // whole text.
    void replaceOverRealWindowsAgreesWithQt_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::newRow("a class") << "l[o]rem" << "Lorem";
        QTest::newRow("alternation") << "ipsum|dolor\\n" << "[\\0]";
        QTest::newRow("groups and back references") << "(l)(o)(rem)" << "\\3\\2\\1";
        QTest::newRow("back references in the pattern") << "(l)o(r)em ipsum do\\1o\\2" << "<\\2\\1>";
        QTest::newRow("empty matches beside a surrogate pair") << "q*(?=\\x{1F600}e)" << "-";
        QTest::newRow("anchors") << "(?m)^l|t$" << "#";
        QTest::newRow("across lines") << "sit\\n(l)" << "\\1";
        QTest::newRow("lookaround") << "(?<=m )ipsum(?= d)" << "I";
        QTest::newRow("characters outside the basic plane") << "\\x{1F600}+" << "E";
    }

    void replaceOverRealWindowsAgreesWithQt()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        const QString line = QStringLiteral("lorem ipsum dolor sit\n");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        // Windows end after a line break, so "sit\n(l)" and "t$" stand at every end.
        const QString block = line.repeated(999) + QStringLiteral("lor%1%1em sit\n").arg(emoji);
        const QString text =
            block.repeated(3 * qsizetype(RegexReplace::DefaultWindow) / block.size() + 1);
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        const RegexReplace::Outcome outcome = RegexReplace::replaceAll(text.size(), readerOf(text), pattern,
                                                                       replacement);
        QVERIFY2(outcome.problem.isEmpty(), qPrintable(outcome.problem));
        QVERIFY(outcome.matches > 0);
        const QString expected = QString(text).replace(expression, replacement);
        QVERIFY(outcome.result() == expected);

        // Handed to a sink as it is made (as Replace builds the new text), the
        // same text, in pieces, none kept in the outcome.
        QString sunk;
        int pieces = 0;
        const RegexReplace::Outcome streamed = RegexReplace::replaceAll(
            text.size(), readerOf(text), pattern, replacement, nullptr, RegexReplace::DefaultWindow,
            [&](const QString& piece) {
                sunk += piece;
                ++pieces;
            });
        QCOMPARE(streamed.matches, outcome.matches);
        QVERIFY(streamed.pieces.isEmpty());
        QVERIFY(pieces > 1);
        QVERIFY(sunk == expected);
        // Told what stays by its place, the same.
        QVERIFY(rebuilt(text, pattern, replacement, RegexReplace::DefaultWindow) == expected);
    }

    // A text several windows long is read a window (and its context) at a time,
    // never whole, and the new text comes in pieces of about a window.
    void replaceReadsInWindows()
    {
        const QString text = QStringLiteral("lorem ipsum dolor sit amet\n").repeated(20000);
        const qint64 window = 4096;
        qint64 largest = 0;
        const RegexReplace::Outcome outcome = RegexReplace::replaceAll(
            text.size(),
            [&](qint64 from, qint64 to, QString& into) {
                largest = std::max(largest, to - from);
                into = text.mid(from, to - from);
                return true;
            },
            "lorem", "Lorem", nullptr, window);
        QCOMPARE(outcome.matches, 20000);
        QVERIFY2(largest <= RegexReplace::Context + window, qPrintable(QString::number(largest)));
        QVERIFY(outcome.pieces.size() > 1);
        for (const QString& piece : outcome.pieces)
            QVERIFY2(piece.size() < 2 * window, qPrintable(QString::number(piece.size())));
        QCOMPARE(outcome.result(), QString(text).replace("lorem", "Lorem"));
    }

    // --- Counting ----------------------------------------------------------------

    void characterCountAgreesWithFullSegmentation()
    {
        // The count takes a shortcut for texts whose every unit stands alone; it
        // must agree with segmenting the whole text.
        const QStringList pool = {
            "a", "Z", " ", "\n", "\r", "\t", "\u00e9", "\u00a9", "\u00ad", "\u4e2d", "\uac00",
            "\u0416", "\u03a9",
            "\u2028", "\u0301", "\u0308", "\u200d", "\u200c", "\u0915", "\u094d", "\u093f", "\u0600",
            "\u1100", "\u1161", "\u11a8", "\uac01", "\u0483", "\u0e33", "\u3099", "\u304b", "\uff9e",
            QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x8F\xBD"),
            QString::fromUtf8("\xF0\x9F\x87\xA9"), QString::fromUtf8("\xF0\x9F\x91\xA8"),
            QString(QChar(0xD800)), QString(QChar(0xDC00)),
        };
        // The first thirteen stand alone; texts of only those take the shortcut.
        const int plain = 13;
        const quint32 seed = 20240607;
        QRandomGenerator random(seed);
        for (int round = 0; round < 2000; ++round) {
            const int choices = round % 2 ? plain : int(pool.size());
            QString text;
            const int pieces = random.bounded(1, 40);
            for (int i = 0; i < pieces; ++i)
                text += pool[random.bounded(choices)];
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
            qint64 expected = 0;
            while (finder.toNextBoundary() != -1)
                ++expected;
            const qint64 counted = TextCount::count(text).characters;
            if (counted != expected) {
                QString units;
                for (QChar c : text)
                    units += QString::number(c.unicode(), 16) + ' ';
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2: %3 counted, %4 expected for %5")
                                     .arg(seed).arg(round).arg(counted).arg(expected).arg(units)));
            }
        }
    }

    static QString unitsOf(const QString& text)
    {
        QString units;
        for (const QChar c : text)
            units += QString::number(c.unicode(), 16) + QLatin1Char(' ');
        return units;
    }

    // The counter fed piece by piece against the count of the whole text: cut in two
    // at every place (Latin-1 where a part fits, and UTF-16), cut into single units,
    // and with stretches held for a few units only.
    void piecewiseCountsMatchTheWhole()
    {
        auto same = [](const TextCount::Counts& a, const TextCount::Counts& b) {
            return a.words == b.words && a.lines == b.lines && a.characters == b.characters;
        };
        auto fitsLatin1 = [](const QString& text) {
            for (const QChar c : text)
                if (c.unicode() > 0xFF)
                    return false;
            return true;
        };
        for (const QString& text : piecewiseTexts()) {
            const TextCount::Counts whole = TextCount::count(text);
            for (const QList<QString>& pieces : cutsOf(text)) {
                for (const qsizetype holdLimit : {qsizetype(1) << 16, qsizetype(1), qsizetype(3)}) {
                    for (const bool asLatin1 : {false, true}) {
                        TextCount::Counter counter(holdLimit);
                        for (const QString& piece : pieces) {
                            const QByteArray latin1 = piece.toLatin1();
                            if (asLatin1 && fitsLatin1(piece))
                                counter.add(QLatin1StringView(latin1));
                            else
                                counter.add(QStringView(piece));
                        }
                        const TextCount::Counts got = counter.finish();
                        QVERIFY2(same(got, whole),
                                 qPrintable(QStringLiteral("%1: %2 %3 %4 piecewise, %5 %6 %7 whole; "
                                                           "cut at %8, hold %9, %10")
                                                .arg(unitsOf(text))
                                                .arg(got.words).arg(got.lines).arg(got.characters)
                                                .arg(whole.words).arg(whole.lines).arg(whole.characters)
                                                .arg(pieces.size() == 2 ? QString::number(pieces[0].size())
                                                                        : QStringLiteral("every unit"))
                                                .arg(holdLimit)
                                                .arg(asLatin1 ? "Latin-1" : "UTF-16")));
                    }
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TextOpsTest)
#include "tst_textops.moc"
