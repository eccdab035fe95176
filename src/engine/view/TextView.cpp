// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/view/TextView.h"

#include "engine/TextDocument.h"
#include "engine/view/FramePacer.h"
#include "engine/view/TextViewAccessible.h"
#include "engine/view/ViewInput.h"
#include "engine/view/ViewPainter.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal Margin = ViewLayoutCache::Margin;
// The most text handed to an accessibility event at once.
constexpr qint64 AccessibleEventUnits = qint64(1) << 16;
// Zoomed text stays between these sizes, in points (in pixels for a font sized so).
constexpr qreal SmallestPoints = 4;
constexpr qreal LargestPoints = 96;
constexpr int SmallestPixels = 6;
constexpr int LargestPixels = 128;

} // namespace

// The view as its layout cache sees it.
class TextView::CacheHost : public ViewLayoutCache::Host {
public:
    explicit CacheHost(const TextView* view) : m_view(view) {}
    QFont layoutFont() const override { return m_view->textFont(); }
    qreal wrapWidth() const override { return m_view->textWidth(); }
    int rowsShown() const override { return m_view->fullRows(); }
    qint64 caretOffset() const override { return m_view->m_position; }

private:
    const TextView* m_view;
};

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent), m_document(new TextDocument(this)), m_host(std::make_unique<CacheHost>(this)),
      m_cache(std::make_unique<ViewLayoutCache>(m_document, m_host.get())),
      m_painter(std::make_unique<ViewPainter>(m_document, m_cache.get())), m_input(new ViewInput(this)),
      m_pacer(new FramePacer(this, [this] { flushRepaint(); }))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&TextViewAccessible::create);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setAccessibleName(QStringLiteral("Text"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);

    connect(m_document, &TextDocument::aboutToChange, this, &TextView::documentAboutToChange);
    connect(m_document, &TextDocument::changed, this, [this](const TextDocument::Change& change) {
        documentChanged(change.position, change.removed, change.added, change.firstLine,
                        change.lineFeedsRemoved, change.lineFeedsAdded);
    });
    updateScrollBar();
}

TextView::~TextView() = default;

QString TextView::preeditText() const
{
    return m_cache->preedit();
}

qint64 TextView::layoutsBuilt() const
{
    return m_cache->layoutsBuilt();
}

qint64 TextView::unitsLaidOut() const
{
    return m_cache->unitsLaidOut();
}

int TextView::cachedLines() const
{
    return m_cache->cachedLines();
}

// ---- geometry --------------------------------------------------------------

qreal TextView::rowHeight() const
{
    return m_cache->rowHeight();
}

qreal TextView::textWidth() const
{
    return std::max<qreal>(1, viewport()->width() - 2 * Margin);
}

int TextView::fullRows() const
{
    return std::max(1, int(std::floor((viewport()->height() - Margin) / rowHeight())));
}

bool TextView::rowY(RowPos target, qreal* y) const
{
    settleTop();
    // Only rows near what is shown are placed: a far row would need every line
    // between laid out.
    const qint64 limit = 4 * qint64(fullRows());
    const RowPos top {m_topLine, m_topRow};
    // Every line is a row at least, so a far line is known to be far unlaid.
    if (std::abs(target.line - top.line) > limit)
        return false;
    qint64 rows = 0;
    if (target < top) {
        RowPos at = top;
        while (at.line > target.line && rows <= limit) {
            rows += at.row + 1;
            --at.line;
            at.row = m_cache->line(at.line).rows - 1;
        }
        rows += at.row - target.row;
        rows = -rows;
    } else {
        RowPos at = top;
        while (at.line < target.line && rows <= limit) {
            rows += m_cache->line(at.line).rows - at.row;
            ++at.line;
            at.row = 0;
        }
        rows += target.row - at.row;
    }
    if (std::abs(rows) > limit)
        return false;
    *y = Margin + rows * rowHeight();
    return true;
}

TextView::RowPos TextView::rowAtY(qreal y) const
{
    settleTop();
    const qint64 rows = qint64(std::floor((y - Margin) / rowHeight()));
    return m_cache->moveRows(RowPos {m_topLine, m_topRow}, rows);
}

void TextView::rowBounds(qint64 offset, qint64* start, qint64* end) const
{
    m_cache->rowRange(m_cache->rowOf(offset), start, end);
}

qint64 TextView::lineAt(qint64 offset) const
{
    return m_document->lineAt(offset);
}

qint64 TextView::lineStart(qint64 lineNumber) const
{
    return m_document->lineStart(lineNumber);
}

qint64 TextView::positionAt(const QPoint& point) const
{
    return m_cache->positionInRow(rowAtY(point.y()), point.x() - Margin);
}

bool TextView::placeOf(qint64 offset, Place* place) const
{
    place->row = m_cache->rowOf(offset);
    const RowPos& row = place->row;
    if (!rowY(row, &place->y))
        return false;
    place->piece = m_cache->pieceOfRow(row.line, row.row);
    place->line = ViewLayoutCache::rowLine(place->piece, row.row);
    place->local = offset - m_document->lineStart(row.line) - place->piece.start;
    return true;
}

QRect TextView::characterRect(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, m_document->length());
    Place at;
    if (!placeOf(offset, &at))
        return QRect();
    const Piece& piece = at.piece;
    const qint64 local = at.local;
    const qint64 next = local < m_cache->line(at.row.line).length - piece.start
                                && local < piece.layout->text().size()
                            ? piece.layout->nextCursorPosition(int(local))
                            : local;
    const qreal x1 = at.line.cursorToX(int(ViewLayoutCache::toLayout(piece, local)));
    const qreal x2 = next == local ? x1 + 1 : at.line.cursorToX(int(ViewLayoutCache::toLayout(piece, next)));
    return QRectF(QPointF(Margin + std::min(x1, x2), at.y), QPointF(Margin + std::max(x1, x2), at.y + rowHeight()))
        .toAlignedRect();
}

QRect TextView::caretRect() const
{
    Place at;
    if (!placeOf(m_position, &at))
        return QRect();
    const int preeditCursor = m_cache->preedit().isEmpty() ? 0 : m_input->preeditCursor();
    const qreal x = at.line.cursorToX(int(ViewLayoutCache::toLayout(at.piece, at.local)) + preeditCursor);
    return QRectF(Margin + x, at.y, 1, rowHeight()).toAlignedRect();
}

// ---- moves -----------------------------------------------------------------

qint64 TextView::nextChar(qint64 offset) const
{
    return m_cache->step(offset, true, QTextLayout::SkipCharacters);
}

qint64 TextView::previousChar(qint64 offset) const
{
    return m_cache->step(offset, false, QTextLayout::SkipCharacters);
}

qint64 TextView::nextWord(qint64 offset) const
{
    return m_cache->step(offset, true, QTextLayout::SkipWords);
}

qint64 TextView::previousWord(qint64 offset) const
{
    return m_cache->step(offset, false, QTextLayout::SkipWords);
}

void TextView::unitAround(const QString& text, qsizetype at, QTextBoundaryFinder::BoundaryType kind,
                          qsizetype* first, qsizetype* last)
{
    QTextBoundaryFinder finder(kind, text);
    finder.setPosition(at);
    *first = std::max<qsizetype>(0, finder.isAtBoundary() ? at : finder.toPreviousBoundary());
    finder.setPosition(*first);
    *last = finder.toNextBoundary();
    if (*last < 0)
        *last = text.size();
}

void TextView::setSelection(qint64 anchor, qint64 position)
{
    const qint64 length = m_document->length();
    anchor = std::clamp<qint64>(anchor, 0, length);
    position = std::clamp<qint64>(position, 0, length);
    m_input->forgetColumn();
    restartBlink();
    if (anchor == m_anchor && position == m_position)
        return;
    const bool caretMoved = position != m_position;
    const qint64 oldStart = selectionStart();
    const qint64 oldEnd = selectionEnd();
    const qint64 newStart = std::min(anchor, position);
    const qint64 newEnd = std::max(anchor, position);
    const bool selectionMoved = newStart != oldStart || newEnd != oldEnd;
    m_anchor = anchor;
    m_position = position;
    if (m_repaintAll || m_follow >= 0) {
        // All is painted anyway, or the top is about to move: nothing to place.
        scheduleRepaint();
    } else {
        // The caret where it was drawn and where it goes, and the rows whose
        // selection changed: what a caret move or a Shift+arrow changes on screen.
        QRect rect;
        if (caretMoved && hasFocus())
            rect = caretRect().adjusted(-1, 0, 1, 0);
        if (caretMoved)
            rect |= m_caretPainted;
        if (selectionMoved) {
            if (oldStart == oldEnd)
                rect |= rowsBand(newStart, newEnd);
            else if (newStart == newEnd)
                rect |= rowsBand(oldStart, oldEnd);
            else
                rect |= rowsBand(std::min(oldStart, newStart), std::max(oldStart, newStart))
                        | rowsBand(std::min(oldEnd, newEnd), std::max(oldEnd, newEnd));
        }
        repaintPart(rect);
    }
    // Only a listener is told: asking for the interface would otherwise build it.
    if (caretMoved && QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, int(m_position));
        QAccessible::updateAccessibility(&event);
    }
    if (selectionMoved && QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, int(selectionStart()), int(selectionEnd()));
        QAccessible::updateAccessibility(&event);
    }
    if (caretMoved)
        emit this->caretMoved(m_position);
    if (selectionMoved)
        emit selectionChanged();
}

QString TextView::selectedText() const
{
    return m_document->text(selectionStart(), selectionEnd() - selectionStart());
}

void TextView::insertText(const QString& text)
{
    m_input->dropPreedit();
    const qint64 start = selectionStart();
    // A text that would grow past its limit is left alone (the document says so).
    const bool refused = !m_document->fits(selectionEnd() - start, text.size());
    m_document->replace(start, selectionEnd() - start, text);
    if (refused)
        return;
    setCaretPosition(start + text.size());
    ensureCaretVisible();
}

void TextView::remove(qint64 from, qint64 to)
{
    if (to > from)
        m_document->remove(from, to - from);
    setCaretPosition(from);
    ensureCaretVisible();
}

// ---- scrolling -------------------------------------------------------------

void TextView::setTop(RowPos top)
{
    // The rows shown are laid out, and those of segments of long lines, estimated
    // until then, counted again: a view at the end stays at the end.
    bool atEnd = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        top.line = std::clamp<qint64>(top.line, 0, m_document->lineCount() - 1);
        const RowPos highest = m_cache->maxTop();
        if (atEnd || !(top < highest)) {
            top = highest;
            atEnd = true;
        }
        // Row 0 is in every line: only a later row needs the line laid out.
        if (top.row > 0)
            top.row = std::clamp(top.row, 0, m_cache->line(top.line).rows - 1);
        if (!m_cache->mayShowLongLine(top) || !m_cache->layOutRows(top))
            break;
    }
    if (top.line != m_topLine || top.row != m_topRow) {
        m_topLine = top.line;
        m_topRow = top.row;
        scheduleRepaint();
    }
    updateScrollBar();
}

TextView::Standing TextView::standing() const
{
    settleTop();
    return Standing {m_anchor, m_position, m_topLine, m_topRow};
}

void TextView::restoreStanding(const Standing& standing)
{
    setSelection(standing.anchor, standing.position);
    setTop(RowPos {standing.topLine, standing.topRow});
}

void TextView::scrollRows(qint64 rows)
{
    settleTop();
    setTop(m_cache->moveRows(RowPos {m_topLine, m_topRow}, rows));
}

void TextView::updateScrollBar()
{
    m_cache->clearRowsChanged();
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    if (!isVisible()) {
        // Not shown, the viewport's size is not yet known: a guess that lays out nothing.
        bar->setRange(0, int(m_document->lineCount() - 1));
        bar->setValue(int(m_topLine));
        return;
    }
    bar->setRange(0, int(m_cache->scrollValueOf(m_cache->maxTop())));
    bar->setPageStep(fullRows());
    bar->setValue(int(m_cache->scrollValueOf(RowPos {m_topLine, m_topRow})));
}

void TextView::scrollContentsBy(int, int)
{
    const qint64 value = verticalScrollBar()->value();
    if (value == m_cache->scrollValueOf(RowPos {m_topLine, m_topRow}))
        return;
    m_follow = -1;   // moved by hand (or by code that keeps a place): that wins
    setTop(m_cache->rowOfScrollValue(value));
}

qint64 TextView::topLine() const
{
    settleTop();
    return m_topLine;
}

int TextView::topRow() const
{
    settleTop();
    return m_topRow;
}

void TextView::settleTop() const
{
    if (m_follow < 0)
        return;
    const qint64 offset = std::min(m_follow, m_document->length());
    m_follow = -1;
    auto* self = const_cast<TextView*>(this);
    const RowPos row = m_cache->rowOf(offset);
    self->setTop(m_followAtBottom ? m_cache->moveRows(row, -(fullRows() - 1)) : row);
}

void TextView::ensureCaretVisible()
{
    // A burst of caret moves (a history undone or redone step by step, with the
    // event loop run between them) must not lay out every line it passes: what
    // can be decided from line numbers is decided now, and the row inside the
    // caret's line is settled once, when it is painted or asked for.
    const qint64 caretLine = m_document->lineAt(m_position);
    const bool longLine = m_cache->isLongLine(caretLine);
    if (m_follow >= 0 && !longLine && caretLine == m_document->lineAt(std::min(m_follow, m_document->length()))) {
        // Still the line the top waits for: the top keeps the highest row asked
        // for, the bottom the lowest, as when each request was settled at once.
        m_follow = m_followAtBottom ? std::max(m_follow, m_position) : std::min(m_follow, m_position);
        return;
    }
    if (!longLine && caretLine < m_topLine) {
        m_follow = m_position;
        m_followAtBottom = false;
        setTop(RowPos {caretLine, 0});
        return;
    }
    if (!longLine && caretLine > m_topLine
        && m_cache->estimatedRowsTo(RowPos {m_topLine, m_topRow}, caretLine, fullRows()) >= fullRows()) {
        m_follow = m_position;
        m_followAtBottom = true;
        setTop(m_cache->estimatedTopAbove(caretLine, fullRows() - 1));
        return;
    }
    settleTop();
    // Laying out what comes on screen may count the rows of a long line again,
    // and move the caret's row: then the caret is looked for again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const qint64 refined = m_cache->rowsRefined();
        const RowPos caret = m_cache->rowOf(m_position);
        const RowPos top {m_topLine, m_topRow};
        const qint64 rows = fullRows();
        qreal y = 0;
        if (caret < top)
            setTop(caret);
        // Is the caret's row within the rows shown? Lines at least a screen below are not.
        else if (caret.line - top.line >= rows || !rowY(caret, &y) || y + rowHeight() > viewport()->height())
            setTop(m_cache->moveRows(caret, -(rows - 1)));
        if (m_cache->rowsRefined() == refined)
            break;
    }
}

void TextView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        wheelZoom(event);
        return;
    }
    const int steps = event->angleDelta().y() / 40;   // a notch is 120: three rows
    if (steps == 0) {
        event->ignore();
        return;
    }
    scrollRows(-qint64(steps) * QApplication::wheelScrollLines() / 3);
    event->accept();
}

// ---- changes ---------------------------------------------------------------

void TextView::documentAboutToChange(qint64 position, qint64 removed, qint64)
{
    // The rows of the line the change starts in, to tell afterwards whether rows came or went.
    m_changedLineRows = m_repaintAll || m_follow >= 0 ? 0 : m_cache->cachedRows(m_document->lineAt(position));
    // Kept for the accessibility event, which wants the text gone; bounded, and
    // read only when something listens, as reading costs what the edit removes.
    m_removedText = QAccessible::isActive() && removed <= AccessibleEventUnits
                        ? m_document->text(position, removed)
                        : QString();
}

void TextView::documentChanged(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
                               qint64 feedsRemoved, qint64 feedsAdded)
{
    // A selection typed over goes with the change's rows; one elsewhere moves with the text.
    const bool otherSelection = hasSelection() && (position != selectionStart() || removed != selectionEnd() - position);
    m_cache->documentChanged(position, removed, added, firstLine, feedsRemoved, feedsAdded);

    const qint64 lastOld = firstLine + feedsRemoved;
    const qint64 delta = feedsAdded - feedsRemoved;
    if (m_topLine > lastOld) {
        m_topLine += delta;
    } else if (m_topLine > firstLine) {
        m_topLine = firstLine;
        m_topRow = 0;
    }
    if (m_topRow > 0)
        m_topRow = std::clamp(m_topRow, 0, m_cache->line(m_topLine).rows - 1);

    if (QAccessible::isActive()) {
        if (removed > 0) {
            QAccessibleTextRemoveEvent event(this, int(position), m_removedText);
            QAccessible::updateAccessibility(&event);
        }
        if (added > 0) {
            QAccessibleTextInsertEvent event(this, int(position),
                                             m_document->text(position, std::min(added, AccessibleEventUnits)));
            QAccessible::updateAccessibility(&event);
        }
    }
    m_removedText.clear();

    // Offsets after the change move with the text; a new whole text starts at its top.
    const bool wholeText = position == 0 && removed == m_document->length() + removed - added;
    const auto shifted = [&](qint64 offset) {
        if (wholeText)
            return qint64(0);
        if (offset >= position + removed)
            return offset + added - removed;
        return std::min(offset, position);
    };
    if (m_follow >= 0)
        m_follow = shifted(m_follow);
    setSelection(shifted(m_anchor), shifted(m_position));
    // Many changes may come between two paints (a whole history undone): the
    // cache stays bounded by what is shown, or renumbering it would grow with them.
    if (otherSelection)
        scheduleRepaint();
    else
        repaintPart(changedRows(position, firstLine, feedsRemoved != 0 || feedsAdded != 0, m_changedLineRows));
    m_cache->evict(m_topLine);
    updateScrollBar();
}

QRect TextView::changedRows(qint64 position, qint64 firstLine, bool linesChanged, int oldRows) const
{
    const QRect all = viewport()->rect();
    if (m_repaintAll || m_follow >= 0 || firstLine < m_topLine)
        return all;
    const int rows = fullRows();
    // Every line is a row at least: a line this far down is below what is shown.
    if (m_cache->estimatedRowsTo(RowPos {m_topLine, m_topRow}, firstLine, rows + 2) > rows)
        return QRect();
    // A short line is painted whole; in a long one, from the row before the
    // change on (a shorter word may go up a row).
    const bool longLine = m_cache->isLongLine(firstLine);
    RowPos from {firstLine, 0};
    if (longLine) {
        from = m_cache->rowOf(position);
        from.row = std::max(0, from.row - 1);
    }
    qreal y = 0;
    if (!rowY(from, &y))
        return all;
    if (y >= all.height())
        return QRect();
    const qreal top = std::max<qreal>(0, y);
    qreal bottom = all.height();
    if (!linesChanged && !longLine) {
        const int newRows = m_cache->line(firstLine).rows;
        if (newRows == oldRows)
            bottom = std::min(bottom, y + newRows * rowHeight());
    }
    // The rows' old and new ink, where it reaches beyond them.
    const qreal reach = m_cache->inkReach();
    return QRectF(0, top - reach, all.width(), bottom - top + 2 * reach).toAlignedRect() & all;
}

QRect TextView::rowsBand(qint64 from, qint64 to) const
{
    const QRect all = viewport()->rect();
    const qint64 lastShown = m_topLine + fullRows();
    const qint64 fromLine = m_document->lineAt(from);
    const qint64 toLine = m_document->lineAt(to);
    if (toLine < m_topLine || fromLine > lastShown)
        return QRect();
    // Ends beyond what is shown are not placed: that would lay out the lines between.
    qreal top = 0;
    qreal bottom = all.height();
    qreal y = 0;
    if (fromLine >= m_topLine && rowY(m_cache->rowOf(from), &y))
        top = std::max<qreal>(0, y);
    if (toLine <= lastShown && rowY(m_cache->rowOf(to), &y))
        bottom = std::min<qreal>(bottom, y + rowHeight());
    if (bottom <= top)
        return QRect();
    // A glyph drawn selected stays within its row, drawn unselected it may reach
    // beyond: both are repainted.
    const qreal reach = m_cache->inkReach();
    return QRectF(0, top - reach, all.width(), bottom - top + 2 * reach).toAlignedRect() & all;
}

void TextView::setStyleFormats(const QList<QTextCharFormat>& formats)
{
    m_cache->setStyleFormats(formats);
    viewport()->update();
}

// ---- zoom, tab stops and marks -------------------------------------------

QFont TextView::textFont() const
{
    QFont zoomed = font();
    if (m_zoom == 0)
        return zoomed;
    if (zoomed.pointSizeF() > 0)
        zoomed.setPointSizeF(zoomed.pointSizeF() + m_zoom);
    else
        zoomed.setPixelSize(zoomed.pixelSize() + m_zoom);
    return zoomed;
}

void TextView::setZoom(int steps)
{
    // Bounded so the text stays readable and a held key cannot run away.
    const QFont base = font();
    if (base.pointSizeF() > 0) {
        const qreal size = base.pointSizeF();
        steps = std::clamp(steps, int(std::ceil(std::min(size, SmallestPoints) - size)),
                           int(std::floor(std::max(size, LargestPoints) - size)));
    } else {
        const int size = base.pixelSize();
        steps = std::clamp(steps, std::min(size, SmallestPixels) - size, std::max(size, LargestPixels) - size);
    }
    if (steps == m_zoom)
        return;
    m_zoom = steps;
    layOutAgain();
    ensureCaretVisible();
    emit zoomChanged(m_zoom);
}

void TextView::wheelZoom(QWheelEvent* event)
{
    m_wheelZoomDelta += event->angleDelta().y();
    const int notches = m_wheelZoomDelta / 120;
    m_wheelZoomDelta -= notches * 120;
    if (notches != 0)
        setZoom(m_zoom + notches);
    event->accept();
}

void TextView::setTabWidth(int spaces)
{
    if (spaces == m_cache->tabWidth() || spaces <= 0)
        return;
    m_cache->setTabWidth(spaces);
    layOutAgain();
}

int TextView::tabWidth() const
{
    return m_cache->tabWidth();
}

void TextView::layOutAgain()
{
    settleTop();
    m_cache->clear();
    m_laidOutWidth = textWidth();
    setTop(RowPos {m_topLine, 0});
    updateScrollBar();
    scheduleRepaint();
}

void TextView::setMarkFinder(MarkFinder finder)
{
    if (!finder && !m_markFinder)
        return;
    m_markFinder = std::move(finder);
    scheduleRepaint();
}

void TextView::shownRange(qint64* start, qint64* end) const
{
    settleTop();
    const RowPos top {m_topLine, std::clamp(m_topRow, 0, m_cache->line(m_topLine).rows - 1)};
    qint64 last = 0;
    m_cache->rowRange(top, start, &last);
    // One row more than the full ones: a part-shown row at the bottom is shown.
    const RowPos bottom = m_cache->moveRows(top, fullRows());
    qint64 first = 0;
    m_cache->rowRange(bottom, &first, end);
}

std::vector<TextView::Range> TextView::shownMarks() const
{
    std::vector<Range> marks;
    if (!m_markFinder)
        return marks;
    qint64 start = 0, end = 0;
    shownRange(&start, &end);
    for (const Range& found : m_markFinder(start, end)) {
        const qint64 markStart = std::max(found.first, start);
        const qint64 markEnd = std::min(found.second, end);
        if (markStart < markEnd)
            marks.emplace_back(markStart, markEnd);
    }
    return marks;
}

// ---- painting --------------------------------------------------------------

void TextView::paintEvent(QPaintEvent* event)
{
    m_pacer->painted();   // first: settling the top asks for the next frame, not this one
    settleTop();
    if (event->rect().contains(viewport()->rect())) {
        // What waited for the frame is painted now.
        m_pacer->cancel();
        m_repaintAll = false;
        m_repaintRect = QRect();
    }
    // What is shown is laid out before it is drawn, so the rows counted are exact.
    m_cache->layOutRows(RowPos {m_topLine, std::clamp(m_topRow, 0, m_cache->line(m_topLine).rows - 1)});
    m_topRow = std::clamp(m_topRow, 0, m_cache->line(m_topLine).rows - 1);

    ViewPainter::Scene scene;
    scene.top = RowPos {m_topLine, m_topRow};
    scene.height = viewport()->height();
    scene.selectionStart = selectionStart();
    scene.selectionEnd = selectionEnd();
    scene.caret = hasFocus() ? m_cache->rowOf(m_position) : RowPos {-1, 0};
    scene.caretShown = m_caretShown;
    scene.caretRect = [this] { return caretRect(); };
    scene.palette = palette();
    scene.marks = shownMarks();
    QPainter painter(viewport());
    const QRect caret = m_painter->paint(painter, event->rect(), scene);
    // A paint of rows away from the caret does not say where it is.
    if (!caret.isEmpty() || event->rect().intersects(m_caretPainted))
        m_caretPainted = caret;
    m_cache->evict(m_topLine);
    // A long line first seen here adds its rows to the scroll bar.
    if (m_cache->rowsChanged())
        updateScrollBar();
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewportResized();
}

void TextView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    viewportResized();
}

bool TextView::viewportEvent(QEvent* event)
{
    // The viewport also changes size when the scroll bar comes or goes.
    if (event->type() == QEvent::Resize)
        viewportResized();
    return QAbstractScrollArea::viewportEvent(event);
}

void TextView::viewportResized()
{
    if (!isVisible())
        return;
    settleTop();
    if (textWidth() != m_laidOutWidth) {
        m_laidOutWidth = textWidth();
        m_cache->clear();
    }
    m_cache->forgetMaxTop();
    setTop(RowPos {m_topLine, m_topRow});
}

void TextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOutAgain();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
}

// ---- caret -----------------------------------------------------------------

void TextView::restartBlink()
{
    m_caretShown = true;
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && period > 0)
        m_blink.start(period, this);
    else
        m_blink.stop();
    updateCaret();
}

void TextView::updateCaret()
{
    if (!m_caretPainted.isEmpty())
        scheduleRepaint(m_caretPainted);
}

void TextView::scheduleRepaint(const QRect& rect)
{
    // A burst of changes with the event loop run between them (a history undone
    // step by step, a key held down) would otherwise paint after every one.
    if (rect.isNull() || rect.contains(viewport()->rect()))
        m_repaintAll = true;
    else
        m_repaintRect |= rect;
    m_pacer->request();
}

void TextView::repaintPart(const QRect& rect)
{
    if (!rect.isEmpty())
        scheduleRepaint(rect);
}

void TextView::flushRepaint()
{
    m_pacer->cancel();
    settleTop();
    if (m_repaintAll)
        viewport()->update();
    else if (!m_repaintRect.isEmpty())
        viewport()->update(m_repaintRect);
    m_repaintAll = false;
    m_repaintRect = QRect();
}

void TextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blink.timerId()) {
        // Only the caret's own rectangle is repainted: nothing is laid out.
        m_caretShown = !m_caretShown;
        updateCaret();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    m_caretShown = false;
    viewport()->update();
}

// ---- keys, mouse and input methods -----------------------------------------

bool TextView::event(QEvent* event)
{
    // Tab is text here, not a move to the next widget.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    if (!m_input->keyPress(event))
        QAbstractScrollArea::keyPressEvent(event);
}

bool TextView::isTripleClick(const QPoint& point) const
{
    return m_input->isTripleClick(point);
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    m_input->mousePress(event);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_input->mouseDoubleClick(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    m_input->mouseMove(event);
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    m_input->mouseRelease(event);
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_input->inputMethod(event);
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (std::optional<QVariant> answer = m_input->inputMethodQuery(query))
        return *answer;
    return QAbstractScrollArea::inputMethodQuery(query);
}
