#include "engine/view/TextView.h"

#include "engine/SegmentedLine.h"
#include "engine/TextDocument.h"
#include "engine/view/TextViewAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// Room around the text, as a text area's document margin.
constexpr qreal Margin = 4;
// How much of a paragraph is read to find its direction.
constexpr qint64 DirectionProbe = 1024;
// Lines kept in the cache beyond those on screen, and segment layouts per long
// line beyond those on screen.
constexpr qint64 CacheSlack = 32;
// (Every segment has a row at least, so those beyond the rows shown are slack.)
constexpr size_t SegmentLayoutsKept = 8;
// The most text handed to an input method or an accessibility event at once.
constexpr qint64 SurroundingUnits = 512;
constexpr qint64 AccessibleEventUnits = qint64(1) << 16;
// The shortest time between two paints, in milliseconds: a frame at 60 Hz.
constexpr qint64 FrameMs = 16;
// How far around an offset a word is looked for.
constexpr qint64 WordWindow = 256;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// Whether a key's text is something to type, as Qt's text areas decide.
bool isTypable(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t')
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

} // namespace

// A line laid out in segments: its wrap points for the whole line, and layouts of
// the few segments lately shown.
struct TextView::LongLine {
    qint64 line = 0;   // kept current when lines before it come or go
    std::unique_ptr<SegmentedLine> segments;
    std::vector<int> firstRows;   // of each segment, and the row count at the end
    std::map<int, std::unique_ptr<QTextLayout>> layouts;
};

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent), m_document(new TextDocument(this))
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

// ---- geometry --------------------------------------------------------------

qreal TextView::rowHeight() const
{
    return std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
}

qreal TextView::textWidth() const
{
    return std::max<qreal>(1, viewport()->width() - 2 * Margin);
}

int TextView::fullRows() const
{
    return std::max(1, int(std::floor((viewport()->height() - Margin) / rowHeight())));
}

QTextOption TextView::optionFor(bool rightToLeft) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // QTextLayout aligns visually: a right-to-left paragraph is aligned right by hand.
    option.setAlignment(rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    option.setTabStopDistance(80);
    return option;
}

void TextView::positionRows(QTextLayout* layout) const
{
    const qreal height = rowHeight();
    for (int i = 0; i < layout->lineCount(); ++i)
        layout->lineAt(i).setPosition(QPointF(0, i * height));
}

QList<QTextLayout::FormatRange> TextView::styleFormats(qint64 from, qint64 length) const
{
    QList<QTextLayout::FormatRange> ranges;
    if (m_document->styles().isPlain() || m_formats.isEmpty())
        return ranges;
    for (const StyleRunTree::Run& run : m_document->styles().runs(from, from + length)) {
        if (run.style <= 0 || run.style >= m_formats.size())
            continue;
        ranges.append({int(run.start - from), int(run.length), m_formats.at(run.style)});
    }
    return ranges;
}

std::unique_ptr<QTextLayout> TextView::layOut(qint64 lineNumber, qint64 textStart, const QString& text,
                                              bool rightToLeft) const
{
    auto layout = std::make_unique<QTextLayout>(text, font());
    layout->setTextOption(optionFor(rightToLeft));
    layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats = styleFormats(textStart, text.size());
    // The preedit is drawn where the caret stands, inside its line's layout.
    if (!m_preedit.isEmpty() && m_document->lineAt(m_position) == lineNumber
        && m_position >= textStart && m_position <= textStart + text.size()) {
        const int at = int(m_position - textStart);
        layout->setPreeditArea(at, m_preedit);
        for (QTextLayout::FormatRange& range : formats) {
            if (range.start >= at)
                range.start += int(m_preedit.size());
        }
        for (const QInputMethodEvent::Attribute& attribute : m_preeditAttributes) {
            if (attribute.type != QInputMethodEvent::TextFormat)
                continue;
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                formats.append({at + attribute.start, attribute.length, format});
        }
    }
    layout->setFormats(formats);
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine())
        row.setLineWidth(textWidth());
    layout->endLayout();
    positionRows(layout.get());
    ++m_layoutsBuilt;
    m_unitsLaidOut += text.size();
    return layout;
}

TextView::Line& TextView::line(qint64 lineNumber) const
{
    const auto found = m_cache.find(lineNumber);
    if (found != m_cache.end())
        return found->second;
    Line entry;
    const qint64 start = m_document->lineStart(lineNumber);
    entry.length = std::max<qint64>(0, m_document->lineLength(lineNumber));
    entry.rightToLeft = m_document->text(start, std::min(entry.length, DirectionProbe)).isRightToLeft();
    if (entry.length > LongLineUnits) {
        auto segmented = std::make_unique<LongLine>();
        segmented->line = lineNumber;
        const LongLine* self = segmented.get();
        SegmentedLine::TextSource source = [this, self](qint64 from, qint64 length) {
            m_unitsLaidOut += length;
            return m_document->text(m_document->lineStart(self->line) + from, length);
        };
        // Only the segments shown are laid out: a line of megabytes shows at once.
        segmented->segments = std::make_unique<SegmentedLine>(source, entry.length, font(),
                                                              optionFor(entry.rightToLeft), textWidth(),
                                                              SegmentedLine::Policy::OnDemand);
        ++m_layoutsBuilt;
        segmentRows(*segmented);
        entry.rows = segmented->firstRows.back();
        entry.segmented = std::move(segmented);
        m_extraRows[lineNumber] = entry.rows - 1;
        m_scrollBarStale = true;
    } else {
        entry.layout = layOut(lineNumber, start, m_document->text(start, entry.length), entry.rightToLeft);
        entry.rows = std::max(1, entry.layout->lineCount());
    }
    return m_cache.emplace(lineNumber, std::move(entry)).first->second;
}

void TextView::segmentRows(LongLine& segmented) const
{
    const SegmentedLine& segments = *segmented.segments;
    segmented.firstRows.assign(size_t(segments.segmentCount()) + 1, 0);
    for (int i = 0; i < segments.segmentCount(); ++i)
        segmented.firstRows[size_t(i) + 1] = segmented.firstRows[size_t(i)] + segments.segmentLineCount(i);
}

void TextView::layOutSegment(LongLine& segmented, int segment) const
{
    SegmentedLine& segments = *segmented.segments;
    if (segments.isLaidOut(segment))
        return;
    m_layoutsBuilt += segments.layOutSegment(segment);
    // Its rows were an estimate, and the segments after it that it moved were laid out again.
    const SegmentedLine::Replaced replaced = segments.lastEdit();
    segmented.layouts.erase(segmented.layouts.lower_bound(replaced.first),
                            segmented.layouts.lower_bound(replaced.first + replaced.oldCount));
    segmentRows(segmented);
    Line& entry = m_cache.at(segmented.line);
    entry.rows = segmented.firstRows.back();
    m_extraRows[segmented.line] = entry.rows - 1;
    m_scrollBarStale = true;
    m_maxTopKnown = false;
    ++m_rowsRefined;
}

QTextLine TextView::rowLine(const Piece& piece, int row)
{
    // A row counted before its segment was laid out may lie past the rows it has.
    return piece.layout->lineAt(std::clamp(row - piece.firstRow, 0, std::max(0, piece.layout->lineCount() - 1)));
}

QTextLayout* TextView::segmentLayout(LongLine& segmented, int segment) const
{
    layOutSegment(segmented, segment);
    const auto found = segmented.layouts.find(segment);
    if (found != segmented.layouts.end())
        return found->second.get();
    bool handedOver = false;
    std::unique_ptr<QTextLayout> layout = segmented.segments->layoutOf(segment, &handedOver);
    m_layoutsBuilt += handedOver ? 0 : 1;
    const qint64 start = m_document->lineStart(segmented.line) + segmented.segments->segmentLayoutStart(segment);
    const qint64 length = layout->text().size();
    const bool hasPreedit = !m_preedit.isEmpty() && m_position >= start && m_position <= start + length;
    if (hasPreedit || !styleFormats(start, length).isEmpty()) {
        // Styles and the preedit need formats the segment's own layout has not.
        const bool rightToLeft = layout->textOption().textDirection() == Qt::RightToLeft;
        layout = layOut(segmented.line, start, layout->text(), rightToLeft);
    } else {
        positionRows(layout.get());
    }
    // Keep the segments nearest this one.
    while (segmented.layouts.size() >= SegmentLayoutsKept + size_t(fullRows())) {
        auto first = segmented.layouts.begin();
        auto last = std::prev(segmented.layouts.end());
        segmented.layouts.erase(segment - first->first > last->first - segment ? first : last);
    }
    return segmented.layouts.emplace(segment, std::move(layout)).first->second.get();
}

TextView::Piece TextView::pieceAt(qint64 lineNumber, qint64 offset, bool before) const
{
    Line& entry = line(lineNumber);
    if (!entry.segmented)
        return Piece {0, entry.layout.get(), 0, entry.rows};
    LongLine& segmented = *entry.segmented;
    const SegmentedLine& segments = *segmented.segments;
    // The last segment whose text starts at or before offset (before it, for
    // before), laid out: laying it out may move where the ones after it start.
    int low = 0;
    for (;;) {
        low = 0;
        int high = segments.segmentCount() - 1;
        while (low < high) {
            const int middle = (low + high + 1) / 2;
            const qint64 start = segments.segmentLayoutStart(middle);
            if (start < offset || (!before && start == offset))
                low = middle;
            else
                high = middle - 1;
        }
        if (segments.isLaidOut(low))
            break;
        layOutSegment(segmented, low);
    }
    return Piece {segments.segmentLayoutStart(low), segmentLayout(segmented, low),
                  segmented.firstRows[size_t(low)],
                  segmented.firstRows[size_t(low) + 1] - segmented.firstRows[size_t(low)]};
}

TextView::Piece TextView::pieceOfRow(qint64 lineNumber, int row) const
{
    Line& entry = line(lineNumber);
    if (!entry.segmented)
        return Piece {0, entry.layout.get(), 0, entry.rows};
    LongLine& segmented = *entry.segmented;
    // The segment holding row, laid out: its count of rows was an estimate before.
    int segment = 0;
    for (;;) {
        const auto next = std::upper_bound(segmented.firstRows.begin(), segmented.firstRows.end() - 1, row);
        segment = std::max(0, int(next - segmented.firstRows.begin()) - 1);
        if (segmented.segments->isLaidOut(segment))
            break;
        layOutSegment(segmented, segment);
    }
    return Piece {segmented.segments->segmentLayoutStart(segment), segmentLayout(segmented, segment),
                  segmented.firstRows[size_t(segment)],
                  segmented.firstRows[size_t(segment) + 1] - segmented.firstRows[size_t(segment)]};
}

qint64 TextView::toLayout(const Piece& piece, qint64 offset)
{
    const int at = piece.layout->preeditAreaPosition();
    const qint64 length = piece.layout->preeditAreaText().size();
    return length > 0 && offset > at ? offset + length : offset;
}

qint64 TextView::fromLayout(const Piece& piece, qint64 position)
{
    const int at = piece.layout->preeditAreaPosition();
    const qint64 length = piece.layout->preeditAreaText().size();
    if (length == 0 || position <= at)
        return position;
    return position < at + length ? at : position - length;
}

void TextView::evictLayouts() const
{
    const qint64 keep = fullRows() + CacheSlack;
    if (qint64(m_cache.size()) <= 2 * keep)
        return;
    const qint64 first = m_topLine - keep;
    const qint64 last = m_topLine + fullRows() + keep;
    const qint64 caretLine = m_document->lineAt(m_position);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const bool wanted = (it->first >= first && it->first <= last) || it->first == caretLine;
        it = wanted ? std::next(it) : m_cache.erase(it);
    }
}

void TextView::dropLayouts()
{
    m_cache.clear();
    m_extraRows.clear();
    m_maxTopKnown = false;
}

// ---- rows ------------------------------------------------------------------

TextView::RowPos TextView::rowOf(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, m_document->length());
    const qint64 lineNumber = m_document->lineAt(offset);
    const qint64 local = offset - m_document->lineStart(lineNumber);
    const Piece piece = pieceAt(lineNumber, local);
    const QTextLine row = piece.layout->lineForTextPosition(int(toLayout(piece, local - piece.start)));
    return RowPos {lineNumber, piece.firstRow + (row.isValid() ? row.lineNumber() : 0)};
}

TextView::RowPos TextView::lastRow() const
{
    const qint64 last = m_document->lineCount() - 1;
    return RowPos {last, line(last).rows - 1};
}

TextView::RowPos TextView::moveRows(RowPos from, qint64 rows, qint64* moved) const
{
    qint64 done = 0;
    const qint64 lines = m_document->lineCount();
    from.line = std::clamp<qint64>(from.line, 0, lines - 1);
    from.row = std::clamp(from.row, 0, line(from.line).rows - 1);
    while (rows > 0) {
        const int rowsHere = line(from.line).rows;
        const qint64 step = std::min<qint64>(rows, rowsHere - 1 - from.row);
        from.row += int(step);
        rows -= step;
        done += step;
        if (rows == 0 || from.line + 1 >= lines)
            break;
        ++from.line;
        from.row = 0;
        --rows;
        ++done;
    }
    while (rows < 0) {
        const qint64 step = std::min<qint64>(-rows, from.row);
        from.row -= int(step);
        rows += step;
        done += step;
        if (rows == 0 || from.line == 0)
            break;
        --from.line;
        from.row = line(from.line).rows - 1;
        ++rows;
        ++done;
    }
    if (moved)
        *moved = done;
    return from;
}

TextView::RowPos TextView::maxTop() const
{
    if (!m_maxTopKnown) {
        m_maxTop = moveRows(lastRow(), -(fullRows() - 1));
        m_maxTopKnown = true;
    }
    return m_maxTop;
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
            at.row = line(at.line).rows - 1;
        }
        rows += at.row - target.row;
        rows = -rows;
    } else {
        RowPos at = top;
        while (at.line < target.line && rows <= limit) {
            rows += line(at.line).rows - at.row;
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
    return moveRows(RowPos {m_topLine, m_topRow}, rows);
}

qint64 TextView::positionInRow(RowPos row, qreal x) const
{
    const Piece piece = pieceOfRow(row.line, row.row);
    const QTextLine textLine = rowLine(piece, row.row);
    const qint64 local = fromLayout(piece, textLine.xToCursor(x));
    return m_document->lineStart(row.line) + piece.start + local;
}

void TextView::rowRange(RowPos row, qint64* start, qint64* end) const
{
    const Piece piece = pieceOfRow(row.line, row.row);
    const QTextLine textLine = rowLine(piece, row.row);
    const qint64 lineStart = m_document->lineStart(row.line);
    *start = lineStart + piece.start + fromLayout(piece, textLine.textStart());
    *end = row.row + 1 >= line(row.line).rows
               ? lineStart + line(row.line).length
               : lineStart + piece.start
                     + fromLayout(piece, textLine.textStart() + textLine.textLength());
}

void TextView::rowBounds(qint64 offset, qint64* start, qint64* end) const
{
    rowRange(rowOf(offset), start, end);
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
    return positionInRow(rowAtY(point.y()), point.x() - Margin);
}

qint64 TextView::xOf(qint64 offset) const
{
    const RowPos row = rowOf(offset);
    const qint64 lineNumber = row.line;
    const Piece piece = pieceOfRow(lineNumber, row.row);
    const qint64 local = offset - m_document->lineStart(lineNumber) - piece.start;
    return qint64(rowLine(piece, row.row).cursorToX(int(toLayout(piece, local))));
}

bool TextView::placeOf(qint64 offset, Place* place) const
{
    place->row = rowOf(offset);
    const RowPos& row = place->row;
    if (!rowY(row, &place->y))
        return false;
    place->piece = pieceOfRow(row.line, row.row);
    place->line = rowLine(place->piece, row.row);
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
    const qint64 next = local < line(at.row.line).length - piece.start
                                && local < piece.layout->text().size()
                            ? piece.layout->nextCursorPosition(int(local))
                            : local;
    const qreal x1 = at.line.cursorToX(int(toLayout(piece, local)));
    const qreal x2 = next == local ? x1 + 1 : at.line.cursorToX(int(toLayout(piece, next)));
    return QRectF(QPointF(Margin + std::min(x1, x2), at.y), QPointF(Margin + std::max(x1, x2), at.y + rowHeight()))
        .toAlignedRect();
}

QRect TextView::caretRect() const
{
    Place at;
    if (!placeOf(m_position, &at))
        return QRect();
    const qreal x = at.line.cursorToX(int(toLayout(at.piece, at.local)) + (m_preedit.isEmpty() ? 0 : m_preeditCursor));
    return QRectF(Margin + x, at.y, 1, rowHeight()).toAlignedRect();
}

// ---- moves -----------------------------------------------------------------

qint64 TextView::nextChar(qint64 offset) const
{
    return step(offset, true, QTextLayout::SkipCharacters);
}

qint64 TextView::previousChar(qint64 offset) const
{
    return step(offset, false, QTextLayout::SkipCharacters);
}

qint64 TextView::nextWord(qint64 offset) const
{
    return step(offset, true, QTextLayout::SkipWords);
}

qint64 TextView::previousWord(qint64 offset) const
{
    return step(offset, false, QTextLayout::SkipWords);
}

qint64 TextView::step(qint64 offset, bool forward, QTextLayout::CursorMode mode) const
{
    const qint64 lineNumber = m_document->lineAt(offset);
    const qint64 local = offset - m_document->lineStart(lineNumber);
    // Across a line break the step is the break itself.
    if (forward && local >= line(lineNumber).length)
        return std::min(offset + 1, m_document->length());
    if (!forward && local == 0)
        return std::max<qint64>(0, offset - 1);
    const Piece piece = pieceAt(lineNumber, local, !forward);
    const int inPiece = int(local - piece.start);
    return offset - local + piece.start
           + (forward ? piece.layout->nextCursorPosition(inPiece, mode)
                      : piece.layout->previousCursorPosition(inPiece, mode));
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

void TextView::wordAt(qint64 offset, qint64* start, qint64* end) const
{
    const qint64 lineNumber = m_document->lineAt(offset);
    const qint64 lineStart = m_document->lineStart(lineNumber);
    const qint64 length = std::max<qint64>(0, m_document->lineLength(lineNumber));
    const qint64 from = std::max<qint64>(0, offset - lineStart - WordWindow);
    const qint64 to = std::min(length, offset - lineStart + WordWindow);
    const QString text = m_document->text(lineStart + from, to - from);
    qsizetype at = qsizetype(offset - lineStart - from);
    // Just after a word, the word is meant, not the space after it.
    if (at > 0 && isWordCharacter(text.at(at - 1)) && (at == text.size() || !isWordCharacter(text.at(at))))
        --at;
    qsizetype first = 0;
    qsizetype last = 0;
    unitAround(text, at, QTextBoundaryFinder::Word, &first, &last);
    *start = lineStart + from + first;
    *end = lineStart + from + last;
}

qint64 TextView::moved(qint64 from, Move move) const
{
    switch (move) {
    case Move::NextChar: return nextChar(from);
    case Move::PreviousChar: return previousChar(from);
    case Move::NextWord: return nextWord(from);
    case Move::PreviousWord: return previousWord(from);
    case Move::RowStart:
    case Move::RowEnd: {
        const RowPos row = rowOf(from);
        qint64 start = 0, end = 0;
        rowRange(row, &start, &end);
        if (move == Move::RowStart)
            return start;
        // A wrapped row ends before the space it wrapped at, so End stays on the row.
        if (row.row + 1 < line(row.line).rows && end > start && m_document->at(end - 1).isSpace())
            --end;
        return end;
    }
    case Move::Start: return 0;
    case Move::End: return m_document->length();
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown: {
        const qint64 rows = move == Move::Up ? -1 : move == Move::Down ? 1
                          : move == Move::PageUp ? -qint64(fullRows()) : qint64(fullRows());
        qint64 done = 0;
        const RowPos target = moveRows(rowOf(from), rows, &done);
        if (done == 0)
            return move == Move::PageUp ? 0 : move == Move::PageDown ? m_document->length() : from;
        const qreal x = m_desiredX >= 0 ? m_desiredX : qreal(xOf(from));
        return positionInRow(target, x);
    }
    }
    return from;
}

void TextView::moveCaret(Move move, bool extend)
{
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    const qreal x = vertical ? (m_desiredX >= 0 ? m_desiredX : qreal(xOf(m_position))) : -1;
    qint64 target;
    if (!extend && hasSelection() && (move == Move::NextChar || move == Move::PreviousChar))
        target = move == Move::NextChar ? selectionEnd() : selectionStart();
    else
        target = moved(m_position, move);
    if (move == Move::PageUp || move == Move::PageDown)
        scrollRows(move == Move::PageUp ? -fullRows() : fullRows());
    setSelection(extend ? m_anchor : target, target);
    if (vertical)
        m_desiredX = x;
    ensureCaretVisible();
}

void TextView::setSelection(qint64 anchor, qint64 position)
{
    const qint64 length = m_document->length();
    anchor = std::clamp<qint64>(anchor, 0, length);
    position = std::clamp<qint64>(position, 0, length);
    m_desiredX = -1;
    restartBlink();
    if (anchor == m_anchor && position == m_position)
        return;
    const bool caretMoved = position != m_position;
    const bool selectionMoved = std::min(anchor, position) != selectionStart()
                                || std::max(anchor, position) != selectionEnd();
    m_anchor = anchor;
    m_position = position;
    scheduleRepaint();
    if (caretMoved) {
        QAccessibleTextCursorEvent event(this, int(m_position));
        QAccessible::updateAccessibility(&event);
    }
    if (selectionMoved) {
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
    dropPreedit();
    const qint64 start = selectionStart();
    m_document->replace(start, selectionEnd() - start, text);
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
        const RowPos highest = maxTop();
        if (atEnd || !(top < highest)) {
            top = highest;
            atEnd = true;
        }
        // Row 0 is in every line: only a later row needs the line laid out.
        if (top.row > 0)
            top.row = std::clamp(top.row, 0, line(top.line).rows - 1);
        if (!mayShowLongLine(top) || !layOutRows(top))
            break;
    }
    if (top.line != m_topLine || top.row != m_topRow) {
        m_topLine = top.line;
        m_topRow = top.row;
        scheduleRepaint();
    }
    updateScrollBar();
}

bool TextView::mayShowLongLine(RowPos top) const
{
    // Lines that hold fewer units all together than a long line cannot hold one;
    // two look-ups, where laying out every line shown is what a burst must avoid.
    const qint64 from = m_document->lineStart(top.line);
    const qint64 next = m_document->lineStart(top.line + fullRows() + 1);
    return (next < 0 ? m_document->length() : next) - from > LongLineUnits;
}

bool TextView::layOutRows(RowPos top) const
{
    const qint64 before = m_rowsRefined;
    RowPos at = top;
    for (int i = 0; i <= fullRows(); ++i) {
        at.row = std::clamp(at.row, 0, line(at.line).rows - 1);
        if (line(at.line).segmented)
            pieceOfRow(at.line, at.row);
        qint64 moved = 0;
        at = moveRows(at, 1, &moved);
        if (moved == 0)
            break;
    }
    return m_rowsRefined != before;
}

void TextView::scrollRows(qint64 rows)
{
    settleTop();
    setTop(moveRows(RowPos {m_topLine, m_topRow}, rows));
}

qint64 TextView::scrollValueOf(RowPos row) const
{
    qint64 value = row.line;
    for (auto it = m_extraRows.begin(); it != m_extraRows.end() && it->first <= row.line; ++it)
        value += it->first < row.line ? it->second : std::min<qint64>(row.row, it->second);
    return value;
}

TextView::RowPos TextView::rowOfScrollValue(qint64 value) const
{
    qint64 before = 0;   // rows of long lines above, beyond their first
    for (const auto& [line, extra] : m_extraRows) {
        if (value <= line + before)
            break;
        if (value <= line + before + extra)
            return RowPos {line, int(value - line - before)};
        before += extra;
    }
    return RowPos {value - before, 0};
}

void TextView::updateScrollBar()
{
    m_scrollBarStale = false;
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    if (!isVisible()) {
        // Not shown, the viewport's size is not yet known: a guess that lays out nothing.
        bar->setRange(0, int(m_document->lineCount() - 1));
        bar->setValue(int(m_topLine));
        return;
    }
    bar->setRange(0, int(scrollValueOf(maxTop())));
    bar->setPageStep(fullRows());
    bar->setValue(int(scrollValueOf(RowPos {m_topLine, m_topRow})));
}

void TextView::scrollContentsBy(int, int)
{
    const qint64 value = verticalScrollBar()->value();
    if (value == scrollValueOf(RowPos {m_topLine, m_topRow}))
        return;
    m_follow = -1;   // moved by hand (or by code that keeps a place): that wins
    setTop(rowOfScrollValue(value));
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

TextView::RowPos TextView::estimatedTopAbove(qint64 lineNumber, qint64 rows) const
{
    RowPos top {lineNumber, 0};
    while (rows > 0 && top.line > 0) {
        --top.line;
        const auto found = m_cache.find(top.line);
        const qint64 here = found != m_cache.end() ? found->second.rows : 1;
        top.row = int(std::max<qint64>(0, here - rows));
        rows -= here;
    }
    return top;
}

qint64 TextView::estimatedRowsTo(qint64 lineNumber, qint64 limit) const
{
    if (lineNumber - m_topLine >= limit)
        return limit;   // every line is a row at least
    qint64 rows = -m_topRow;
    auto cached = m_cache.lower_bound(m_topLine);
    for (qint64 at = m_topLine; at < lineNumber && rows < limit; ++at) {
        if (cached != m_cache.end() && cached->first == at)
            rows += (cached++)->second.rows;
        else
            ++rows;
    }
    return rows;
}

void TextView::settleTop() const
{
    if (m_follow < 0)
        return;
    const qint64 offset = std::min(m_follow, m_document->length());
    m_follow = -1;
    auto* self = const_cast<TextView*>(this);
    const RowPos row = rowOf(offset);
    self->setTop(m_followAtBottom ? moveRows(row, -(fullRows() - 1)) : row);
}

void TextView::ensureCaretVisible()
{
    // A burst of caret moves (a history undone or redone step by step, with the
    // event loop run between them) must not lay out every line it passes: what
    // can be decided from line numbers is decided now, and the row inside the
    // caret's line is settled once, when it is painted or asked for.
    const qint64 caretLine = m_document->lineAt(m_position);
    const bool longLine = m_extraRows.count(caretLine) > 0;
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
    if (!longLine && caretLine > m_topLine && estimatedRowsTo(caretLine, fullRows()) >= fullRows()) {
        m_follow = m_position;
        m_followAtBottom = true;
        setTop(estimatedTopAbove(caretLine, fullRows() - 1));
        return;
    }
    settleTop();
    // Laying out what comes on screen may count the rows of a long line again,
    // and move the caret's row: then the caret is looked for again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const qint64 refined = m_rowsRefined;
        const RowPos caret = rowOf(m_position);
        const RowPos top {m_topLine, m_topRow};
        const qint64 rows = fullRows();
        qreal y = 0;
        if (caret < top)
            setTop(caret);
        // Is the caret's row within the rows shown? Lines at least a screen below are not.
        else if (caret.line - top.line >= rows || !rowY(caret, &y) || y + rowHeight() > viewport()->height())
            setTop(moveRows(caret, -(rows - 1)));
        if (m_rowsRefined == refined)
            break;
    }
}

void TextView::wheelEvent(QWheelEvent* event)
{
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
    // Kept for the accessibility event, which wants the text gone; bounded, and
    // read only when something listens, as reading costs what the edit removes.
    m_removedText = QAccessible::isActive() && removed <= AccessibleEventUnits
                        ? m_document->text(position, removed)
                        : QString();
}

void TextView::documentChanged(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
                               qint64 feedsRemoved, qint64 feedsAdded)
{
    const qint64 lastOld = firstLine + feedsRemoved;
    const qint64 delta = feedsAdded - feedsRemoved;

    // A long line edited inside itself keeps its segments and lays out only what
    // the edit touched; any other line the change reached is laid out again when shown.
    bool keptLong = false;
    if (feedsRemoved == 0 && feedsAdded == 0) {
        const auto found = m_cache.find(firstLine);
        if (found != m_cache.end() && found->second.segmented
            && found->second.length + added - removed > LongLineUnits / 2) {
            Line& entry = found->second;
            LongLine& segmented = *entry.segmented;
            const qint64 local = position - m_document->lineStart(firstLine);
            m_layoutsBuilt += segmented.segments->edit(local, removed, added);
            entry.length += added - removed;
            // Only the segments the edit laid out again lose their layouts (the
            // view takes the new ones from the edit); those after it move along.
            const SegmentedLine::Replaced replaced = segmented.segments->lastEdit();
            const int shift = replaced.newCount - replaced.oldCount;
            auto& layouts = segmented.layouts;
            layouts.erase(layouts.lower_bound(replaced.first), layouts.lower_bound(replaced.first + replaced.oldCount));
            if (shift != 0) {
                std::vector<std::pair<int, std::unique_ptr<QTextLayout>>> moved;
                for (auto it = layouts.lower_bound(replaced.first + replaced.oldCount); it != layouts.end();) {
                    moved.emplace_back(it->first + shift, std::move(it->second));
                    it = layouts.erase(it);
                }
                for (auto& [segment, layout] : moved)
                    layouts.emplace(segment, std::move(layout));
            }
            segmentRows(segmented);
            entry.rows = segmented.firstRows.back();
            m_extraRows[firstLine] = entry.rows - 1;
            keptLong = true;
        }
    }
    if (!keptLong) {
        m_cache.erase(m_cache.lower_bound(firstLine), m_cache.upper_bound(lastOld));
        m_extraRows.erase(m_extraRows.lower_bound(firstLine), m_extraRows.upper_bound(lastOld));
    }
    if (delta != 0) {
        std::vector<std::pair<qint64, Line>> renumbered;
        for (auto it = m_cache.upper_bound(lastOld); it != m_cache.end();)
        {
            renumbered.emplace_back(it->first + delta, std::move(it->second));
            it = m_cache.erase(it);
        }
        for (auto& [number, entry] : renumbered) {
            if (entry.segmented)
                entry.segmented->line = number;
            m_cache.emplace(number, std::move(entry));
        }
        std::vector<std::pair<qint64, qint64>> extra(m_extraRows.upper_bound(lastOld), m_extraRows.end());
        m_extraRows.erase(m_extraRows.upper_bound(lastOld), m_extraRows.end());
        for (const auto& [number, rows] : extra)
            m_extraRows.emplace(number + delta, rows);
    }
    if (m_maxTopKnown && (delta != 0 || lastOld >= m_maxTop.line))
        m_maxTopKnown = false;

    if (m_topLine > lastOld) {
        m_topLine += delta;
    } else if (m_topLine > firstLine) {
        m_topLine = firstLine;
        m_topRow = 0;
    }
    if (m_topRow > 0)
        m_topRow = std::clamp(m_topRow, 0, line(m_topLine).rows - 1);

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
    evictLayouts();
    updateScrollBar();
    scheduleRepaint();
}

void TextView::setStyleFormats(const QList<QTextCharFormat>& formats)
{
    m_formats = formats;
    dropLayouts();
    viewport()->update();
}

// ---- painting --------------------------------------------------------------

void TextView::paintEvent(QPaintEvent* event)
{
    m_sincePaint.restart();   // first: settling the top asks for the next frame, not this one
    settleTop();
    if (event->rect().contains(viewport()->rect())) {
        // What waited for the frame is painted now.
        m_frame.stop();
        m_repaintAll = false;
        m_repaintRect = QRect();
    }
    QPainter painter(viewport());
    const QRectF clip = event->rect();
    const qreal height = rowHeight();
    const qreal bottom = std::min<qreal>(clip.bottom() + 1, viewport()->height());
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));

    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    const qint64 selStart = selectionStart();
    const qint64 selEnd = selectionEnd();

    // What is shown is laid out before it is drawn, so the rows counted are exact.
    layOutRows(RowPos {m_topLine, std::clamp(m_topRow, 0, line(m_topLine).rows - 1)});
    m_topRow = std::clamp(m_topRow, 0, line(m_topLine).rows - 1);
    RowPos at {m_topLine, m_topRow};
    qreal y = Margin;
    const QTextLayout* drawn = nullptr;
    const RowPos caret = hasFocus() ? rowOf(m_position) : RowPos {-1, 0};
    m_caretPainted = QRect();
    while (y < bottom) {
        const Piece piece = pieceOfRow(at.line, at.row);
        if (y + height > clip.top() && piece.layout != drawn) {
            drawn = piece.layout;
            const QPointF origin(Margin, y - (at.row - piece.firstRow) * height);
            const qint64 pieceStart = m_document->lineStart(at.line) + piece.start;
            const qint64 pieceLength = piece.layout->text().size();
            QList<QTextLayout::FormatRange> selections;
            const qint64 from = std::max(selStart, pieceStart);
            const qint64 to = std::min(selEnd, pieceStart + pieceLength);
            if (from < to) {
                const qint64 start = toLayout(piece, from - pieceStart);
                selections.append({int(start), int(toLayout(piece, to - pieceStart) - start), selected});
            }
            // Only the piece's own rows: a segment's layout ends with the next one's first row.
            const qreal pieceBottom = std::min(bottom, origin.y() + piece.rows * height);
            const QRectF rows(clip.left(), y, clip.width(), pieceBottom - y);
            // draw() only skips lines wholly outside its clip: a line taller than a
            // row (a fallback font's) would show above the first row drawn.
            painter.save();
            painter.setClipRect(rows, Qt::IntersectClip);
            piece.layout->draw(&painter, origin, selections, rows.adjusted(0, 0, 0, -0.5));
            painter.restore();
        }
        if (at == caret) {
            const QRect rect = caretRect();
            m_caretPainted = rect.adjusted(-1, 0, 1, 0);
            if (m_caretShown && !rect.isEmpty())
                painter.fillRect(rect, colours.brush(QPalette::Text));
        }
        qint64 moved = 0;
        const RowPos next = moveRows(at, 1, &moved);
        if (moved == 0)
            break;
        if (next.line != at.line)
            drawn = nullptr;
        at = next;
        y += height;
    }
    evictLayouts();
    // A long line first seen here adds its rows to the scroll bar.
    if (m_scrollBarStale)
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
        dropLayouts();
    }
    m_maxTopKnown = false;
    setTop(RowPos {m_topLine, m_topRow});
}

void TextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        settleTop();
        dropLayouts();
        setTop(RowPos {m_topLine, m_topRow});
    }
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
    if (rect.isNull())
        m_repaintAll = true;
    else
        m_repaintRect |= rect;
    if (m_frame.isActive())
        return;
    const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : FrameMs;
    if (since >= FrameMs)
        flushRepaint();
    else
        m_frame.start(int(FrameMs - since), this);
}

void TextView::flushRepaint()
{
    m_frame.stop();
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
    if (event->timerId() == m_frame.timerId()) {
        flushRepaint();
    } else if (event->timerId() == m_blink.timerId()) {
        // Only the caret's own rectangle is repainted: nothing is laid out.
        m_caretShown = !m_caretShown;
        updateCaret();
    } else if (event->timerId() == m_autoScroll.timerId()) {
        const int height = viewport()->height();
        const int y = m_lastMouse.y();
        const qint64 distance = y < 0 ? y : y - height;
        scrollRows(distance < 0 ? std::min<qint64>(-1, distance / int(rowHeight()))
                                : std::max<qint64>(1, distance / int(rowHeight())));
        selectTo(positionAt(QPoint(m_lastMouse.x(), std::clamp(y, 0, height - 1))));
    } else if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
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

// ---- keys ------------------------------------------------------------------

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
    struct KeyMove {
        QKeySequence::StandardKey key;
        Move move;
        bool extend;
    };
    static const KeyMove moves[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::MoveToNextWord, Move::NextWord, false},
        {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
        {QKeySequence::SelectNextWord, Move::NextWord, true},
        {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
        {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
        {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
        {QKeySequence::SelectStartOfLine, Move::RowStart, true},
        {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
    };
    dropPreedit();
    for (const KeyMove& entry : moves) {
        if (event->matches(entry.key)) {
            moveCaret(entry.move, entry.extend);
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        setSelection(0, m_document->length());
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        remove(hasSelection() ? selectionStart() : previousWord(m_position),
               hasSelection() ? selectionEnd() : m_position);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        remove(hasSelection() ? selectionStart() : m_position, hasSelection() ? selectionEnd() : nextWord(m_position));
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // Backspace takes one code point (a pair whole), so an accent typed last
        // goes without its letter; Delete takes the whole grapheme.
        qint64 from = m_position - 1;
        if (from > 0 && m_document->at(from).isLowSurrogate() && m_document->at(from - 1).isHighSurrogate())
            --from;
        if (hasSelection())
            remove(selectionStart(), selectionEnd());
        else if (m_position > 0)
            remove(from, m_position);
    } else if (event->matches(QKeySequence::Delete)) {
        if (hasSelection())
            remove(selectionStart(), selectionEnd());
        else if (m_position < m_document->length())
            remove(m_position, nextChar(m_position));
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertText(QStringLiteral("\n"));
    } else if (event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    } else if (isTypable(event)) {
        insertText(event->text());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- mouse -----------------------------------------------------------------

void TextView::selectTo(qint64 position)
{
    qint64 start = position, end = position;
    switch (m_selectUnit) {
    case Unit::Character:
        setSelection(m_anchor, position);
        return;
    case Unit::Word:
        wordAt(position, &start, &end);
        break;
    case Unit::Line: {
        const qint64 lineNumber = m_document->lineAt(position);
        start = m_document->lineStart(lineNumber);
        end = lineNumber + 1 < m_document->lineCount() ? m_document->lineStart(lineNumber + 1)
                                                        : m_document->length();
        break;
    }
    }
    if (start < m_selectionOrigin)
        setSelection(m_selectionOriginEnd, start);
    else
        setSelection(m_selectionOrigin, std::max(end, m_selectionOriginEnd));
}

bool TextView::isTripleClick(const QPoint& point) const
{
    return m_tripleClick.isActive()
           && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!m_preedit.isEmpty()) {
        QGuiApplication::inputMethod()->commit();
        dropPreedit();
    }
    const QPoint point = event->position().toPoint();
    const qint64 position = positionAt(point);
    m_lastMouse = point;
    m_selecting = true;
    if (isTripleClick(point)) {
        m_selectUnit = Unit::Line;
        const qint64 lineNumber = m_document->lineAt(position);
        m_selectionOrigin = m_document->lineStart(lineNumber);
        m_selectionOriginEnd = lineNumber + 1 < m_document->lineCount() ? m_document->lineStart(lineNumber + 1)
                                                                         : m_document->length();
        setSelection(m_selectionOrigin, m_selectionOriginEnd);
    } else {
        m_selectUnit = Unit::Character;
        setSelection(event->modifiers() & Qt::ShiftModifier ? m_anchor : position, position);
    }
    m_tripleClick.stop();
    ensureCaretVisible();
    event->accept();
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    wordAt(positionAt(point), &m_selectionOrigin, &m_selectionOriginEnd);
    m_selectUnit = Unit::Word;
    m_selecting = true;
    setSelection(m_selectionOrigin, m_selectionOriginEnd);
    m_doubleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    event->accept();
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    m_lastMouse = event->position().toPoint();
    const int height = viewport()->height();
    selectTo(positionAt(QPoint(m_lastMouse.x(), std::clamp(m_lastMouse.y(), 0, height - 1))));
    // Outside the viewport the view scrolls on its own while the button is held.
    if (m_lastMouse.y() < 0 || m_lastMouse.y() >= height)
        m_autoScroll.start(50, this);
    else
        m_autoScroll.stop();
    event->accept();
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    m_selecting = false;
    m_autoScroll.stop();
    event->accept();
}

// ---- input methods ---------------------------------------------------------

void TextView::dropPreedit()
{
    if (m_preedit.isEmpty())
        return;
    m_preedit.clear();
    m_preeditAttributes.clear();
    const qint64 lineNumber = m_document->lineAt(m_position);
    const auto found = m_cache.find(lineNumber);
    if (found != m_cache.end()) {
        if (found->second.segmented)
            found->second.segmented->layouts.clear();
        else
            m_cache.erase(found);
    }
    viewport()->update();
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    dropPreedit();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            const qint64 from = m_position + event->replacementStart();
            setSelection(from, from + event->replacementLength());
        }
        insertText(event->commitString());
    }
    m_preedit = event->preeditString();
    m_preeditAttributes = event->attributes();
    m_preeditCursor = int(m_preedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = attribute.start;
    }
    if (!m_preedit.isEmpty()) {
        // The caret's line is laid out again with the preedit in it.
        const qint64 lineNumber = m_document->lineAt(m_position);
        const auto found = m_cache.find(lineNumber);
        if (found != m_cache.end()) {
            if (found->second.segmented)
                found->second.segmented->layouts.clear();
            else
                m_cache.erase(found);
        }
        ensureCaretVisible();
    }
    viewport()->update();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text around the caret: the caret's line, cut to a window around it.
    const qint64 lineNumber = m_document->lineAt(m_position);
    const qint64 lineStart = m_document->lineStart(lineNumber);
    const qint64 lineEnd = lineStart + std::max<qint64>(0, m_document->lineLength(lineNumber));
    const qint64 from = std::max(lineStart, m_position - SurroundingUnits);
    const qint64 to = std::min(lineEnd, m_position + SurroundingUnits);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return caretRect().translated(viewport()->pos());
    case Qt::ImFont: return font();
    case Qt::ImSurroundingText: return m_document->text(from, to - from);
    case Qt::ImCursorPosition: return int(m_position - from);
    case Qt::ImAnchorPosition: return int(std::clamp(m_anchor, from, to) - from);
    case Qt::ImCurrentSelection:
        return m_document->text(selectionStart(), std::min(selectionEnd() - selectionStart(), AccessibleEventUnits));
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}
