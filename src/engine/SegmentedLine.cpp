// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SegmentedLine.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {

// Units read past a candidate cut, so that the boundary finder sees what follows it.
constexpr qint64 Lookahead = 16;
// Units after a line break that the rules for it may look at.
constexpr qint64 BreakContext = 2;

} // namespace

SegmentedLine::SegmentedLine(TextSource source, qint64 length, const QFont& font,
                             const QTextOption& option, qreal width, Policy policy)
    : m_source(std::move(source)), m_length(std::max<qint64>(0, length)), m_font(font),
      m_option(option), m_width(width), m_policy(policy)
{
    for (const qint64 cut : cutsOf(0, m_length)) {
        Segment segment;
        segment.start = cut;
        segment.layoutStart = cut;
        m_segments.push_back(segment);
    }
    setWidth(width);
}

SegmentedLine::~SegmentedLine() = default;

qint64 SegmentedLine::segmentEnd(size_t segment) const
{
    return segment + 1 < m_segments.size() ? m_segments[segment + 1].start : m_length;
}

std::vector<qint64> SegmentedLine::cutsOf(qint64 from, qint64 to) const
{
    std::vector<qint64> cuts {from};
    qint64 start = from;
    // A rest shorter than a segment and a quarter stays whole, so no tiny segment ends it.
    while (to - start > SegmentUnits + MinUnits) {
        const qint64 limit = start + SegmentUnits;
        const qint64 windowStart = std::max(start, limit - SpaceWindow);
        const QString window = m_source(windowStart, limit + Lookahead - windowStart);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window);
        const qsizetype limitAt = qsizetype(limit - windowStart);
        qsizetype cut = -1;
        // After the last space before the limit, if a character starts there.
        for (qsizetype at = limitAt; at > 0 && cut < 0; --at) {
            if (window.at(at - 1).isSpace()) {
                graphemes.setPosition(at);
                if (graphemes.isAtBoundary())
                    cut = at;
            }
        }
        if (cut < 0) {
            graphemes.setPosition(limitAt);
            cut = graphemes.isAtBoundary() ? limitAt : graphemes.toPreviousBoundary();
        }
        if (cut <= 0) {
            // A cluster longer than the window: cut it, but never inside a pair.
            cut = limitAt;
            if (window.at(cut - 1).isHighSurrogate())
                --cut;
        }
        start = windowStart + cut;
        cuts.push_back(start);
    }
    return cuts;
}

std::unique_ptr<QTextLayout> SegmentedLine::laidOut(qint64 from, qint64 to) const
{
    auto layout = std::make_unique<QTextLayout>(m_source(from, to - from), m_font);
    layout->setTextOption(m_option);
    // The shaping done here is kept: a layout handed to the view is drawn from it.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(m_width);
    layout->endLayout();
    return layout;
}

void SegmentedLine::layOut(size_t index)
{
    Segment& segment = m_segments[index];
    const bool last = index + 1 == m_segments.size();
    std::unique_ptr<QTextLayout> layout = laidOut(segment.layoutStart, segmentEnd(index));
    segment.lines.clear();
    const int lines = layout->lineCount();
    // The last line, cut short by the segment's end, is the next segment's first;
    // a single line keeps the cut as its end.
    segment.endsHard = !last && lines < 2;
    const int kept = last || segment.endsHard ? lines : lines - 1;
    for (int i = 0; i < kept; ++i)
        segment.lines.push_back(qint32(layout->lineAt(i).textStart()));
    m_lineCount += kept - segment.rows;
    segment.rows = kept;
    segment.laidOut = true;
    if (!last) {
        m_segments[index + 1].layoutStart =
            lines < 2 ? m_segments[index + 1].start
                      : segment.layoutStart + layout->lineAt(lines - 1).textStart();
    }
    if (m_keepLayouts)
        m_edited.emplace_back(segment.layoutStart, std::move(layout));
}

void SegmentedLine::endAt(size_t index, qint64 end)
{
    Segment& segment = m_segments[index];
    Segment& next = m_segments[index + 1];
    // The lines laid out are the whole layout's up to the one that crosses end,
    // which is cut there; the next segment's first line starts at end again.
    const qint64 firstLineOfNext = next.layoutStart - segment.layoutStart;
    if (!segment.endsHard && firstLineOfNext < end - segment.layoutStart) {
        segment.lines.push_back(qint32(firstLineOfNext));
    }
    while (!segment.lines.empty() && segment.lines.back() >= end - segment.layoutStart)
        segment.lines.pop_back();
    m_lineCount += int(segment.lines.size()) - segment.rows;
    segment.rows = int(segment.lines.size());
    segment.endsHard = true;
    next.layoutStart = end;
}

void SegmentedLine::setWidth(qreal width)
{
    m_edited.clear();
    m_width = width;
    if (m_policy == Policy::Whole) {
        for (size_t i = 0; i < m_segments.size(); ++i)
            layOut(i);
        return;
    }
    for (Segment& segment : m_segments) {
        segment.laidOut = false;
        segment.layoutStart = segment.start;
    }
    layOut(0);
    // The first segment tells how many units a row holds at this width.
    const Segment& first = m_segments.front();
    const qint64 laidOutUnits = m_segments.size() > 1 ? m_segments[1].layoutStart : m_length;
    m_unitsPerRow = first.endsHard || first.rows < 2 ? 0 : qreal(laidOutUnits) / first.rows;
    m_lineCount = first.rows;
    for (size_t i = 1; i < m_segments.size(); ++i) {
        m_segments[i].rows = estimatedRows(i);
        m_lineCount += m_segments[i].rows;
    }
}

int SegmentedLine::estimatedRows(size_t segment) const
{
    if (m_unitsPerRow <= 0)
        return 1;
    const qint64 units = segmentEnd(segment) - m_segments[segment].start;
    return std::max(1, int(std::lround(qreal(units) / m_unitsPerRow)));
}

int SegmentedLine::layOutSegment(int segment)
{
    if (m_segments[size_t(segment)].laidOut) {
        m_lastEdit = Replaced {segment, 0, 0};
        return 0;
    }
    m_edited.clear();
    // Seen from the edit's side: the segment is new text, its first line where
    // the cut (or the one ahead) puts it.
    const int laidOut = layOutFrom(size_t(segment), size_t(segment), m_segments[size_t(segment)].start);
    m_lastEdit = Replaced {segment, laidOut, laidOut};
    return laidOut;
}

QList<qint64> SegmentedLine::forcedBreaks() const
{
    QList<qint64> breaks;
    for (size_t i = 0; i + 1 < m_segments.size(); ++i)
        if (m_segments[i].endsHard)
            breaks.append(m_segments[i + 1].layoutStart);
    return breaks;
}

QList<qint64> SegmentedLine::lineStarts() const
{
    QList<qint64> starts;
    starts.reserve(m_lineCount);
    for (const Segment& segment : m_segments)
        for (const qint32 line : segment.lines)
            starts.append(segment.layoutStart + line);
    return starts;
}

int SegmentedLine::edit(qint64 offset, qint64 removed, qint64 inserted)
{
    offset = std::clamp<qint64>(offset, 0, m_length);
    removed = std::clamp<qint64>(removed, 0, m_length - offset);
    inserted = std::max<qint64>(0, inserted);
    const qint64 delta = inserted - removed;
    m_length += delta;

    // The segments the edit touches: first the one holding the unit before offset
    // (text typed at a cut joins the segment before), last the one holding the
    // last removed unit.
    size_t first = holding(offset);
    size_t last = std::max(first, holding(offset + removed));
    // An edit inside the line a segment hands on to the next one, after that line's
    // first word (whose width decided where the line before it ended), changes none
    // of the segment's own lines: only the next one is laid out again, from where
    // its first line started before.
    if (first == last && first + 1 < m_segments.size() && m_segments[first].laidOut
        && !m_segments[first].endsHard && m_segments[first + 1].laidOut
        && offset > m_segments[first + 1].layoutStart
        && offset > firstBreakAfter(m_segments[first + 1].layoutStart, offset) + BreakContext) {
        const qint64 size = segmentEnd(first) + delta - m_segments[first].start;
        if (size >= MinUnits && size <= MaxUnits) {
            for (size_t i = first + 1; i < m_segments.size(); ++i) {
                m_segments[i].start += delta;
                if (i > first + 1)
                    m_segments[i].layoutStart += delta;
            }
            m_edited.clear();
            const int laidOut = layOutFrom(first + 1, first + 1, offset + inserted);
            m_lastEdit = Replaced {int(first) + 1, laidOut, laidOut};
            return laidOut;
        }
    }
    for (size_t i = last + 1; i < m_segments.size(); ++i) {
        m_segments[i].start += delta;
        m_segments[i].layoutStart += delta;
    }
    // What they hold now, merged with a neighbour when it became too short.
    qint64 from = m_segments[first].start;
    qint64 to = segmentEnd(last);
    if (to - from < MinUnits && last + 1 < m_segments.size())
        to = segmentEnd(++last);
    if (to - from < MinUnits && first > 0)
        from = m_segments[--first].start;
    const std::vector<qint64> cuts =
        to - from > MaxUnits ? cutsOf(from, to) : std::vector<qint64> {from};

    const qint64 layoutStart = m_segments[first].layoutStart;
    const size_t oldCount = last - first + 1;
    for (size_t i = first; i <= last; ++i)
        m_lineCount -= m_segments[i].rows;
    m_segments.erase(m_segments.begin() + qsizetype(first), m_segments.begin() + qsizetype(last) + 1);
    std::vector<Segment> fresh(cuts.size());
    for (size_t i = 0; i < cuts.size(); ++i)
        fresh[i].start = fresh[i].layoutStart = cuts[i];
    fresh.front().layoutStart = layoutStart;
    m_segments.insert(m_segments.begin() + qsizetype(first), fresh.begin(), fresh.end());
    if (m_policy == Policy::OnDemand && cuts.size() > 1) {
        // Text of several segments (a paste, a file streamed in) is laid out where
        // it is looked at; the segment after it takes its first line from there then.
        m_edited.clear();
        for (size_t i = first; i < first + cuts.size(); ++i) {
            m_segments[i].rows = estimatedRows(i);
            m_lineCount += m_segments[i].rows;
        }
        m_lastEdit = Replaced {int(first), int(oldCount), int(cuts.size())};
        return 0;
    }

    // Lay out the new segments, then the ones after for as long as the line they
    // start with moved, or holds edited text. Lines started elsewhere can stay out
    // of step with the old ones for a long way, so the last segment the allowance
    // reaches, if still out of step, ends by force where the next one's first line
    // started before, and the rest of the paragraph keeps its lines.
    m_edited.clear();
    const int laidOut = layOutFrom(first, first + cuts.size() - 1, offset + inserted);
    m_lastEdit.first = int(first);
    m_lastEdit.newCount = laidOut;
    m_lastEdit.oldCount = laidOut - int(cuts.size()) + int(oldCount);
    return laidOut;
}

int SegmentedLine::layOutFrom(size_t first, size_t lastFresh, qint64 editEnd)
{
    int laidOut = 0;
    m_keepLayouts = true;
    for (size_t i = first; i < m_segments.size(); ++i) {
        const bool hasNext = i + 1 < m_segments.size();
        const qint64 nextStartBefore = hasNext ? m_segments[i + 1].layoutStart : -1;
        layOut(i);
        ++laidOut;
        // A segment not laid out yet takes its first line from here when it is.
        if (!hasNext || (i >= lastFresh && !m_segments[i + 1].laidOut))
            break;
        const qint64 nextStart = m_segments[i + 1].layoutStart;
        if (i >= lastFresh && nextStart == nextStartBefore && nextStart >= editEnd)
            break;
        if (i >= lastFresh + ResyncSegments && nextStartBefore >= editEnd
            && nextStartBefore > m_segments[i].layoutStart) {
            endAt(i, nextStartBefore);
            break;
        }
    }
    m_keepLayouts = false;
    return laidOut;
}

qint64 SegmentedLine::firstBreakAfter(qint64 at, qint64 limit) const
{
    // Read as far as limit, and a little past it for what follows a boundary there;
    // the text past limit is unchanged by the edit calling this.
    const qint64 to = std::min(m_length, limit + Lookahead);
    if (limit - at > SpaceWindow)
        return limit;   // a long first word: too far to look, so no shortcut
    const QString text = m_source(at, to - at);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    const qsizetype next = breaks.toNextBoundary();
    return next < 0 ? limit : at + next;
}

size_t SegmentedLine::holding(qint64 at) const
{
    // The last segment starting before at.
    const auto after = std::lower_bound(m_segments.begin() + 1, m_segments.end(), at,
                                        [](const Segment& segment, qint64 offset) { return segment.start < offset; });
    return size_t(after - m_segments.begin()) - 1;
}

std::unique_ptr<QTextLayout> SegmentedLine::layoutOf(int segment, bool* handedOver)
{
    layOutSegment(segment);
    const size_t index = size_t(segment);
    const qint64 from = m_segments[index].layoutStart;
    const qint64 end = m_segments[index].endsHard ? m_segments[index + 1].layoutStart : segmentEnd(index);
    // The same text from the same start lays out the same, whatever was edited.
    for (auto it = m_edited.begin(); it != m_edited.end(); ++it) {
        if (it->first == from && it->second->text().size() == end - from) {
            std::unique_ptr<QTextLayout> layout = std::move(it->second);
            m_edited.erase(it);
            if (handedOver)
                *handedOver = true;
            return layout;
        }
    }
    if (handedOver)
        *handedOver = false;
    return laidOut(from, end);
}
