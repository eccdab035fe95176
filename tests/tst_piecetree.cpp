// SPDX-License-Identifier: GPL-3.0-or-later
// The text engine's storage: the piece tree and the style-run tree, each against a
// plain model (a QString, a style per character) under seeded random edits and
// queries, plus the boundaries, compact storage and the pieces typing leaves.
//
// VORLEN_ENGINE_SEED runs one seed of the random tests by hand; a failure names
// the seed and step that reproduce it.
#include "engine/PieceTree.h"
#include "engine/StyleRunTree.h"
#include "engine/TextChunk.h"
#include "engine/TextRebuild.h"
#include "engine/TextSnapshot.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// Characters the random text is made of: ASCII, Latin-1, CJK, a pair outside the
// basic plane, line feeds (often, and in runs) and a carriage return, which the
// storage must treat as an ordinary character.
const QStringList asciiTokens = {QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral(" "),
                                 QStringLiteral("\n"), QStringLiteral("\n\n"), QStringLiteral("xyz\n")};
const QStringList latin1Tokens = {QStringLiteral("\u00e9"), QStringLiteral("\u00ff"), QStringLiteral("\r"),
                                  QStringLiteral("\u00a0")};
const QStringList wideTokens = {QStringLiteral("\u4e2d"), QStringLiteral("\u6587\u5b57"),
                                QStringLiteral("\U0001F600"), QStringLiteral("\u05d0\n")};

enum class Kind { Ascii, Latin1, Any };

QString randomText(QRandomGenerator& random, qsizetype length, Kind kind)
{
    QString text;
    while (text.size() < length) {
        const int pick = int(random.bounded(10));
        if (kind != Kind::Ascii && pick == 0)
            text += latin1Tokens[random.bounded(int(latin1Tokens.size()))];
        else if (kind == Kind::Any && pick == 1)
            text += wideTokens[random.bounded(int(wideTokens.size()))];
        else
            text += asciiTokens[random.bounded(int(asciiTokens.size()))];
    }
    return text;
}

// The model's answers, the slow way.
qint64 modelLineStart(const QString& model, qint64 line)
{
    if (line == 0)
        return 0;
    qsizetype at = -1;
    for (qint64 i = 0; i < line; ++i) {
        at = model.indexOf(u'\n', at + 1);
        if (at < 0)
            return -1;
    }
    return at + 1;
}

qint64 modelLineAt(const QString& model, qint64 offset)
{
    offset = qBound<qint64>(0, offset, model.size());
    return QStringView(model).left(offset).count(u'\n');
}

// Compares every query of tree with model at a few random places (all places when
// thorough); the first difference, or an empty string.
QString compare(const PieceTree& tree, const QString& model, QRandomGenerator& random,
                bool thorough)
{
    if (tree.length() != model.size())
        return QStringLiteral("length %1, model %2").arg(tree.length()).arg(model.size());
    const qint64 lines = model.count(u'\n') + 1;
    if (tree.lineCount() != lines)
        return QStringLiteral("lineCount %1, model %2").arg(tree.lineCount()).arg(lines);
    const qint64 size = model.size();
    auto anyOffset = [&] { return qint64(random.bounded(int(size + 3))) - 1; };   // -1 .. size + 1

    for (int i = 0; i < 4; ++i) {
        const qint64 offset = anyOffset();
        const QChar expected = offset >= 0 && offset < size ? model.at(offset) : QChar();
        if (tree.at(offset) != expected)
            return QStringLiteral("at(%1) is U+%2, model U+%3")
                .arg(offset).arg(tree.at(offset).unicode(), 4, 16, QLatin1Char('0'))
                .arg(expected.unicode(), 4, 16, QLatin1Char('0'));
        if (tree.lineAt(offset) != modelLineAt(model, offset))
            return QStringLiteral("lineAt(%1) is %2, model %3")
                .arg(offset).arg(tree.lineAt(offset)).arg(modelLineAt(model, offset));
        const qint64 line = qint64(random.bounded(int(lines + 2))) - 1;
        const qint64 start = line < 0 || line >= lines ? -1 : modelLineStart(model, line);
        if (tree.lineStart(line) != start)
            return QStringLiteral("lineStart(%1) is %2, model %3").arg(line).arg(tree.lineStart(line)).arg(start);
        const qint64 from = anyOffset();
        const qint64 count = qint64(random.bounded(int(size + 2))) - 1;
        const QString piece = from < 0 ? model.mid(0, qMax<qint64>(0, count + from)) : model.mid(from, qMax<qint64>(0, count));
        if (tree.text(from, count) != piece)
            return QStringLiteral("text(%1, %2) differs").arg(from).arg(count);
        QString read;
        const qint64 to = from + count;
        tree.forEachChunk(from, to, [&read](QStringView chunk) {
            read += chunk;
            return true;
        });
        const qint64 a = qBound<qint64>(0, from, size), b = qBound<qint64>(a, to, size);
        if (read != model.mid(a, b - a))
            return QStringLiteral("forEachChunk(%1, %2) differs").arg(from).arg(to);
        // The stored pieces are the same pieces, a Latin-1 one as its bytes.
        QString stored;
        bool wrongForm = false;
        tree.forEachStoredChunk(from, to, [&](const PieceTree::StoredPiece& p) {
            wrongForm = wrongForm || (p.isLatin1 ? !p.units.isEmpty() : !p.latin1.isEmpty());
            stored += p.isLatin1 ? QString(p.latin1) : p.units.toString();
            stored += u'|';
            return true;
        });
        QString pieces;
        tree.forEachChunk(from, to, [&pieces](QStringView chunk) {
            pieces += chunk;
            pieces += u'|';
            return true;
        });
        if (wrongForm || stored != pieces)
            return QStringLiteral("forEachStoredChunk(%1, %2) differs").arg(from).arg(to);
    }
    if (thorough) {
        if (tree.text() != model)
            return QStringLiteral("the whole text differs");
        QString problem;
        if (!tree.checkConsistency(&problem))
            return QStringLiteral("inconsistent tree: ") + problem;
        qint64 line = 0;
        for (qsizetype at = 0; at <= model.size(); ++at) {
            if (tree.lineAt(at) != line)
                return QStringLiteral("lineAt(%1) is %2, model %3").arg(at).arg(tree.lineAt(at)).arg(line);
            if ((at == 0 || model.at(at - 1) == u'\n') && tree.lineStart(line) != at)
                return QStringLiteral("lineStart(%1) is %2, model %3").arg(line).arg(tree.lineStart(line)).arg(at);
            if (at < model.size() && model.at(at) == u'\n')
                ++line;
        }
    }
    return QString();
}

QList<quint32> seeds()
{
    bool given = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("VORLEN_ENGINE_SEED", &given));
    return given ? QList<quint32>{seed} : QList<quint32>{1, 2, 3};
}

// text handed over the way Open streams a file: in pieces of the given size.
void appendInPieces(PieceTree& tree, const QString& text, qsizetype pieceSize)
{
    for (qsizetype at = 0; at < text.size(); at += pieceSize)
        tree.appendOriginal(QStringView(text).mid(at, pieceSize));
}

} // namespace

class PieceTreeTest : public QObject {
    Q_OBJECT
private slots:
    void randomEditsAgainstModel_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("oneCharacter");
        for (const quint32 seed : seeds()) {
            QTest::addRow("seed %u, mixed lengths", seed) << seed << false;
            QTest::addRow("seed %u, one character at a time", seed) << seed << true;
        }
    }

    // Inserts, removes and appends at random places, every query checked after each
    // step. With one character at a time, nearly every piece ends up one unit long.
    void randomEditsAgainstModel()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, oneCharacter);
        QRandomGenerator random(seed);
        PieceTree tree;
        QString model;
        const QString start = randomText(random, 3000, Kind::Latin1);
        appendInPieces(tree, start, 257);
        model = start;
        const int steps = 3000;
        qint64 mostPieces = 0;
        for (int step = 0; step < steps; ++step) {
            const Kind kind = Kind(random.bounded(3));
            const int op = int(random.bounded(100));
            QString what;
            if (op < 55) {
                const qsizetype length = oneCharacter ? 1
                                         : random.bounded(100) == 0 ? 20000 + random.bounded(20000)
                                                                    : 1 + random.bounded(12);
                QString text = randomText(random, length, kind);
                if (oneCharacter)
                    text.truncate(1);   // may leave half of a pair: the storage must not care
                const qint64 offset = random.bounded(int(model.size() + 1));
                what = QStringLiteral("insert(%1, %2 units)").arg(offset).arg(text.size());
                QVERIFY2(tree.insert(offset, text), qPrintable(what));
                model.insert(offset, text);
            } else if (op < 95) {
                const bool large = !oneCharacter && (model.size() > 40000 || random.bounded(20) == 0);
                const qint64 offset = random.bounded(int(model.size() + 1));
                const qint64 length = oneCharacter ? 1
                                      : large ? random.bounded(int(model.size() + 1))
                                              : 1 + random.bounded(12);
                what = QStringLiteral("remove(%1, %2)").arg(offset).arg(length);
                const qint64 removed = tree.remove(offset, length);
                const qint64 expected = qMin<qint64>(length, model.size() - offset);
                QVERIFY2(removed == expected, qPrintable(QStringLiteral("seed %1, step %2: %3 removed %4, model %5")
                                                             .arg(seed).arg(step).arg(what).arg(removed).arg(expected)));
                model.remove(offset, length);
            } else {
                const QString text = randomText(random, 1 + random.bounded(oneCharacter ? 1 : 600), kind);
                what = QStringLiteral("appendOriginal(%1 units)").arg(text.size());
                tree.appendOriginal(text);
                model += text;
            }
            mostPieces = qMax(mostPieces, tree.pieceCount());
            const QString problem = compare(tree, model, random, step % 100 == 99);
            if (!problem.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(what, problem)));
        }
        const QString problem = compare(tree, model, random, true);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("seed %1, at the end: %2").arg(seed).arg(problem)));
        // The run must really have reached the small pieces it is meant to try.
        if (oneCharacter)
            QVERIFY2(mostPieces > 1000, qPrintable(QString::number(mostPieces)));
        // Pieces cut from one another must not pile up in a chain: a random treap
        // of n nodes is about 3 log2 n deep.
        const double bound = 5 * std::log2(double(tree.pieceCount()) + 1) + 5;
        QVERIFY2(tree.depth() <= bound, qPrintable(QStringLiteral("%1 pieces, %2 deep")
                                                         .arg(tree.pieceCount()).arg(tree.depth())));
    }

    void insertBoundaries_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("into an empty tree") << "" << 0LL << "ab\n" << true << "ab\n";
        QTest::newRow("at 0") << "cd" << 0LL << "ab" << true << "abcd";
        QTest::newRow("at the end") << "ab" << 2LL << "cd\n" << true << "abcd\n";
        QTest::newRow("between CR and LF") << "a\r\nb" << 2LL << "x" << true << "a\rx\nb";
        QTest::newRow("nothing") << "ab" << 1LL << "" << true << "ab";
        QTest::newRow("before the start") << "ab" << -1LL << "x" << false << "ab";
        QTest::newRow("past the end") << "ab" << 3LL << "x" << false << "ab";
    }

    void insertBoundaries()
    {
        QFETCH(QString, original);
        QFETCH(qint64, offset);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, expected);
        PieceTree tree;
        tree.appendOriginal(original);
        QCOMPARE(tree.insert(offset, text), accepted);
        QCOMPARE(tree.text(), expected);
        QCOMPARE(tree.lineCount(), expected.count(u'\n') + 1);
        QVERIFY(tree.checkConsistency(nullptr));
    }

    void removeBoundaries_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all") << "ab\ncd\n" << 0LL << 6LL << 6LL << "";
        QTest::newRow("all and more") << "ab\ncd" << 0LL << 100LL << 5LL << "";
        QTest::newRow("the last unit") << "ab\n" << 2LL << 1LL << 1LL << "ab";
        QTest::newRow("from the end") << "ab" << 2LL << 1LL << 0LL << "ab";
        QTest::newRow("from an empty tree") << "" << 0LL << 1LL << 0LL << "";
        QTest::newRow("before the start") << "ab" << -1LL << 2LL << 0LL << "ab";
        QTest::newRow("past the end") << "ab" << 3LL << 1LL << 0LL << "ab";
        QTest::newRow("negative length") << "ab" << 1LL << -1LL << 0LL << "ab";
        QTest::newRow("the high half of a pair") << "a\U0001F600b" << 1LL << 1LL << 1LL
                                                 << QString(u'a') + QChar(0xDE00) + u'b';
    }

    void removeBoundaries()
    {
        QFETCH(QString, original);
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(qint64, removed);
        QFETCH(QString, expected);
        PieceTree tree;
        tree.appendOriginal(original);
        QCOMPARE(tree.remove(offset, length), removed);
        QCOMPARE(tree.text(), expected);
        QCOMPARE(tree.length(), expected.size());
        QCOMPARE(tree.lineCount(), expected.count(u'\n') + 1);
        QVERIFY(tree.checkConsistency(nullptr));
    }

    void lineQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<qint64>("start");
        QTest::newRow("empty tree, line 0") << "" << 0LL << 0LL;
        QTest::newRow("empty tree, line 1") << "" << 1LL << -1LL;
        QTest::newRow("negative line") << "a\nb" << -1LL << -1LL;
        QTest::newRow("last line") << "a\nb" << 1LL << 2LL;
        QTest::newRow("past the last line") << "a\nb" << 2LL << -1LL;
        QTest::newRow("empty line after a final line feed") << "a\n" << 1LL << 2LL;
        QTest::newRow("empty lines") << "\n\n\n" << 2LL << 2LL;
        QTest::newRow("CR is no line break") << "a\rb\r\nc" << 1LL << 5LL;
        QTest::newRow("after a pair") << "\U0001F600\nx" << 1LL << 3LL;
    }

    void lineQueries()
    {
        QFETCH(QString, text);
        QFETCH(qint64, line);
        QFETCH(qint64, start);
        PieceTree tree;
        tree.appendOriginal(text);
        QCOMPARE(tree.lineStart(line), start);
        if (start >= 0)
            QCOMPARE(tree.lineAt(start), line);
        // Offsets outside the text belong to the nearer end's line.
        QCOMPARE(tree.lineAt(-5), 0LL);
        QCOMPARE(tree.lineAt(text.size() + 5), tree.lineCount() - 1);
    }

    void readingAnEmptyTreeOrStoppingEarly()
    {
        PieceTree tree;
        QCOMPARE(tree.at(0), QChar());
        QCOMPARE(tree.text(0, 5), QString());
        int calls = 0;
        QVERIFY(tree.forEachChunk(0, 10, [&](QStringView) { return ++calls, true; }));
        QCOMPARE(calls, 0);

        // Three pieces; a reader that answers false after the first hears no more.
        tree.appendOriginal(u"abc");
        tree.insert(1, QStringLiteral("\u4e2d"));
        QCOMPARE(tree.pieceCount(), 3);
        QStringList seen;
        QVERIFY(!tree.forEachChunk(0, 4, [&](QStringView piece) {
            seen << piece.toString();
            return false;
        }));
        QCOMPARE(seen, QStringList{QStringLiteral("a")});
        seen.clear();
        QVERIFY(tree.forEachChunk(1, 3, [&](QStringView piece) {
            seen << piece.toString();
            return true;
        }));
        QCOMPARE(seen, (QStringList{QStringLiteral("\u4e2d"), QStringLiteral("b")}));
        // As stored: the Latin-1 pieces as bytes, nothing widened.
        seen.clear();
        QVERIFY(tree.forEachStoredChunk(0, 4, [&](const PieceTree::StoredPiece& piece) {
            seen << (piece.isLatin1 ? QStringLiteral("L:") + QString(piece.latin1)
                                    : QStringLiteral("U:") + piece.units.toString());
            return true;
        }));
        QCOMPARE(seen, (QStringList{QStringLiteral("L:a"), QStringLiteral("U:\u4e2d"),
                                    QStringLiteral("L:bc")}));
    }

    // The storage's own cuts (chunks, segments) never separate the halves of a pair,
    // wherever the pair stands and however the text arrives.
    void pairsStayWholeInChunks_data()
    {
        QTest::addColumn<QChar>("filler");
        QTest::addColumn<qsizetype>("pairAt");
        QTest::addColumn<qsizetype>("pieceSize");
        const qsizetype capacity = TextChunk::Capacity;
        // In CJK text the chunks are UTF-16 from the start and fill up exactly.
        for (const QChar filler : {QChar(u'a'), QChar(0x4e2d)})
            for (const qsizetype at : {qsizetype(4095), qsizetype(4096), capacity - 2, capacity - 1, capacity,
                                       2 * capacity - 1})
                for (const qsizetype piece : {qsizetype(1), qsizetype(4096), at + 1, qsizetype(1) << 20})
                    QTest::addRow("U+%04x, pair at %lld, pieces of %lld", filler.unicode(), qlonglong(at),
                                  qlonglong(piece))
                        << filler << at << piece;
    }

    void pairsStayWholeInChunks()
    {
        QFETCH(QChar, filler);
        QFETCH(qsizetype, pairAt);
        QFETCH(qsizetype, pieceSize);
        QString text(3 * TextChunk::Capacity, filler);
        for (qsizetype at = 100; at < text.size(); at += 1000)
            text[at] = u'\n';
        const QString pair = QStringLiteral("\U0001F600");
        text.replace(pairAt, 2, pair);
        text.replace(pairAt + 4100, 2, pair);   // and one in text that is UTF-16 by then

        auto pairsWhole = [](const PieceTree& tree, const QString& expected) {
            QString whole;
            bool cut = false;
            tree.forEachChunk(0, tree.length(), [&](QStringView piece) {
                cut = cut || piece.back().isHighSurrogate();
                whole += piece;
                return true;
            });
            return !cut && whole == expected;
        };
        PieceTree original;
        appendInPieces(original, text, pieceSize);
        QVERIFY(pairsWhole(original, text));
        QVERIFY(original.checkConsistency(nullptr));

        // Typed or pasted text goes to the edit buffer by the same rules.
        PieceTree edited;
        edited.appendOriginal(u"xy");
        for (qsizetype at = 0; at < text.size(); at += pieceSize)
            edited.insert(edited.length() - 1, QStringView(text).mid(at, pieceSize));
        QVERIFY(pairsWhole(edited, u'x' + text + u'y'));
    }

    // Text that fits in Latin-1 takes a byte a character, including its line
    // feeds' offsets and the tree; a character outside Latin-1 widens only the
    // segment it stands in.
    void compactStorage_data()
    {
        QTest::addColumn<QString>("sample");      // repeated to 1 MiB
        QTest::addColumn<qsizetype>("wideEvery"); // a CJK character every so many units, 0: none
        QTest::addColumn<double>("maxBytesPerUnit");
        QTest::newRow("ASCII lines") << QString(79, u'w') + u'\n' << qsizetype(0) << 1.05;
        QTest::newRow("Latin-1 lines") << QStringLiteral("caf\u00e9 \u00fcber na\u00efve ").repeated(5) + u'\n'
                                       << qsizetype(0) << 1.05;
        QTest::newRow("ASCII with a CJK character every 100,000") << QString(79, u'w') + u'\n'
                                                                   << qsizetype(100000) << 1.15;
        QTest::newRow("CJK lines") << QStringLiteral("\u6587\u5b57\u4e2d").repeated(20) + u'\n' << qsizetype(0)
                                   << 2.1;
    }

    void compactStorage()
    {
        QFETCH(QString, sample);
        QFETCH(qsizetype, wideEvery);
        QFETCH(double, maxBytesPerUnit);
        const qsizetype units = qsizetype(1) << 20;
        QString text = sample.repeated(units / sample.size() + 1).left(units);
        for (qsizetype at = wideEvery; wideEvery && at < units; at += wideEvery)
            text[at] = QChar(0x4e2d);
        PieceTree tree;
        appendInPieces(tree, text, 65536);
        QCOMPARE(tree.text(), text);
        const double perUnit = double(tree.memoryUsage()) / double(units);
        QVERIFY2(perUnit <= maxBytesPerUnit, qPrintable(QStringLiteral("%1 bytes a unit").arg(perUnit)));
    }

    // Blocks of a file taken as they are (the chunks refer into them): the text,
    // its lines and its memory are the blocks'; text appended after them, Latin-1
    // or not, and edits anywhere change neither the blocks nor what else holds them.
    void blocksTakenAsTheyAre_data()
    {
        QTest::addColumn<QString>("after");   // appended to the original buffer after the blocks
        QTest::newRow("nothing after") << QString();
        QTest::newRow("Latin-1 after") << QStringLiteral("caf\u00e9\nend");
        QTest::newRow("wide after") << QStringLiteral("\u6587\u5b57\n\U0001F600");
    }

    void blocksTakenAsTheyAre()
    {
        QFETCH(QString, after);
        // A block shorter than a chunk, one that ends in the middle of its third
        // chunk, and one of a single line feed.
        QList<QByteArray> blocks = {QByteArray("first\nblock"),
                                    QByteArray("0123456789abcde\n").repeated(5000) + "tail",
                                    QByteArray("\n")};
        const QList<QByteArray> copies = {QByteArray(blocks[0].constData(), blocks[0].size()),
                                          QByteArray(blocks[1].constData(), blocks[1].size()),
                                          QByteArray(blocks[2].constData(), blocks[2].size())};
        PieceTree tree;
        QString model;
        for (const QByteArray& block : blocks) {
            tree.appendOriginalLatin1(block);
            model += QString::fromLatin1(block);
        }
        QCOMPARE(tree.text(), model);
        QCOMPARE(tree.lineCount(), model.count(u'\n') + 1);
        QCOMPARE(tree.lineStart(2), model.indexOf(u'\n', model.indexOf(u'\n') + 1) + 1);
        QVERIFY(tree.memoryUsage() < model.size() + model.size() / 10 + 4096);

        tree.appendOriginal(after);
        model += after;
        QRandomGenerator random(7);
        for (int edit = 0; edit < 300; ++edit) {
            const qint64 at = random.bounded(int(model.size()) + 1);
            if (edit % 3 == 0) {
                const qint64 count = random.bounded(40);
                tree.remove(at, count);
                model.remove(at, count);
            } else {
                const QString typed = edit % 7 == 0 ? QStringLiteral("\u00e9\n") : QStringLiteral("xy");
                tree.insert(at, typed);
                model.insert(at, typed);
            }
        }
        QCOMPARE(tree.text(), model);
        QCOMPARE(tree.lineCount(), model.count(u'\n') + 1);
        QString problem;
        QVERIFY2(tree.checkConsistency(&problem), qPrintable(problem));
        for (int i = 0; i < blocks.size(); ++i)
            QCOMPARE(blocks[i], copies[i]);
        // The tree keeps the blocks' bytes alive once their owners let go.
        blocks.clear();
        QCOMPARE(tree.text(), model);
    }

    // Typing, Backspace and typing again where the last typing ended keep one
    // piece, however the characters are encoded; typing elsewhere starts another.
    void typingKeepsPiecesLong()
    {
        PieceTree tree;
        QString model = QString(10000, u'o');
        tree.appendOriginal(model);
        const qint64 middle = 5000;
        const QString typed = QStringLiteral("ab c\n\u00e9\u4e2d\U0001F600");
        qint64 caret = middle;
        for (int round = 0; round < 200; ++round) {
            for (const QChar c : typed) {
                QVERIFY(tree.insert(caret, QStringView(&c, 1)));
                model.insert(caret++, c);
            }
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(tree.remove(--caret, 1), 1LL);
                model.remove(caret, 1);
            }
        }
        QCOMPARE(tree.text(), model);
        QCOMPARE(tree.pieceCount(), 3);   // original, typed, original
        // Backspace gave the edit buffer back its room: it holds what is typed, no more.
        const qint64 typedUnits = model.size() - 10000;
        QVERIFY2(tree.memoryUsage() < 10000 + 3 * typedUnits + 4096,
                 qPrintable(QString::number(tree.memoryUsage())));

        QVERIFY(tree.insert(0, u"x"));
        QCOMPARE(tree.pieceCount(), 4);
        QVERIFY(tree.insert(1, u"y"));   // after the x: the same piece grows
        QCOMPARE(tree.pieceCount(), 4);
        QCOMPARE(tree.text(0, 3), QStringLiteral("xyo"));
        QVERIFY(tree.checkConsistency(nullptr));
    }

    // ------------------------------------------------------------ snapshots

    void snapshotKeepsTheTextAsItWas_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("edit buffer given back and written again") << QStringLiteral("retype");
        QTest::newRow("Latin-1 chunk widened") << QStringLiteral("widen");
        QTest::newRow("chunk grown past its room") << QStringLiteral("grow");
        QTest::newRow("whole text replaced and let go") << QStringLiteral("swap");
        QTest::newRow("file's bytes replaced and let go") << QStringLiteral("swap read");
    }

    // Each edit here rewrites or reallocates a chunk that the snapshot's pieces
    // point into; the snapshot still reads the text it was taken of.
    void snapshotKeepsTheTextAsItWas()
    {
        QFETCH(QString, edit);
        PieceTree tree;
        if (edit == QLatin1String("swap read")) {
            // The chunks refer into the bytes as read, which only the tree holds:
            // big enough that letting go of them gives the memory back at once.
            tree.appendOriginalLatin1(QByteArray(1 << 22, 'o'));
        } else {
            tree.appendOriginal(QString(10000, u'o'));
        }
        QVERIFY(tree.insert(5000, u"abc"));
        const QString before = tree.text();
        const std::shared_ptr<const TextSnapshot> snapshot = TextSnapshot::of(tree);
        if (edit == QLatin1String("retype")) {
            QCOMPARE(tree.remove(5002, 1), 1LL);   // the end of the edit buffer goes back
            QVERIFY(tree.insert(5002, u"X"));       // and is written again
        } else if (edit == QLatin1String("widen")) {
            QVERIFY(tree.insert(5003, u"\u4e2d"));
        } else if (edit == QLatin1String("grow")) {
            for (int i = 0; i < 100; ++i)
                QVERIFY(tree.insert(5003 + 1000 * i, QString(1000, u'g')));
            tree.appendOriginal(QString(70000, u'e'));
        } else {
            PieceTree fresh;
            fresh.appendOriginal(u"another file");
            tree.swap(fresh);
        }   // the old text goes with fresh
        QVERIFY(tree.text() != before);
        QCOMPARE(snapshot->length(), before.size());
        QCOMPARE(snapshot->text(), before);
    }

    // Snapshots one after another, as typing pauses again and again: each reads the
    // text of its own moment, while the buffers' last chunks move on, chunks are
    // sealed and added, and the edit buffer's last chunk moves from the end of one
    // group of chunks the snapshots share into the next.
    void snapshotsOneAfterAnother()
    {
        PieceTree tree;
        // 2047 chunks of the file: the edit buffer's first chunk ends the second group.
        const qsizetype fileLength = 2047 * TextChunk::Capacity - 20;
        tree.appendOriginalLatin1(QByteArray(fileLength, 'o'));
        tree.appendOriginal(u"end of the file");   // fits the last chunk's room
        // The file's 'o's stay whole; what comes after them is kept to compare.
        struct Taken {
            std::shared_ptr<const TextSnapshot> snapshot;
            qint64 length;
            QString end;
        };
        std::vector<Taken> taken;
        const qint64 keep = fileLength - 1000;
        auto take = [&] { taken.push_back({TextSnapshot::of(tree), tree.length(), tree.text(keep, tree.length())}); };
        take();
        qint64 caret = tree.length() - 5;
        for (int round = 0; round < 4; ++round) {
            // Enough typing to fill and seal an edit chunk or two, in Latin-1 and not.
            for (int i = 0; i < 12; ++i) {
                const QString typed = QString(2000, QChar(u'a' + round))
                                      + QString::fromUtf16(i % 7 == 0 ? u"\u00e9\u4e2d" : u"x");
                QVERIFY(tree.insert(caret, typed));
                caret += typed.size();
            }
            QCOMPARE(tree.remove(caret - 3, 3), 3LL);   // the edit buffer's end given back
            caret -= 3;
            take();
            QVERIFY(tree.insert(caret, u"retyped"));
            caret = keep + (caret * 7) % (tree.length() - keep);
            take();
        }
        for (const Taken& one : taken) {
            qint64 at = 0, strayO = 0;
            QString end;
            one.snapshot->forEachStoredChunk([&](const PieceTree::StoredPiece& piece) {
                const qsizetype size = piece.isLatin1 ? piece.latin1.size() : piece.units.size();
                const qsizetype before = qsizetype(std::clamp<qint64>(keep - at, 0, size));
                if (piece.isLatin1)
                    strayO += before - QByteArrayView(piece.latin1.data(), before).count('o');
                else
                    strayO += before - piece.units.left(before).count(u'o');
                if (before < size)
                    end += piece.isLatin1 ? QString(piece.latin1.mid(before)) : piece.units.mid(before).toString();
                at += size;
                return true;
            });
            QCOMPARE(at, one.length);
            QCOMPARE(strayO, 0);
            QCOMPARE(end, one.end);
        }
    }

    // Read on another thread while this one goes on editing the tree (typing,
    // Backspace, pastes, a char outside Latin-1), the snapshot reads the same text
    // every time. Under the sanitizers this also shows no freed memory is read.
    void snapshotReadWhileEditing()
    {
        QRandomGenerator random(7);
        PieceTree tree;
        appendInPieces(tree, randomText(random, 200000, Kind::Latin1), 65536);
        for (int i = 0; i < 200; ++i)
            QVERIFY(tree.insert(random.bounded(int(tree.length())), randomText(random, 1 + random.bounded(50), Kind(random.bounded(3)))));
        const QString expected = tree.text();
        const std::shared_ptr<const TextSnapshot> snapshot = TextSnapshot::of(tree);
        std::atomic<bool> done{false};
        std::atomic<int> reads{0}, wrong{0};
        std::thread reader([&] {
            while (!done.load() || reads.load() < 3) {
                if (snapshot->text() != expected)
                    ++wrong;
                ++reads;
            }
        });
        qint64 caret = tree.length() / 2;
        for (int step = 0; step < 20000; ++step) {
            const int op = int(random.bounded(10));
            if (op < 6) {
                const QString typed = randomText(random, 1, Kind(random.bounded(3))).left(1);
                tree.insert(caret, typed);
                caret += typed.size();
            } else if (op < 9) {
                if (caret > 0)
                    caret -= tree.remove(caret - 1, 1);
            } else {
                caret = random.bounded(int(tree.length() + 1));
                tree.insert(caret, randomText(random, 1 + random.bounded(5000), Kind(random.bounded(3))));
            }
        }
        done = true;
        reader.join();
        QVERIFY(reads.load() >= 3);
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(snapshot->text(), expected);
        QVERIFY(tree.checkConsistency(nullptr));
    }

    // ------------------------------------------------------------ rebuilding

    void rebuiltTextSharesNothingThatChanges_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("put");   // what stands in place of each match
        QTest::newRow("old retyped at the edit buffer's end") << QStringLiteral("old retype") << QStringLiteral("Lorem");
        QTest::newRow("old given wide text") << QStringLiteral("old widen") << QStringLiteral("Lorem");
        QTest::newRow("old let go with its blocks") << QStringLiteral("old drop") << QStringLiteral("Lorem");
        QTest::newRow("new typed into and cut") << QStringLiteral("new type") << QStringLiteral("Lorem");
        QTest::newRow("new widened") << QStringLiteral("new widen") << QStringLiteral("Lorem");
        QTest::newRow("wide replacement, old edited") << QStringLiteral("old retype") << QStringLiteral("\u4e2d");
        QTest::newRow("wide replacement, new edited") << QStringLiteral("new type") << QStringLiteral("\u4e2d");
    }

    // A text rebuilt from another's snapshot (stretches kept, matches replaced)
    // is the text expected, refers to the old bytes where a kept stretch is long,
    // and from then on an edit of either text, or letting one go, never shows
    // in the other.
    void rebuiltTextSharesNothingThatChanges()
    {
        QFETCH(QString, edit);
        QFETCH(QString, put);
        // A file's block (long plain stretches), a piece read otherwise, then a
        // long stretch typed at the end of the edit buffer: each a long stretch
        // the rebuilt text can refer to.
        QByteArray block = QByteArray("lorem ipsum dolor sit\n").repeated(3000);
        auto old = std::make_unique<PieceTree>();
        old->appendOriginalLatin1(block);
        old->appendOriginal(QStringLiteral("caf\u00e9 lorem\n"));
        QVERIFY(old->insert(old->length(), QString(20000, u't') + QStringLiteral(" end")));
        const QString oldText = old->text();
        const std::shared_ptr<const TextSnapshot> snapshot = TextSnapshot::of(*old);

        // "lorem" replaced in the first lines only (short stretches, copied),
        // then a long stretch kept, the match after the block, the rest kept.
        TextRebuild rebuild(snapshot);
        QString expected;
        qint64 kept = 0;
        const auto keepTo = [&](qint64 to) {
            rebuild.keep(kept, to);
            expected += oldText.mid(kept, to - kept);
            kept = to;
        };
        for (qint64 at = oldText.indexOf(QLatin1String("lorem")); at >= 0 && at < 2000;
             at = oldText.indexOf(QLatin1String("lorem"), at + 5)) {
            keepTo(at);
            rebuild.put(put);
            expected += put;
            kept = at + 5;
        }
        const qint64 wide = oldText.indexOf(QLatin1String("lorem"), block.size());
        keepTo(wide);
        rebuild.put(put);
        expected += put;
        kept = wide + 5;
        keepTo(oldText.size());
        PieceTree fresh;
        rebuild.finish(fresh);
        QCOMPARE(fresh.text(), expected);
        QCOMPARE(fresh.lineCount(), expected.count(u'\n') + 1);
        QString problem;
        QVERIFY2(fresh.checkConsistency(&problem), qPrintable(problem));
        if (put == QLatin1String("Lorem")) {
            // The long kept stretch is the block's own bytes, not a copy.
            bool refers = false;
            fresh.forEachStoredChunk(0, fresh.length(), [&](const PieceTree::StoredPiece& piece) {
                refers = refers || (piece.isLatin1 && piece.latin1.data() >= block.constData()
                                    && piece.latin1.data() < block.constData() + block.size());
                return true;
            });
            QVERIFY(refers);
        }

        QString newExpected = expected;
        QString oldExpected = oldText;
        if (edit == QLatin1String("old retype")) {
            const qint64 end = old->length();
            QCOMPARE(old->remove(end - 3, 3), 3LL);   // the edit buffer's end given back
            QVERIFY(old->insert(end - 3, u"XYZ"));     // and written again
            oldExpected.replace(oldExpected.size() - 3, 3, QStringLiteral("XYZ"));
        } else if (edit == QLatin1String("old widen")) {
            QVERIFY(old->insert(100, u"\u4e2d"));
            QVERIFY(old->insert(old->length(), u"\u4e2d"));
            oldExpected.insert(100, QStringLiteral("\u4e2d"));
            oldExpected += QStringLiteral("\u4e2d");
        } else if (edit == QLatin1String("old drop")) {
            old.reset();
            block = QByteArray();
        } else if (edit == QLatin1String("new type")) {
            for (qint64 at : {qint64(0), fresh.length() / 2, fresh.length()}) {
                QVERIFY(fresh.insert(at, u"typed"));
                newExpected.insert(at, QStringLiteral("typed"));
            }
            QCOMPARE(fresh.remove(fresh.length() - 7, 7), 7LL);
            newExpected.chop(7);
            QVERIFY(fresh.insert(fresh.length(), u"again"));
            newExpected += QStringLiteral("again");
        } else {
            QVERIFY(fresh.insert(fresh.length() / 2, u"\u4e2d"));
            newExpected.insert(expected.size() / 2, QStringLiteral("\u4e2d"));
        }
        QCOMPARE(fresh.text(), newExpected);
        QVERIFY2(fresh.checkConsistency(&problem), qPrintable(problem));
        if (old)
            QCOMPARE(old->text(), oldExpected);
        QCOMPARE(snapshot->text(), oldText);
    }

    // ------------------------------------------------------------ style runs

    void styleRunsAgainstModel_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : seeds())
            QTest::addRow("seed %u", seed) << seed;
    }

    // Styles set, text inserted in a style and removed, against a style per unit.
    void styleRunsAgainstModel()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        StyleRunTree tree;
        QList<int> model;
        for (int step = 0; step < 4000; ++step) {
            const int op = int(random.bounded(100));
            const qint64 size = model.size();
            const qint64 from = random.bounded(int(size + 1));
            const qint64 length = random.bounded(100) < 5 ? random.bounded(int(size + 1)) : random.bounded(8);
            // Style 0 often, so that texts go back to plain.
            const int style = random.bounded(3) == 0 ? 0 : int(random.bounded(4));
            QString what;
            if (op < 40) {
                what = QStringLiteral("setStyle(%1, %2, %3)").arg(from).arg(from + length).arg(style);
                tree.setStyle(from, from + length, style);
                for (qint64 i = from; i < qMin(size, from + length); ++i)
                    model[i] = style;
            } else if (op < 75 || size < 20) {
                const qint64 count = qMin<qint64>(length, 8);   // keeps the model small
                what = QStringLiteral("insert(%1, %2, %3)").arg(from).arg(count).arg(style);
                QVERIFY(tree.insert(from, count, style));
                for (qint64 i = 0; i < count; ++i)
                    model.insert(from, style);
            } else {
                what = QStringLiteral("remove(%1, %2)").arg(from).arg(length);
                QCOMPARE(tree.remove(from, length), qMin(length, size - from));
                model.remove(from, qMin(length, size - from));
            }

            auto fail = [&](const QString& problem) {
                return qPrintable(QStringLiteral("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(what, problem));
            };
            QString problem;
            QVERIFY2(tree.checkConsistency(&problem), fail(problem));
            QVERIFY2(tree.length() == model.size(), fail(QStringLiteral("length %1").arg(tree.length())));
            const bool plain = std::all_of(model.begin(), model.end(), [](int s) { return s == 0; });
            QVERIFY2(tree.isPlain() == plain, fail(QStringLiteral("plain is %1").arg(tree.isPlain())));
            for (qint64 i = -1; i <= model.size(); ++i) {
                const int expected = i >= 0 && i < model.size() ? model[i] : 0;
                QVERIFY2(tree.styleAt(i) == expected, fail(QStringLiteral("styleAt(%1) is %2").arg(i).arg(tree.styleAt(i))));
            }
            const qint64 a = qint64(random.bounded(int(model.size() + 3))) - 1;
            const qint64 b = qint64(random.bounded(int(model.size() + 3))) - 1;
            const qint64 lo = qBound<qint64>(0, a, model.size()), hi = qBound<qint64>(lo, b, model.size());
            // The runs cover [lo, hi) in order, each in the model's style, neighbours different.
            qint64 at = lo;
            int previous = -1;
            for (const StyleRunTree::Run& run : tree.runs(a, b)) {
                QVERIFY2(run.start == at && run.length > 0 && run.style != previous,
                         fail(QStringLiteral("run %1+%2 in %3").arg(run.start).arg(run.length).arg(run.style)));
                for (qint64 i = run.start; i < run.start + run.length; ++i)
                    QVERIFY2(model[i] == run.style, fail(QStringLiteral("run at %1 has style %2").arg(i).arg(run.style)));
                at += run.length;
                previous = run.style;
            }
            QVERIFY2(at == hi, fail(QStringLiteral("runs(%1, %2) end at %3").arg(a).arg(b).arg(at)));
        }
    }

    void styleRunBoundaries()
    {
        StyleRunTree tree;
        QVERIFY(tree.insert(0, 10, 0));
        QVERIFY(tree.isPlain());
        QCOMPARE(tree.runCount(), 0);
        QCOMPARE(tree.runs(-5, 50), (QList<StyleRunTree::Run>{{0, 10, 0}}));
        QVERIFY(tree.runs(4, 4).isEmpty());
        QVERIFY(!tree.insert(11, 1, 2));
        QVERIFY(!tree.insert(-1, 1, 2));
        QVERIFY(!tree.insert(0, -1, 2));
        QCOMPARE(tree.length(), 10);

        tree.setStyle(8, 20, 3);   // cut at the end of the text
        QCOMPARE(tree.runs(0, 10), (QList<StyleRunTree::Run>{{0, 8, 0}, {8, 2, 3}}));
        // Typing at the end in the style before it joins that run.
        QVERIFY(tree.insert(10, 2, 3));
        QCOMPARE(tree.runs(0, 12), (QList<StyleRunTree::Run>{{0, 8, 0}, {8, 4, 3}}));
        QCOMPARE(tree.styleAt(12), 0);
        QCOMPARE(tree.remove(12, 1), 0LL);
        // Removing the styled text leaves a plain one.
        QCOMPARE(tree.remove(8, 100), 4LL);
        QVERIFY(tree.isPlain());
        QCOMPARE(tree.runCount(), 0);
        QCOMPARE(tree.length(), 8);
        // So does setting everything back to the default style.
        tree.setStyle(2, 4, 1);
        tree.setStyle(0, 8, 0);
        QVERIFY(tree.isPlain());
        QCOMPARE(tree.runCount(), 0);
    }
};

QTEST_GUILESS_MAIN(PieceTreeTest)

#include "tst_piecetree.moc"
