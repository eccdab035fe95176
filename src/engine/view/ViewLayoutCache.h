// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QInputMethodEvent>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <map>
#include <memory>

class TextDocument;

// The laid-out lines of a document and the geometry of their rows, for a view
// that shows only some of them.
//
// Each document line (paragraph) is laid out with QTextLayout when first asked
// for and kept in a bounded cache keyed by line, renumbered when lines come or go.
// A line longer than LongLineUnits is laid out in segments (SegmentedLine), and
// only the segments asked for are kept as layouts, so a key, a paint or a caret
// blink costs what is on screen, never what the line holds.
//
// Text wraps at words at the host's width, every row one line spacing high
// (rounded up to whole pixels). A place in the rows is a document line and a
// wrapped row of it; the rows of a line laid out in segments are exact for the
// segments laid out and estimated for the others until they are. A paragraph
// whose first strong character is right-to-left is laid out right-to-left and
// aligned right.
//
// It holds no widget: what it lays out for (font, width, rows shown, where the
// caret stands) it asks of its host, and the host tells it of every change to
// the document (documentChanged), before anything else reads it.
class ViewLayoutCache {
public:
    // Lines longer than this are laid out in segments.
    static constexpr qint64 LongLineUnits = 8192;
    // Room around the text, as a text area's document margin.
    static constexpr qreal Margin = 4;

    // What the cache lays out for.
    class Host {
    public:
        virtual ~Host() = default;
        virtual QFont layoutFont() const = 0;
        // The width rows wrap at.
        virtual qreal wrapWidth() const = 0;
        // The rows a screen shows in full.
        virtual int rowsShown() const = 0;
        // Where a preedit is drawn, and whose line is never evicted.
        virtual qint64 caretOffset() const = 0;
    };

    // A place in the rows: a document line and a wrapped row of it.
    struct RowPos {
        qint64 line = 0;
        int row = 0;
        bool operator<(const RowPos& other) const
        {
            return line < other.line || (line == other.line && row < other.row);
        }
        bool operator==(const RowPos& other) const { return line == other.line && row == other.row; }
    };
    // A layout of part of a line: the whole line, or a segment of a long one.
    struct Piece {
        qint64 start = 0;   // in the line
        QTextLayout* layout = nullptr;
        int firstRow = 0;   // of the line
        int rows = 1;       // that belong to it; a segment's layout may hold one more, the next one's
    };
    struct LongLine;
    struct Line {
        Line();
        Line(Line&&) noexcept;
        Line& operator=(Line&&) noexcept;
        ~Line();
        qint64 length = 0;
        bool rightToLeft = false;
        int rows = 1;
        std::unique_ptr<QTextLayout> layout;   // a short line's
        std::unique_ptr<LongLine> segmented;   // a long line's
    };

    ViewLayoutCache(const TextDocument* document, const Host* host);
    ~ViewLayoutCache();
    ViewLayoutCache(const ViewLayoutCache&) = delete;
    ViewLayoutCache& operator=(const ViewLayoutCache&) = delete;

    // Whole pixels, so that every row stands on the pixel grid as every other.
    qreal rowHeight() const;
    // How far a row's ink may stand beyond its row, above or below: glyphs taller
    // than the font's ascent (accents over capitals) or deeper than its descent.
    qreal inkReach() const;

    // The character formats style ids stand for (index = style id; 0 is the default).
    // Drops every layout.
    void setStyleFormats(const QList<QTextCharFormat>& formats);
    // Tab stops every spaces spaces' width in the host's font; a tab is never
    // narrower than a space (it runs to the stop after). Drops every layout.
    void setTabWidth(int spaces);
    int tabWidth() const { return m_tabSpaces; }
    // An input method's preedit, laid out at the caret inside its line (once the
    // caret's line is laid out again: dropCaretLine).
    void setPreedit(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes);
    const QString& preedit() const { return m_preedit; }
    // The caret's line is laid out again when next asked for.
    void dropCaretLine();

    // The cached layout of line, built when missing.
    Line& line(qint64 line) const;
    // The rows of line when it is cached, else 0: lays out nothing.
    int cachedRows(qint64 line) const;
    // The piece of line holding offset (in the line); before: the one holding the unit before it.
    Piece pieceAt(qint64 lineNumber, qint64 offset, bool before = false) const;
    Piece pieceOfRow(qint64 lineNumber, int row) const;
    // The line of a piece's layout showing row (of the line).
    static QTextLine rowLine(const Piece& piece, int row);
    // Offsets inside a piece, shifted past the preedit where it is drawn.
    static qint64 toLayout(const Piece& piece, qint64 offset);
    static qint64 fromLayout(const Piece& piece, qint64 position);

    RowPos rowOf(qint64 offset) const;
    RowPos lastRow() const;
    // rows rows further (back for a negative count), stopping at the ends; *moved gets how far it went.
    RowPos moveRows(RowPos from, qint64 rows, qint64* moved = nullptr) const;
    // The highest top that still fills a screen to the last row.
    RowPos maxTop() const;
    void forgetMaxTop() { m_maxTopKnown = false; }
    // The offset nearest x in row, and the offsets row holds as [start, end).
    qint64 positionInRow(RowPos row, qreal x) const;
    void rowRange(RowPos row, qint64* start, qint64* end) const;
    qint64 xOf(qint64 offset) const;
    // One caret step from offset, forward or back, by mode within the line's layout.
    qint64 step(qint64 offset, bool forward, QTextLayout::CursorMode mode) const;
    // One caret step from offset to the right or the left on screen: through mixed
    // directions as they are drawn; from a line's last place on screen on to the
    // next line's start (the end of the previous one, against its direction).
    qint64 visualStep(qint64 offset, bool toRight) const;
    // Whether the line holding offset runs right to left.
    bool isRightToLeftAt(qint64 offset) const;

    // Lays out what the rows of a screen from top hold; answers whether any count of rows changed.
    bool layOutRows(RowPos top) const;
    // Whether the lines of a screen from top may hold a long line.
    bool mayShowLongLine(RowPos top) const;
    // A top with about rows rows from it to the start of line, counting a line not
    // laid out as one row: lays out nothing.
    RowPos estimatedTopAbove(qint64 line, qint64 rows) const;
    // The rows from top to the start of line, at most limit, counting a line not
    // laid out as one row (never more than it has): lays out nothing.
    qint64 estimatedRowsTo(RowPos top, qint64 line, qint64 limit) const;

    // A scroll value counts document lines, and the rows of lines laid out in
    // segments: a line of megabytes can be scrolled through like many lines.
    qint64 scrollValueOf(RowPos row) const;
    RowPos rowOfScrollValue(qint64 value) const;
    bool isLongLine(qint64 line) const { return m_extraRows.count(line) > 0; }
    // Whether the rows of a long line changed since the last clearRowsChanged().
    bool rowsChanged() const { return m_rowsChanged; }
    void clearRowsChanged() { m_rowsChanged = false; }
    // Counts of rows that changed from an estimate, so far.
    qint64 rowsRefined() const { return m_rowsRefined; }

    // Keeps the lines near those a screen from topLine shows, and the caret's.
    void evict(qint64 topLine) const;
    void clear();
    // The document changed: the lines it reached are laid out again when asked for,
    // those after it renumbered.
    void documentChanged(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
                         qint64 feedsRemoved, qint64 feedsAdded);

    // Work done: layouts built and UTF-16 units laid out (segments of long lines
    // included), and lines held.
    qint64 layoutsBuilt() const { return m_layoutsBuilt; }
    qint64 unitsLaidOut() const { return m_unitsLaidOut; }
    int cachedLines() const { return int(m_cache.size()); }

private:
    std::unique_ptr<QTextLayout> layOut(qint64 line, qint64 lineStart, const QString& text,
                                        bool rightToLeft) const;
    QTextOption optionFor(bool rightToLeft) const;
    qreal tabStopDistance() const;
    void breakRows(QTextLayout* layout) const;
    // A tab that would end less than a space after the text before it runs on to
    // the stop after: text that ends a hair before a stop keeps a gap.
    void widenThinTabs(QTextLayout* layout) const;
    void positionRows(QTextLayout* layout) const;
    QList<QTextLayout::FormatRange> styleFormats(qint64 from, qint64 length) const;
    void segmentRows(LongLine& segmented) const;
    QTextLayout* segmentLayout(LongLine& segmented, int segment) const;
    // Lays out a segment whose rows were estimated, and counts its line's rows again.
    void layOutSegment(LongLine& segmented, int segment) const;

    const TextDocument* m_document;
    const Host* m_host;
    mutable std::map<qint64, Line> m_cache;
    // Rows beyond the first of every line laid out in segments, by line; kept when
    // the line's layouts leave the cache, as long as the line is unchanged.
    mutable std::map<qint64, qint64> m_extraRows;
    mutable bool m_rowsChanged = false;
    mutable qint64 m_layoutsBuilt = 0;
    mutable qint64 m_unitsLaidOut = 0;
    mutable qint64 m_rowsRefined = 0;
    mutable bool m_maxTopKnown = false;
    mutable RowPos m_maxTop;
    QList<QTextCharFormat> m_formats;
    QString m_preedit;
    QList<QInputMethodEvent::Attribute> m_preeditAttributes;
    int m_tabSpaces = 8;
};
