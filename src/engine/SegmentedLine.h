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
// single line (a width wider than thousands of characters) keeps its cut as a
// break, and an edit whose new line starts have not fallen back in step with the
// old ones by the end of the next segment ends that one's last line by force, so
// that an edit never lays out more than its own segments and one more.
//
// The text is read through a source (from, length), so it can live in a
// PieceTree; only the segment being laid out is ever read whole. Each segment
// keeps the offsets of the lines that start in it, no layout: the view lays out
// and caches what is on screen (layoutOf).
//
// States: laid out at a width (after construction, setWidth, edit), always.
class SegmentedLine {
public:
    using TextSource = std::function<QString(qint64 from, qint64 length)>;

    // The length a segment is cut at, and the bounds that a segment edited into
    // something shorter or longer is merged or cut again at.
    static constexpr qint64 SegmentUnits = 4096;
    static constexpr qint64 MinUnits = SegmentUnits / 4;
    static constexpr qint64 MaxUnits = 2 * SegmentUnits;
    // How far back from the limit a space is looked for.
    static constexpr qint64 SpaceWindow = 512;

    // option carries the wrap mode and the direction, which must be the whole
    // paragraph's (a segment alone might guess another).
    SegmentedLine(TextSource source, qint64 length, const QFont& font, const QTextOption& option,
                  qreal width);
    ~SegmentedLine();

    qint64 length() const { return m_length; }
    // Lays every segment out again at width.
    void setWidth(qreal width);

    int segmentCount() const { return int(m_segments.size()); }
    qint64 segmentStart(int segment) const { return m_segments[size_t(segment)].start; }
    // Where the first wrapped line of segment starts (its layoutOf's text starts there).
    qint64 segmentLayoutStart(int segment) const { return m_segments[size_t(segment)].layoutStart; }
    // Wrapped lines that start in segment.
    int segmentLineCount(int segment) const { return int(m_segments[size_t(segment)].lines.size()); }
    int lineCount() const { return m_lineCount; }
    // Where every wrapped line starts, in order.
    QList<qint64> lineStarts() const;
    // The line starts that the width did not choose: where a segment's layout was
    // ended by force (see edit), or a single line reached its segment's end. Between
    // two of them the lines are those of that text laid out whole. setWidth leaves
    // only the second kind.
    QList<qint64> forcedBreaks() const;

    // The paragraph's text changed: removed units at offset were replaced by
    // inserted units (already in the source). Cuts and lays out again only what the
    // edit touches, and at most one segment after; answers how many were laid out.
    int edit(qint64 offset, qint64 removed, qint64 inserted);

    // A layout of segment, for drawing: its text from where its first line starts
    // to where the next one's does (or its end), laid out at the width; a last line
    // that the next segment starts is drawn by that one.
    std::unique_ptr<QTextLayout> layoutOf(int segment) const;

private:
    struct Segment {
        qint64 start = 0;         // where the segment's text starts (its cut)
        qint64 layoutStart = 0;   // where its first wrapped line starts (<= start)
        std::vector<qint32> lines;   // starts of its lines, from layoutStart
        bool endsHard = false;       // its last line ends where the next one's starts, by force
    };

    qint64 segmentEnd(size_t segment) const;
    // The cuts of [from, to) into segments, from included.
    std::vector<qint64> cutsOf(qint64 from, qint64 to) const;
    // Lays out segment from its layoutStart; sets the next one's layoutStart.
    void layOut(size_t segment);
    // Ends the lines of segment, just laid out, by force at end, where the next
    // segment's first line starts again.
    void endAt(size_t segment, qint64 end);
    std::unique_ptr<QTextLayout> laidOut(qint64 from, qint64 to) const;

    TextSource m_source;
    qint64 m_length;
    QFont m_font;
    QTextOption m_option;
    qreal m_width;
    std::vector<Segment> m_segments;
    int m_lineCount = 0;
};
