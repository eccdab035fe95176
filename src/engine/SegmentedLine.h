// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QList>
#include <QString>
#include <QTextOption>

#include <functional>
#include <memory>
#include <vector>

class QTextLayout;

// The wrapped lines of one paragraph, however long, found by laying it out in
// segments of a few thousand characters, so that an edit lays out again the
// segment it falls in (and seldom the next), never the whole paragraph.
//
// Segments are cut where the text allows, whatever the width: at a grapheme
// boundary, after a space near the limit when there is one. Each segment is laid
// out with QTextLayout starting where its first wrapped line starts: the last line
// of a segment's layout may have been cut short by the segment's end, so it is
// laid out again as the first line of the next segment. Qt wraps greedily, each
// line depending only on where it starts, so the wrap points are those of the
// paragraph laid out whole, except at forced breaks: a segment whose layout is a
// single line (a width wider than a thousand characters) keeps its cut as a
// break, and an edit whose new line starts have not fallen back in step with the
// old ones within ResyncSegments segments after its own ends the last of them by
// force, so that an edit never lays out more than its own segments and those.
//
// The text is read through a source (from, length), so it can live in a
// PieceTree; only the segment being laid out is ever read whole. Each segment
// keeps the offsets of the lines that start in it, no layout: the view lays out
// and caches what is on screen (layoutOf), and takes the layouts an edit has just
// made rather than laying the same text out twice.
//
// Segments are about a thousand units: a keystroke costs laying out one of them,
// so their size is what a key costs on a long line. The lines after an edit
// mostly fall back in step within a few lines, so the segments after it are laid
// out only when they did not; they may be, for as many units as four segments
// hold, before a break is forced, which keeps forced breaks nearly as rare as with
// segments four times as long and one segment's allowance (measured after 80
// random edits at 600 px, the most at once over four seeds: 3 to 6 here against
// 2 to 3 so; 8 to 17 with one segment's allowance). Smaller segments would need
// more of them for the same reach, and a segment narrower than the width lays
// out as one line (see above).
//
// A line can be laid out whole at once, or on demand: then only its first segment
// is laid out at first, and every other one when asked for (layOutSegment, or
// layoutOf); until then its line count is an estimate from the segments laid out.
// A segment laid out before the one ahead of it starts its lines at its cut; when
// the one ahead is laid out later, the lines after it are brought back in step as
// after an edit. So a line of megabytes is shown at once and its wrap points are
// found where it is looked at.
//
// States: every segment laid out at a width (the whole policy), or some (on
// demand); the counts of the others estimated.
class SegmentedLine {
public:
    using TextSource = std::function<QString(qint64 from, qint64 length)>;

    // The length a segment is cut at, and the bounds that a segment edited into
    // something shorter or longer is merged or cut again at.
    static constexpr qint64 SegmentUnits = 1024;
    static constexpr qint64 MinUnits = SegmentUnits / 4;
    static constexpr qint64 MaxUnits = 2 * SegmentUnits;
    // How far back from the limit a space is looked for.
    static constexpr qint64 SpaceWindow = 256;
    // Segments after an edited one that may be laid out again before a break is forced.
    static constexpr int ResyncSegments = 4;

    enum class Policy { Whole, OnDemand };

    // option carries the wrap mode and the direction, which must be the whole
    // paragraph's (a segment alone might guess another).
    SegmentedLine(TextSource source, qint64 length, const QFont& font, const QTextOption& option,
                  qreal width, Policy policy = Policy::Whole);
    ~SegmentedLine();

    qint64 length() const { return m_length; }
    // Lays every segment out again at width (on demand: the first, and estimates the others).
    void setWidth(qreal width);

    int segmentCount() const { return int(m_segments.size()); }
    qint64 segmentStart(int segment) const { return m_segments[size_t(segment)].start; }
    // Where the first wrapped line of segment starts (its layoutOf's text starts there).
    qint64 segmentLayoutStart(int segment) const { return m_segments[size_t(segment)].layoutStart; }
    // Wrapped lines that start in segment; an estimate until it is laid out.
    int segmentLineCount(int segment) const { return m_segments[size_t(segment)].rows; }
    int lineCount() const { return m_lineCount; }
    bool isLaidOut(int segment) const { return m_segments[size_t(segment)].laidOut; }
    // Lays out segment if it is not yet, and the ones after it that this moves, as
    // an edit does (lastEdit tells which); answers how many were laid out.
    int layOutSegment(int segment);
    // Where every wrapped line of the segments laid out starts, in order.
    QList<qint64> lineStarts() const;
    // The line starts that the width did not choose: where a segment's layout was
    // ended by force (see edit), or a single line reached its segment's end. Between
    // two of them the lines are those of that text laid out whole. setWidth leaves
    // only the second kind.
    QList<qint64> forcedBreaks() const;

    // The paragraph's text changed: removed units at offset were replaced by
    // inserted units (already in the source). Cuts and lays out again only what the
    // edit touches, and at most ResyncSegments after; answers how many were laid out.
    int edit(qint64 offset, qint64 removed, qint64 inserted);
    // The segments the last edit laid out again: the old ones [first, first +
    // oldCount) became [first, first + newCount); those before keep their index and
    // their text, those after their text, their index moved by newCount - oldCount.
    struct Replaced {
        int first = 0;
        int oldCount = 0;
        int newCount = 0;
    };
    Replaced lastEdit() const { return m_lastEdit; }

    // A layout of segment, for drawing: its text from where its first line starts
    // to where the next one's does (or its end), laid out at the width; a last line
    // that the next segment starts is drawn by that one. The layout the last edit
    // made of it, if it made one, is handed over instead of laying out again
    // (*handedOver tells which).
    std::unique_ptr<QTextLayout> layoutOf(int segment, bool* handedOver = nullptr);

private:
    struct Segment {
        qint64 start = 0;         // where the segment's text starts (its cut)
        qint64 layoutStart = 0;   // where its first wrapped line starts (<= start)
        std::vector<qint32> lines;   // starts of its lines, from layoutStart
        bool endsHard = false;       // its last line ends where the next one's starts, by force
        bool laidOut = false;
        int rows = 0;                // lines.size() once laid out, an estimate before
    };

    qint64 segmentEnd(size_t segment) const;
    // The cuts of [from, to) into segments, from included.
    std::vector<qint64> cutsOf(qint64 from, qint64 to) const;
    // Lays out segment from its layoutStart; sets the next one's layoutStart.
    void layOut(size_t segment);
    // Lays out from first on, the segments up to lastFresh and then the ones after
    // for as long as their first line moved (see edit); answers how many.
    int layOutFrom(size_t first, size_t lastFresh, qint64 editEnd);
    int estimatedRows(size_t segment) const;
    // Ends the lines of segment, just laid out, by force at end, where the next
    // segment's first line starts again.
    void endAt(size_t segment, qint64 end);
    std::unique_ptr<QTextLayout> laidOut(qint64 from, qint64 to) const;
    // The first place after at where a line may break, looked for up to limit
    // (limit when there is none before it).
    qint64 firstBreakAfter(qint64 at, qint64 limit) const;
    // The index of the segment holding the unit before at (the first for 0).
    size_t holding(qint64 at) const;

    TextSource m_source;
    qint64 m_length;
    QFont m_font;
    QTextOption m_option;
    qreal m_width;
    std::vector<Segment> m_segments;
    int m_lineCount = 0;
    Policy m_policy;
    qreal m_unitsPerRow = 0;   // for the estimates; 0: a segment is one line
    Replaced m_lastEdit;
    // Layouts made by the last edit, by where they start, until the view takes them.
    bool m_keepLayouts = false;
    std::vector<std::pair<qint64, std::unique_ptr<QTextLayout>>> m_edited;
};
