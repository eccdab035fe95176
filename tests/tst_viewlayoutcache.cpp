// SPDX-License-Identifier: GPL-3.0-or-later
// The view's layout cache on its own: a document and a host that stands for the
// view's size, no widget.
#include "engine/TextDocument.h"
#include "engine/view/ViewLayoutCache.h"

#include <QFontDatabase>
#include <QTest>

namespace {

using RowPos = ViewLayoutCache::RowPos;

// A view of fixed size and font, with the caret where a test puts it.
class FixedHost : public ViewLayoutCache::Host {
public:
    QFont layoutFont() const override { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }
    qreal wrapWidth() const override { return width; }
    int rowsShown() const override { return rows; }
    qint64 caretOffset() const override { return caret; }

    qreal width = 300;
    int rows = 10;
    qint64 caret = 0;
};

// A document tied to a cache as a view ties them: every change reaches the cache.
struct Fixture {
    explicit Fixture(const QString& text)
    {
        document.setText(text);
        QObject::connect(&document, &TextDocument::changed, &document, [this](const TextDocument::Change& change) {
            cache.documentChanged(change.position, change.removed, change.added, change.firstLine,
                                  change.lineFeedsRemoved, change.lineFeedsAdded);
        });
    }
    TextDocument document;
    FixedHost host;
    ViewLayoutCache cache {&document, &host};
};

QString words(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    return text;
}

} // namespace

class ViewLayoutCacheTest : public QObject {
    Q_OBJECT
private slots:
    void rowsTileEveryLine_data();
    void rowsTileEveryLine();
    void editsRenumberAndKeepOtherLines();
    void longLineRowsCountInScrollValues();
    void preeditIsLaidOutAtTheCaret();
};

void ViewLayoutCacheTest::rowsTileEveryLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short and wrapped lines") << QStringLiteral("one\n") + words(60) + QStringLiteral("\n\nlast");
    QTest::newRow("right to left") << QStringLiteral("abc\n")
                                          + QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ").repeated(30);
    QTest::newRow("a long line in segments") << QStringLiteral("top\n") + words(3000) + QStringLiteral("\nend");
}

void ViewLayoutCacheTest::rowsTileEveryLine()
{
    // Walking the rows one by one from the first to the last, each row's range
    // starts where the last one ended, every offset in it maps to that row, and
    // the offset at a row's start is found again from its x.
    QFETCH(QString, text);
    Fixture fixture(text);
    ViewLayoutCache& cache = fixture.cache;
    const TextDocument& document = fixture.document;

    RowPos at;
    qint64 expectedStart = 0;
    qint64 rows = 0;
    qint64 end = -1;
    bool wrapped = false;
    for (;;) {
        qint64 start = -1;
        cache.rowRange(at, &start, &end);
        QCOMPARE(start, expectedStart);
        QVERIFY2(end >= start, qPrintable(QStringLiteral("row %1.%2").arg(at.line).arg(at.row)));
        for (qint64 offset = start; offset < end; offset += std::max<qint64>(1, (end - start) / 7)) {
            if (offset > start && document.at(offset).isLowSurrogate())
                continue;
            QVERIFY2(cache.rowOf(offset) == at, qPrintable(QStringLiteral("offset %1").arg(offset)));
        }
        // (Right to left, a row's start stands at its right edge, where its end does too.)
        if (!cache.line(at.line).rightToLeft)
            QCOMPARE(cache.positionInRow(at, qreal(cache.xOf(start))), start);
        wrapped = wrapped || at.row > 0;
        ++rows;
        qint64 moved = 0;
        const RowPos next = cache.moveRows(at, 1, &moved);
        if (moved == 0)
            break;
        // A row ends at its line's end (then the line feed comes) or where the next row starts.
        expectedStart = next.line != at.line ? end + 1 : end;
        at = next;
    }
    QCOMPARE(at, cache.lastRow());
    QCOMPARE(end, document.length());
    QVERIFY(wrapped);
    qint64 back = 0;
    QCOMPARE(cache.moveRows(at, -rows, &back), RowPos());
    QCOMPARE(back, rows - 1);
}

void ViewLayoutCacheTest::editsRenumberAndKeepOtherLines()
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    Fixture fixture(text);
    ViewLayoutCache& cache = fixture.cache;
    for (qint64 line = 0; line < 40; ++line)
        cache.line(line);
    const qint64 built = cache.layoutsBuilt();

    // Two lines come in at line 5: only the line edited is laid out again, and
    // the lines after it keep their layouts under their new numbers.
    fixture.document.insert(fixture.document.lineStart(5) + 2, u"X\nnew\n");
    for (qint64 line = 0; line < 42; ++line) {
        const QString shown = cache.line(line).layout->text();
        QCOMPARE(shown, fixture.document.text(fixture.document.lineStart(line), fixture.document.lineLength(line)));
    }
    QCOMPARE(cache.layoutsBuilt() - built, 3);

    // Eviction keeps a screen and its slack around the top, and the caret's line.
    fixture.host.rows = 2;
    fixture.host.caret = fixture.document.lineStart(41);
    for (qint64 line = 0; line < 42; ++line)
        cache.line(line);
    fixture.document.setText(fixture.document.text() + QStringLiteral("more\n").repeated(100));
    for (qint64 line = 0; line < 140; ++line)
        cache.line(line);
    cache.evict(0);
    QVERIFY(cache.cachedLines() < 140);
    const qint64 before = cache.layoutsBuilt();
    cache.line(0);
    cache.line(fixture.document.lineAt(fixture.host.caret));
    QCOMPARE(cache.layoutsBuilt(), before);
    cache.line(139);
    QCOMPARE(cache.layoutsBuilt(), before + 1);
}

void ViewLayoutCacheTest::longLineRowsCountInScrollValues()
{
    // A scroll value counts a line a row, except a long line, which counts all its rows.
    Fixture fixture(QStringLiteral("a\nb\n") + words(4000) + QStringLiteral("\nc\nd"));
    ViewLayoutCache& cache = fixture.cache;
    QVERIFY(cache.line(2).length > ViewLayoutCache::LongLineUnits);
    QVERIFY(cache.isLongLine(2));
    QVERIFY(!cache.isLongLine(1));
    QVERIFY(cache.rowsChanged());
    const int rows = cache.line(2).rows;
    QVERIFY(rows > 10);

    const RowPos last = cache.lastRow();
    QCOMPARE(cache.scrollValueOf(last), qint64(4 + rows - 1));
    for (qint64 value = 0; value <= cache.scrollValueOf(last); ++value)
        QCOMPARE(cache.scrollValueOf(cache.rowOfScrollValue(value)), value);
    QCOMPARE(cache.rowOfScrollValue(3), (RowPos {2, 1}));
    QCOMPARE(cache.rowOfScrollValue(2 + rows), (RowPos {3, 0}));

    // Laying out a screen in the middle of it makes its rows exact and may count
    // them again; the values still map back and forth.
    cache.layOutRows(RowPos {2, rows / 2});
    for (qint64 value = 0; value <= cache.scrollValueOf(cache.lastRow()); ++value)
        QCOMPARE(cache.scrollValueOf(cache.rowOfScrollValue(value)), value);
}

void ViewLayoutCacheTest::preeditIsLaidOutAtTheCaret()
{
    Fixture fixture(QStringLiteral("first\nsecond line\nthird"));
    ViewLayoutCache& cache = fixture.cache;
    fixture.host.caret = fixture.document.lineStart(1) + 3;   // "sec|ond"
    cache.line(1);
    cache.setPreedit(QStringLiteral("PRE"), {});
    cache.dropCaretLine();
    const ViewLayoutCache::Piece piece = cache.pieceAt(1, 3);
    QCOMPARE(piece.layout->preeditAreaPosition(), 3);
    QCOMPARE(piece.layout->preeditAreaText(), QStringLiteral("PRE"));
    // Offsets after the caret stand past the preedit in the layout, and come back.
    QCOMPARE(ViewLayoutCache::toLayout(piece, 2), qint64(2));
    QCOMPARE(ViewLayoutCache::toLayout(piece, 5), qint64(8));
    QCOMPARE(ViewLayoutCache::fromLayout(piece, 8), qint64(5));
    QCOMPARE(ViewLayoutCache::fromLayout(piece, 4), qint64(3));   // inside the preedit: at the caret
    // Other lines have none.
    QVERIFY(cache.pieceAt(0, 0).layout->preeditAreaText().isEmpty());

    cache.setPreedit(QString(), {});
    cache.dropCaretLine();
    QVERIFY(cache.pieceAt(1, 3).layout->preeditAreaText().isEmpty());
}

QTEST_MAIN(ViewLayoutCacheTest)
#include "tst_viewlayoutcache.moc"
