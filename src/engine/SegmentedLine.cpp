#include "engine/SegmentedLine.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {

// Units read past a candidate cut, so that the boundary finder sees what follows it.
constexpr qint64 Lookahead = 16;

} // namespace

SegmentedLine::SegmentedLine(TextSource source, qint64 length, const QFont& font,
                             const QTextOption& option, qreal width)
    : m_source(std::move(source)), m_length(std::max<qint64>(0, length)), m_font(font),
      m_option(option), m_width(width)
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
    const std::unique_ptr<QTextLayout> layout = laidOut(segment.layoutStart, segmentEnd(index));
    m_lineCount -= int(segment.lines.size());
    segment.lines.clear();
    const int lines = layout->lineCount();
    // The last line, cut short by the segment's end, is the next segment's first;
    // a single line keeps the cut as its end.
    segment.endsHard = !last && lines < 2;
    const int kept = last || segment.endsHard ? lines : lines - 1;
    for (int i = 0; i < kept; ++i)
        segment.lines.push_back(qint32(layout->lineAt(i).textStart()));
    m_lineCount += kept;
    if (!last) {
        m_segments[index + 1].layoutStart =
            lines < 2 ? m_segments[index + 1].start
                      : segment.layoutStart + layout->lineAt(lines - 1).textStart();
    }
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
        ++m_lineCount;
    }
    while (!segment.lines.empty() && segment.lines.back() >= end - segment.layoutStart) {
        segment.lines.pop_back();
        --m_lineCount;
    }
    segment.endsHard = true;
    next.layoutStart = end;
}

void SegmentedLine::setWidth(qreal width)
{
    m_width = width;
    for (size_t i = 0; i < m_segments.size(); ++i)
        layOut(i);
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
    auto holding = [this](qint64 at) {
        size_t index = 0;
        while (index + 1 < m_segments.size() && m_segments[index + 1].start < at)
            ++index;
        return index;
    };
    size_t first = holding(offset);
    size_t last = std::max(first, holding(offset + removed));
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
    for (size_t i = first; i <= last; ++i)
        m_lineCount -= int(m_segments[i].lines.size());
    m_segments.erase(m_segments.begin() + qsizetype(first), m_segments.begin() + qsizetype(last) + 1);
    std::vector<Segment> fresh(cuts.size());
    for (size_t i = 0; i < cuts.size(); ++i)
        fresh[i].start = fresh[i].layoutStart = cuts[i];
    fresh.front().layoutStart = layoutStart;
    m_segments.insert(m_segments.begin() + qsizetype(first), fresh.begin(), fresh.end());

    // Lay out the new segments, then the ones after for as long as the line they
    // start with moved, or holds edited text. Lines started elsewhere can stay out
    // of step with the old ones for a long way, so the segment after the new ones,
    // if still out of step, ends by force where the next one's first line started
    // before, and the rest of the paragraph keeps its lines.
    const size_t lastFresh = first + cuts.size() - 1;
    const qint64 editEnd = offset + inserted;
    int laidOut = 0;
    for (size_t i = first; i < m_segments.size(); ++i) {
        const bool hasNext = i + 1 < m_segments.size();
        const qint64 nextStartBefore = hasNext ? m_segments[i + 1].layoutStart : -1;
        layOut(i);
        ++laidOut;
        if (!hasNext)
            break;
        const qint64 nextStart = m_segments[i + 1].layoutStart;
        if (i >= lastFresh && nextStart == nextStartBefore && nextStart >= editEnd)
            break;
        if (i > lastFresh && nextStartBefore >= editEnd
            && nextStartBefore > m_segments[i].layoutStart) {
            endAt(i, nextStartBefore);
            break;
        }
    }
    return laidOut;
}

std::unique_ptr<QTextLayout> SegmentedLine::layoutOf(int segment) const
{
    const size_t index = size_t(segment);
    const qint64 end = m_segments[index].endsHard ? m_segments[index + 1].layoutStart : segmentEnd(index);
    return laidOut(m_segments[index].layoutStart, end);
}
