// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/view/ViewLayoutCache.h"

#include <QAbstractScrollArea>
#include <QInputMethodEvent>
#include <QBasicTimer>
#include <QList>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class FramePacer;
class TextDocument;
class ViewInput;
class ViewPainter;

// A scrolling, editable view of a TextDocument that lays out only what it shows.
//
// The widget owns three parts, each with one role: the layout cache
// (ViewLayoutCache: laid-out lines and the geometry of their rows), the painter
// (ViewPainter: rows, selection, caret) and the input (ViewInput: keys, mouse,
// input methods). It keeps the selection, the top of the view and the scroll bar,
// and paces its repaints with a FramePacer.
//
// The vertical scroll bar counts document lines (and the rows of a line laid out
// in segments: exact for the segments laid out, estimated for the others until
// they come on screen); the top of the view is a line and a wrapped row inside
// it, so scrolling never lays out lines it does not show.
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
    static constexpr qint64 LongLineUnits = ViewLayoutCache::LongLineUnits;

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

    // Where the view stands (the selection and the top row), to come back to
    // after another text was shown for a while.
    struct Standing {
        qint64 anchor = 0;
        qint64 position = 0;
        qint64 topLine = 0;
        int topRow = 0;
    };
    Standing standing() const;
    void restoreStanding(const Standing& standing);

    // Scrolls so that the caret's row is shown. The line to show is settled at
    // once (the scroll bar follows); the row inside it, which needs the line laid
    // out, when the view is next painted or asked where something is.
    void ensureCaretVisible();
    // The top of the view: a document line and a wrapped row inside it.
    qint64 topLine() const;
    int topRow() const;

    // The character formats style ids stand for (index = style id; 0 is the default).
    void setStyleFormats(const QList<QTextCharFormat>& formats);
    QString preeditText() const;

    // Zoom: the text is drawn steps points larger than the widget's font (smaller
    // for a negative count), within readable bounds. Ctrl++, Ctrl+=, Ctrl+-,
    // Ctrl+wheel and Ctrl+0 (back to 0) change it; zoomChanged tells.
    int zoom() const { return m_zoom; }
    void setZoom(int steps);
    // The font the text is laid out and drawn in: the widget's, zoomed.
    QFont textFont() const;

    // Tab characters stand to the next multiple of spaces spaces' width in the text
    // font, or the one after when the next is less than a space away.
    void setTabWidth(int spaces);
    int tabWidth() const;

    // Marks: ranges drawn with a quiet background under the selection (occurrences
    // of a search term). The finder is asked, at every paint, for the ranges to
    // mark that meet [from, to), the text of the rows shown, reading what it needs
    // of the text around them; never for text off screen. Null: nothing marked.
    using Range = std::pair<qint64, qint64>;
    using MarkFinder = std::function<std::vector<Range>(qint64 from, qint64 to)>;
    void setMarkFinder(MarkFinder finder);
    bool hasMarkFinder() const { return bool(m_markFinder); }
    // The marks of the rows shown now, as document offsets [start, end), in order.
    std::vector<Range> shownMarks() const;

    // Work done, for tests and the benchmark: layouts built and UTF-16 units laid
    // out (segments of long lines included), and lines held in the cache.
    qint64 layoutsBuilt() const;
    qint64 unitsLaidOut() const;
    int cachedLines() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void caretMoved(qint64 position);
    void selectionChanged();
    void zoomChanged(int steps);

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
    friend class ViewInput;
    using RowPos = ViewLayoutCache::RowPos;
    using Piece = ViewLayoutCache::Piece;
    class CacheHost;

    void documentAboutToChange(qint64 position, qint64 removed, qint64 added);
    void documentChanged(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
                         qint64 feedsRemoved, qint64 feedsAdded);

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

    void viewportResized();
    void setTop(RowPos top);
    // The top that ensureCaretVisible left to be settled, settled now.
    void settleTop() const;
    void scrollRows(qint64 rows);
    void updateScrollBar();
    void restartBlink();
    void updateCaret();
    // Asks for rect (all of the viewport when null) to be painted, at most once a
    // frame: changes that come faster than frames are painted together.
    void scheduleRepaint(const QRect& rect = QRect());
    // The same for a part of the viewport; nothing when rect is empty.
    void repaintPart(const QRect& rect);
    void flushRepaint();
    // Everything laid out again, keeping the top line: the font or the tab stops changed.
    void layOutAgain();
    // Ctrl+wheel: zooms by whole notches, high-resolution wheels by what they add up to.
    void wheelZoom(QWheelEvent* event);
    // The text of the rows shown, as [start, end).
    void shownRange(qint64* start, qint64* end) const;
    // The rows of the viewport holding the offsets [from, to]; empty when none is shown.
    QRect rowsBand(qint64 from, qint64 to) const;
    // The rows of the viewport a change at position in firstLine reached: that
    // line's rows, and all below them when lines or rows came or went; empty when
    // the change is not shown.
    QRect changedRows(qint64 position, qint64 firstLine, bool linesChanged, int oldRows) const;

    TextDocument* m_document;
    std::unique_ptr<CacheHost> m_host;
    std::unique_ptr<ViewLayoutCache> m_cache;
    std::unique_ptr<ViewPainter> m_painter;
    ViewInput* m_input;    // a child
    FramePacer* m_pacer;   // a child, pacing the viewport's repaints
    qint64 m_anchor = 0;
    qint64 m_position = 0;
    qint64 m_topLine = 0;
    int m_topRow = 0;
    // Set by ensureCaretVisible until settled: the offset whose row the top is to
    // show exactly, at the top of the view or at its bottom. m_topLine then holds
    // the line that row is in (at the top) or an estimate (at the bottom).
    mutable qint64 m_follow = -1;
    mutable bool m_followAtBottom = false;
    qreal m_laidOutWidth = -1;

    bool m_caretShown = true;
    QRect m_caretPainted;   // where the caret was last drawn, for the blink
    QBasicTimer m_blink;
    bool m_repaintAll = false;   // waiting: all of the viewport, or m_repaintRect
    QRect m_repaintRect;

    QString m_removedText;   // for the accessibility remove event

    int m_zoom = 0;
    int m_wheelZoomDelta = 0;   // of a wheel that turns less than a notch at a time
    MarkFinder m_markFinder;
    int m_changedLineRows = 0;   // the rows of the line a change starts in, before it (0: unknown)
};
