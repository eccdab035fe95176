#pragma once
#include <QAbstractScrollArea>
#include <QInputMethodEvent>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <map>
#include <memory>
#include <vector>

class SegmentedLine;
class TextDocument;

// A scrolling, editable view of a TextDocument that lays out only what it shows.
//
// Each document line (paragraph) is laid out with QTextLayout when it comes on
// screen and kept in a bounded cache keyed by line, renumbered when lines come or
// go. A line longer than LongLineUnits is laid out in segments (SegmentedLine),
// and only the segments on screen are kept as layouts, so a key, a paint or a
// caret blink costs what is on screen, never what the line holds.
//
// Text wraps at words at the viewport's width, every row one line spacing high.
// The vertical scroll bar counts document lines (and the rows of a line laid out
// in segments: exact for the segments laid out, estimated for the others until
// they come on screen); the top of the view is a line and a wrapped row inside
// it, so scrolling never lays out lines it does not show.
// A paragraph whose first strong character is right-to-left is laid out
// right-to-left and aligned right.
//
// Offsets count UTF-16 units, as the document's do. The selection is an anchor
// and a position (the caret); they are equal when nothing is selected.
//
// States: focused (the caret blinks) or not; with or without an input method's
// preedit text (drawn at the caret, not in the document); and, while the left
// button is held, selecting by characters, words or lines.
class TextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Lines longer than this are laid out in segments.
    static constexpr qint64 LongLineUnits = 8192;

    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    TextDocument* document() const { return m_document; }

    qint64 selectionAnchor() const { return m_anchor; }
    qint64 selectionPosition() const { return m_position; }
    qint64 caretPosition() const { return m_position; }
    qint64 selectionStart() const { return std::min(m_anchor, m_position); }
    qint64 selectionEnd() const { return std::max(m_anchor, m_position); }
    bool hasSelection() const { return m_anchor != m_position; }
    QString selectedText() const;
    // Both clamped to the text; position is where the caret stands.
    void setSelection(qint64 anchor, qint64 position);
    void setCaretPosition(qint64 position) { setSelection(position, position); }

    // Replaces the selection by text, as typing does; the caret ends after it.
    // Everything typed, entered by an input method or inserted comes through here.
    virtual void insertText(const QString& text);
    // Whether edits from outside the keys (a screen reader's) may change the text.
    virtual bool acceptsEdits() const { return true; }

    // The offset nearest point, in viewport coordinates.
    qint64 positionAt(const QPoint& point) const;
    // The caret's rectangle in viewport coordinates; empty when its row is not shown.
    QRect caretRect() const;
    // The rectangle of the character at offset in viewport coordinates; empty when
    // it stands too far from what is shown to be placed without laying out more.
    QRect characterRect(qint64 offset) const;
    // The visual row holding offset, as [start, end).
    void rowBounds(qint64 offset, qint64* start, qint64* end) const;
    // The unit (grapheme, word, sentence) of text around at, as [*first, *last).
    static void unitAround(const QString& text, qsizetype at, QTextBoundaryFinder::BoundaryType kind,
                           qsizetype* first, qsizetype* last);
    qint64 lineAt(qint64 offset) const;
    qint64 lineStart(qint64 line) const;

    // Scrolls so that the caret's row is shown. The line to show is settled at
    // once (the scroll bar follows); the row inside it, which needs the line laid
    // out, when the view is next painted or asked where something is.
    void ensureCaretVisible();
    // The top of the view: a document line and a wrapped row inside it.
    qint64 topLine() const;
    int topRow() const;

    // The character formats style ids stand for (index = style id; 0 is the default).
    void setStyleFormats(const QList<QTextCharFormat>& formats);
    QString preeditText() const { return m_preedit; }

    // Work done, for tests and the benchmark: layouts built and UTF-16 units laid
    // out (segments of long lines included), and lines held in the cache.
    qint64 layoutsBuilt() const { return m_layoutsBuilt; }
    qint64 unitsLaidOut() const { return m_unitsLaidOut; }
    int cachedLines() const { return int(m_cache.size()); }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void caretMoved(qint64 position);
    void selectionChanged();

protected:
    // Where the caret keys go from offset: a character as the person sees one, a word.
    qint64 nextChar(qint64 offset) const;
    qint64 previousChar(qint64 offset) const;
    qint64 nextWord(qint64 offset) const;
    qint64 previousWord(qint64 offset) const;
    // Removes [from, to) and leaves the caret at from.
    void remove(qint64 from, qint64 to);
    // A press at point now would be the third click after a double click: it selects the line.
    bool isTripleClick(const QPoint& point) const;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // One caret step from offset, forward or back, by mode within the line's layout.
    qint64 step(qint64 offset, bool forward, QTextLayout::CursorMode mode) const;
    // A layout of part of a line: the whole line, or a segment of a long one.
    struct Piece {
        qint64 start = 0;   // in the line
        QTextLayout* layout = nullptr;
        int firstRow = 0;   // of the line
        int rows = 1;       // that belong to it; a segment's layout may hold one more, the next one's
    };
    struct LongLine;
    struct Line {
        qint64 length = 0;
        bool rightToLeft = false;
        int rows = 1;
        std::unique_ptr<QTextLayout> layout;   // a short line's
        std::unique_ptr<LongLine> segmented;   // a long line's
    };
    // A place in the view's rows: a document line and a wrapped row of it.
    struct RowPos {
        qint64 line = 0;
        int row = 0;
        bool operator<(const RowPos& other) const
        {
            return line < other.line || (line == other.line && row < other.row);
        }
        bool operator==(const RowPos& other) const { return line == other.line && row == other.row; }
    };
    enum class Move {
        NextChar, PreviousChar, NextWord, PreviousWord, RowStart, RowEnd, Up, Down,
        PageUp, PageDown, Start, End
    };
    enum class Unit { Character, Word, Line };

    void documentAboutToChange(qint64 position, qint64 removed, qint64 added);
    void documentChanged(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
                         qint64 feedsRemoved, qint64 feedsAdded);

    // The cached layout of line, built when missing.
    Line& line(qint64 line) const;
    std::unique_ptr<QTextLayout> layOut(qint64 line, qint64 lineStart, const QString& text,
                                        bool rightToLeft) const;
    QTextOption optionFor(bool rightToLeft) const;
    void positionRows(QTextLayout* layout) const;
    QList<QTextLayout::FormatRange> styleFormats(qint64 from, qint64 length) const;
    // The piece of line holding offset (in the line); before: the one holding the unit before it.
    Piece pieceAt(qint64 lineNumber, qint64 offset, bool before = false) const;
    Piece pieceOfRow(qint64 lineNumber, int row) const;
    void segmentRows(LongLine& segmented) const;
    QTextLayout* segmentLayout(LongLine& segmented, int segment) const;
    // Lays out a segment whose rows were estimated, and counts its line's rows again.
    void layOutSegment(LongLine& segmented, int segment) const;
    // The line of a piece's layout showing row (of the line).
    static QTextLine rowLine(const Piece& piece, int row);
    // Lays out what the rows shown from top hold; answers whether any count of rows changed.
    bool layOutRows(RowPos top) const;
    // Whether the lines of a screen from top may hold a long line.
    bool mayShowLongLine(RowPos top) const;
    void evictLayouts() const;
    void dropLayouts();

    // Offsets inside a piece, shifted past the preedit where it is drawn.
    static qint64 toLayout(const Piece& piece, qint64 offset);
    static qint64 fromLayout(const Piece& piece, qint64 position);

    RowPos rowOf(qint64 offset) const;
    RowPos lastRow() const;
    // rows rows further (back for a negative count), stopping at the ends; *moved gets how far it went.
    RowPos moveRows(RowPos from, qint64 rows, qint64* moved = nullptr) const;
    RowPos maxTop() const;
    int fullRows() const;
    qreal rowHeight() const;
    qreal textWidth() const;
    // The row at y in viewport coordinates, and the y of a row when near what is shown.
    RowPos rowAtY(qreal y) const;
    bool rowY(RowPos row, qreal* y) const;
    // Where offset stands when its row is shown: the row's top, the layout line
    // and the offset inside the piece; false when the row is not shown.
    struct Place {
        RowPos row;
        qreal y = 0;
        Piece piece;
        QTextLine line;
        qint64 local = 0;
    };
    bool placeOf(qint64 offset, Place* place) const;
    qint64 positionInRow(RowPos row, qreal x) const;
    void rowRange(RowPos row, qint64* start, qint64* end) const;

    qint64 moved(qint64 from, Move move) const;
    void wordAt(qint64 offset, qint64* start, qint64* end) const;
    qint64 xOf(qint64 offset) const;
    void moveCaret(Move move, bool extend);
    void selectTo(qint64 position);

    void viewportResized();
    void setTop(RowPos top);
    // The top that ensureCaretVisible left to be settled, settled now.
    void settleTop() const;
    // A top with about rows rows from it to the start of line, counting a line not
    // laid out as one row: lays out nothing.
    RowPos estimatedTopAbove(qint64 line, qint64 rows) const;
    // The rows from the top of the view to the start of line, at most limit,
    // counting a line not laid out as one row (never more than it has): lays out nothing.
    qint64 estimatedRowsTo(qint64 line, qint64 limit) const;
    void scrollRows(qint64 rows);
    // The scroll bar counts document lines, and the rows of lines laid out in
    // segments: a line of megabytes can be scrolled through like many lines.
    qint64 scrollValueOf(RowPos row) const;
    RowPos rowOfScrollValue(qint64 value) const;
    void updateScrollBar();
    void restartBlink();
    void updateCaret();
    // Asks for rect (all of the viewport when null) to be painted, at most once a
    // frame: changes that come faster than frames are painted together.
    void scheduleRepaint(const QRect& rect = QRect());
    void flushRepaint();
    void dropPreedit();

    TextDocument* m_document;
    qint64 m_anchor = 0;
    qint64 m_position = 0;
    qreal m_desiredX = -1;   // kept by Up, Down, PageUp, PageDown
    qint64 m_topLine = 0;
    int m_topRow = 0;
    // Set by ensureCaretVisible until settled: the offset whose row the top is to
    // show exactly, at the top of the view or at its bottom. m_topLine then holds
    // the line that row is in (at the top) or an estimate (at the bottom).
    mutable qint64 m_follow = -1;
    mutable bool m_followAtBottom = false;

    mutable std::map<qint64, Line> m_cache;
    // Rows beyond the first of every line laid out in segments, by line; kept when
    // the line's layouts leave the cache, as long as the line is unchanged.
    mutable std::map<qint64, qint64> m_extraRows;
    mutable bool m_scrollBarStale = false;
    mutable qint64 m_layoutsBuilt = 0;
    mutable qint64 m_unitsLaidOut = 0;
    mutable qint64 m_rowsRefined = 0;   // counts of rows that changed from an estimate
    mutable bool m_maxTopKnown = false;
    mutable RowPos m_maxTop;
    qreal m_laidOutWidth = -1;
    QList<QTextCharFormat> m_formats;

    bool m_caretShown = true;
    QRect m_caretPainted;   // where the caret was last drawn, for the blink
    QBasicTimer m_blink;
    QBasicTimer m_frame;         // runs while a repaint waits for the next frame
    QElapsedTimer m_sincePaint;  // since the viewport was last painted
    bool m_repaintAll = false;   // waiting: all of the viewport, or m_repaintRect
    QRect m_repaintRect;

    QString m_preedit;
    int m_preeditCursor = 0;
    QList<QInputMethodEvent::Attribute> m_preeditAttributes;

    Unit m_selectUnit = Unit::Character;
    bool m_selecting = false;
    qint64 m_selectionOrigin = 0;   // anchor of a word or line selection being dragged
    qint64 m_selectionOriginEnd = 0;
    QPoint m_lastMouse;
    QBasicTimer m_autoScroll;
    QBasicTimer m_tripleClick;
    QPoint m_doubleClickPoint;

    QString m_removedText;   // for the accessibility remove event
};
