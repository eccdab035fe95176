// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/view/ViewLayoutCache.h"

#include "engine/SegmentedLine.h"
#include "engine/TextDocument.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

// How much of a paragraph is read to find its direction.
constexpr qint64 DirectionProbe = 1024;
// Lines kept in the cache beyond those on screen, and segment layouts per long
// line beyond those on screen.
constexpr qint64 CacheSlack = 32;
// (Every segment has a row at least, so those beyond the rows shown are slack.)
constexpr size_t SegmentLayoutsKept = 8;

} // namespace

// A line laid out in segments: its wrap points for the whole line, and layouts of
// the few segments lately shown.
struct ViewLayoutCache::LongLine {
    qint64 line = 0;   // kept current when lines before it come or go
    std::unique_ptr<SegmentedLine> segments;
    std::vector<int> firstRows;   // of each segment, and the row count at the end
    std::map<int, std::unique_ptr<QTextLayout>> layouts;
};

ViewLayoutCache::Line::Line() = default;
ViewLayoutCache::Line::Line(Line&&) noexcept = default;
ViewLayoutCache::Line& ViewLayoutCache::Line::operator=(Line&&) noexcept = default;
ViewLayoutCache::Line::~Line() = default;

ViewLayoutCache::ViewLayoutCache(const TextDocument* document, const Host* host)
    : m_document(document), m_host(host)
{
}

ViewLayoutCache::~ViewLayoutCache() = default;

void ViewLayoutCache::setStyleFormats(const QList<QTextCharFormat>& formats)
{
    m_formats = formats;
    clear();
}

void ViewLayoutCache::setPreedit(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes)
{
    m_preedit = text;
    m_preeditAttributes = attributes;
}

void ViewLayoutCache::dropCaretLine()
{
    const qint64 lineNumber = m_document->lineAt(m_host->caretOffset());
    const auto found = m_cache.find(lineNumber);
    if (found != m_cache.end()) {
        if (found->second.segmented)
            found->second.segmented->layouts.clear();
        else
            m_cache.erase(found);
    }
}

qreal ViewLayoutCache::rowHeight() const
{
    // Whole pixels: at a fractional height every row would stand at another
    // fraction of a pixel, its glyphs snapped to the pixel grid one way and the
    // rows' edges another, and a row's lowest or highest pixel line (an
    // underscore, the dots of a capital) lost on some rows and not on others.
    return std::max<qreal>(1, std::ceil(QFontMetricsF(m_host->layoutFont()).lineSpacing()));
}

qreal ViewLayoutCache::inkReach() const
{
    return std::ceil(rowHeight() / 4);
}

QTextOption ViewLayoutCache::optionFor(bool rightToLeft) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // QTextLayout aligns visually: a right-to-left paragraph is aligned right by hand.
    option.setAlignment(rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    option.setTabStopDistance(tabStopDistance());
    return option;
}

qreal ViewLayoutCache::tabStopDistance() const
{
    // In the font the text is drawn in, so tab-separated columns line up with
    // spaces at every zoom.
    return m_tabSpaces * QFontMetricsF(m_host->layoutFont()).horizontalAdvance(QLatin1Char(' '));
}

void ViewLayoutCache::setTabWidth(int spaces)
{
    m_tabSpaces = std::max(1, spaces);
    clear();
}

void ViewLayoutCache::breakRows(QTextLayout* layout) const
{
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine())
        row.setLineWidth(m_host->wrapWidth());
    layout->endLayout();
}

void ViewLayoutCache::widenThinTabs(QTextLayout* layout) const
{
    // The stops of the tab width are numbered from 1; those a thin tab would have
    // ended on are left out of the layout's own list of stops, so that caret,
    // hit testing and drawing, which all read the layout, agree. A stop left out
    // is one no tab could reach by more than a space: every tab before it ends
    // on an earlier stop (rows run left to right in a left-to-right paragraph).
    QString text = layout->text();
    if (!layout->preeditAreaText().isEmpty())
        text.insert(layout->preeditAreaPosition(), layout->preeditAreaText());
    const qreal stop = tabStopDistance();
    // Less than a space by more than rounding: a tab of exactly a space is whole.
    const qreal thin = QFontMetricsF(m_host->layoutFont()).horizontalAdvance(QLatin1Char(' ')) - 0.05;
    std::set<qint64> skipped;
    const auto nextStop = [&](qreal x) {
        qint64 n = qint64(std::floor(x / stop)) + 1;
        while (skipped.count(n) > 0)
            ++n;
        return n;
    };
    // Each pass reads where the tabs stand and works out, row by row from the left,
    // where they stand once the thin ones are widened; a row wrapped anew may need
    // another pass.
    for (int pass = 0; pass < 4; ++pass) {
        bool more = false;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine row = layout->lineAt(i);
            qreal shift = 0;   // how far the text after the tabs widened so far moves right
            const int end = std::min<int>(row.textStart() + row.textLength(), int(text.size()));
            for (int at = row.textStart(); at < end; ++at) {
                if (text.at(at) != u'\t')
                    continue;
                const qreal x = row.cursorToX(at) + shift;
                qint64 n = nextStop(x);
                if (n * stop - x < thin) {
                    skipped.insert(n);
                    more = true;
                    n = nextStop(n * stop);
                }
                shift = n * stop - row.cursorToX(at + 1);
            }
        }
        if (!more)
            return;
        QList<QTextOption::Tab> tabs;
        for (qint64 n = 1; n <= *skipped.rbegin() + 1; ++n) {
            if (skipped.count(n) == 0)
                tabs.append(QTextOption::Tab(qreal(n) * stop, QTextOption::LeftTab));
        }
        QTextOption option = layout->textOption();
        option.setTabs(tabs);
        layout->setTextOption(option);
        breakRows(layout);
    }
}

void ViewLayoutCache::positionRows(QTextLayout* layout) const
{
    const qreal height = rowHeight();
    for (int i = 0; i < layout->lineCount(); ++i)
        layout->lineAt(i).setPosition(QPointF(0, i * height));
}

QList<QTextLayout::FormatRange> ViewLayoutCache::styleFormats(qint64 from, qint64 length) const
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

std::unique_ptr<QTextLayout> ViewLayoutCache::layOut(qint64 lineNumber, qint64 textStart, const QString& text,
                                              bool rightToLeft) const
{
    auto layout = std::make_unique<QTextLayout>(text, m_host->layoutFont());
    layout->setTextOption(optionFor(rightToLeft));
    layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> formats = styleFormats(textStart, text.size());
    // The preedit is drawn where the caret stands, inside its line's layout.
    const qint64 caret = m_preedit.isEmpty() ? 0 : m_host->caretOffset();
    if (!m_preedit.isEmpty() && m_document->lineAt(caret) == lineNumber
        && caret >= textStart && caret <= textStart + text.size()) {
        const int at = int(caret - textStart);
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
    breakRows(layout.get());
    if (!rightToLeft && text.contains(u'\t'))
        widenThinTabs(layout.get());
    positionRows(layout.get());
    ++m_layoutsBuilt;
    m_unitsLaidOut += text.size();
    return layout;
}

ViewLayoutCache::Line& ViewLayoutCache::line(qint64 lineNumber) const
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
        segmented->segments = std::make_unique<SegmentedLine>(source, entry.length, m_host->layoutFont(),
                                                              optionFor(entry.rightToLeft), m_host->wrapWidth(),
                                                              SegmentedLine::Policy::OnDemand);
        ++m_layoutsBuilt;
        segmentRows(*segmented);
        entry.rows = segmented->firstRows.back();
        entry.segmented = std::move(segmented);
        m_extraRows[lineNumber] = entry.rows - 1;
        m_rowsChanged = true;
    } else {
        entry.layout = layOut(lineNumber, start, m_document->text(start, entry.length), entry.rightToLeft);
        entry.rows = std::max(1, entry.layout->lineCount());
    }
    return m_cache.emplace(lineNumber, std::move(entry)).first->second;
}

void ViewLayoutCache::segmentRows(LongLine& segmented) const
{
    const SegmentedLine& segments = *segmented.segments;
    segmented.firstRows.assign(size_t(segments.segmentCount()) + 1, 0);
    for (int i = 0; i < segments.segmentCount(); ++i)
        segmented.firstRows[size_t(i) + 1] = segmented.firstRows[size_t(i)] + segments.segmentLineCount(i);
}

void ViewLayoutCache::layOutSegment(LongLine& segmented, int segment) const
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
    m_rowsChanged = true;
    m_maxTopKnown = false;
    ++m_rowsRefined;
}

QTextLine ViewLayoutCache::rowLine(const Piece& piece, int row)
{
    // A row counted before its segment was laid out may lie past the rows it has.
    return piece.layout->lineAt(std::clamp(row - piece.firstRow, 0, std::max(0, piece.layout->lineCount() - 1)));
}

QTextLayout* ViewLayoutCache::segmentLayout(LongLine& segmented, int segment) const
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
    const qint64 caret = m_preedit.isEmpty() ? 0 : m_host->caretOffset();
    const bool hasPreedit = !m_preedit.isEmpty() && caret >= start && caret <= start + length;
    if (hasPreedit || !styleFormats(start, length).isEmpty()) {
        // Styles and the preedit need formats the segment's own layout has not.
        const bool rightToLeft = layout->textOption().textDirection() == Qt::RightToLeft;
        layout = layOut(segmented.line, start, layout->text(), rightToLeft);
    } else {
        positionRows(layout.get());
    }
    // Keep the segments nearest this one.
    while (segmented.layouts.size() >= SegmentLayoutsKept + size_t(m_host->rowsShown())) {
        auto first = segmented.layouts.begin();
        auto last = std::prev(segmented.layouts.end());
        segmented.layouts.erase(segment - first->first > last->first - segment ? first : last);
    }
    return segmented.layouts.emplace(segment, std::move(layout)).first->second.get();
}

ViewLayoutCache::Piece ViewLayoutCache::pieceAt(qint64 lineNumber, qint64 offset, bool before) const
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

ViewLayoutCache::Piece ViewLayoutCache::pieceOfRow(qint64 lineNumber, int row) const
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

qint64 ViewLayoutCache::toLayout(const Piece& piece, qint64 offset)
{
    const int at = piece.layout->preeditAreaPosition();
    const qint64 length = piece.layout->preeditAreaText().size();
    return length > 0 && offset > at ? offset + length : offset;
}

qint64 ViewLayoutCache::fromLayout(const Piece& piece, qint64 position)
{
    const int at = piece.layout->preeditAreaPosition();
    const qint64 length = piece.layout->preeditAreaText().size();
    if (length == 0 || position <= at)
        return position;
    return position < at + length ? at : position - length;
}

void ViewLayoutCache::evict(qint64 topLine) const
{
    const qint64 keep = m_host->rowsShown() + CacheSlack;
    if (qint64(m_cache.size()) <= 2 * keep)
        return;
    const qint64 first = topLine - keep;
    const qint64 last = topLine + m_host->rowsShown() + keep;
    const qint64 caretLine = m_document->lineAt(m_host->caretOffset());
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const bool wanted = (it->first >= first && it->first <= last) || it->first == caretLine;
        it = wanted ? std::next(it) : m_cache.erase(it);
    }
}

void ViewLayoutCache::clear()
{
    m_cache.clear();
    m_extraRows.clear();
    m_maxTopKnown = false;
}

ViewLayoutCache::RowPos ViewLayoutCache::rowOf(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, m_document->length());
    const qint64 lineNumber = m_document->lineAt(offset);
    const qint64 local = offset - m_document->lineStart(lineNumber);
    const Piece piece = pieceAt(lineNumber, local);
    const QTextLine row = piece.layout->lineForTextPosition(int(toLayout(piece, local - piece.start)));
    return RowPos {lineNumber, piece.firstRow + (row.isValid() ? row.lineNumber() : 0)};
}

ViewLayoutCache::RowPos ViewLayoutCache::lastRow() const
{
    const qint64 last = m_document->lineCount() - 1;
    return RowPos {last, line(last).rows - 1};
}

ViewLayoutCache::RowPos ViewLayoutCache::moveRows(RowPos from, qint64 rows, qint64* moved) const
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

ViewLayoutCache::RowPos ViewLayoutCache::maxTop() const
{
    if (!m_maxTopKnown) {
        m_maxTop = moveRows(lastRow(), -(m_host->rowsShown() - 1));
        m_maxTopKnown = true;
    }
    return m_maxTop;
}

qint64 ViewLayoutCache::positionInRow(RowPos row, qreal x) const
{
    const Piece piece = pieceOfRow(row.line, row.row);
    const QTextLine textLine = rowLine(piece, row.row);
    const qint64 local = fromLayout(piece, textLine.xToCursor(x));
    return m_document->lineStart(row.line) + piece.start + local;
}

void ViewLayoutCache::rowRange(RowPos row, qint64* start, qint64* end) const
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

qint64 ViewLayoutCache::xOf(qint64 offset) const
{
    const RowPos row = rowOf(offset);
    const qint64 lineNumber = row.line;
    const Piece piece = pieceOfRow(lineNumber, row.row);
    const qint64 local = offset - m_document->lineStart(lineNumber) - piece.start;
    return qint64(rowLine(piece, row.row).cursorToX(int(toLayout(piece, local))));
}

qint64 ViewLayoutCache::step(qint64 offset, bool forward, QTextLayout::CursorMode mode) const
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

bool ViewLayoutCache::isRightToLeftAt(qint64 offset) const
{
    return line(m_document->lineAt(std::clamp<qint64>(offset, 0, m_document->length()))).rightToLeft;
}

qint64 ViewLayoutCache::visualStep(qint64 offset, bool toRight) const
{
    const qint64 lineNumber = m_document->lineAt(offset);
    const qint64 lineStart = m_document->lineStart(lineNumber);
    const qint64 local = offset - lineStart;
    const Line& entry = line(lineNumber);
    const Piece piece = pieceAt(lineNumber, local);
    const int inPiece = int(local - piece.start);
    const int moved = toRight ? piece.layout->rightCursorPosition(inPiece) : piece.layout->leftCursorPosition(inPiece);
    if (moved != inPiece)
        return lineStart + piece.start + moved;
    // At the edge of what this layout draws. Forward in the text is right in a
    // left-to-right line and left in a right-to-left one.
    const bool forward = toRight != entry.rightToLeft;
    const bool inner = forward ? piece.start + piece.layout->text().size() < entry.length : piece.start > 0;
    if (inner)   // a segment of a long line: on into the next one, in the text's order
        return step(offset, forward, QTextLayout::SkipCharacters);
    if (forward)
        return lineNumber + 1 < m_document->lineCount() ? m_document->lineStart(lineNumber + 1) : offset;
    return lineNumber > 0 ? lineStart - 1 : offset;
}

bool ViewLayoutCache::mayShowLongLine(RowPos top) const
{
    // Lines that hold fewer units all together than a long line cannot hold one;
    // two look-ups, where laying out every line shown is what a burst must avoid.
    const qint64 from = m_document->lineStart(top.line);
    const qint64 next = m_document->lineStart(top.line + m_host->rowsShown() + 1);
    return (next < 0 ? m_document->length() : next) - from > LongLineUnits;
}

bool ViewLayoutCache::layOutRows(RowPos top) const
{
    const qint64 before = m_rowsRefined;
    RowPos at = top;
    for (int i = 0; i <= m_host->rowsShown(); ++i) {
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

qint64 ViewLayoutCache::scrollValueOf(RowPos row) const
{
    qint64 value = row.line;
    for (auto it = m_extraRows.begin(); it != m_extraRows.end() && it->first <= row.line; ++it)
        value += it->first < row.line ? it->second : std::min<qint64>(row.row, it->second);
    return value;
}

ViewLayoutCache::RowPos ViewLayoutCache::rowOfScrollValue(qint64 value) const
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

ViewLayoutCache::RowPos ViewLayoutCache::estimatedTopAbove(qint64 lineNumber, qint64 rows) const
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

qint64 ViewLayoutCache::estimatedRowsTo(RowPos top, qint64 lineNumber, qint64 limit) const
{
    if (lineNumber - top.line >= limit)
        return limit;   // every line is a row at least
    qint64 rows = -top.row;
    auto cached = m_cache.lower_bound(top.line);
    for (qint64 at = top.line; at < lineNumber && rows < limit; ++at) {
        if (cached != m_cache.end() && cached->first == at)
            rows += (cached++)->second.rows;
        else
            ++rows;
    }
    return rows;
}

int ViewLayoutCache::cachedRows(qint64 lineNumber) const
{
    const auto found = m_cache.find(lineNumber);
    return found == m_cache.end() ? 0 : found->second.rows;
}

void ViewLayoutCache::documentChanged(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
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
}
