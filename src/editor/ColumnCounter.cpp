// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ColumnCounter.h"

#include "styled/StyledEditField.h"

#include <QTextBoundaryFinder>

#include <algorithm>

qint64 ColumnCounter::column(const StyledEditField& field, int position)
{
    if (position == m_last.position && field.Revision() == m_last.revision
        && field.TextLength() == m_last.length)
        return m_last.column;
    const qint64 answer = count(field, position);
    m_last = Answer {position, field.Revision(), field.TextLength(), answer};
    return answer;
}

qint64 ColumnCounter::count(const StyledEditField& field, int position)
{
    const int lineStart = qMax(0, field.CharPosAtLineNum(field.LineNumAtCharPos(position)));
    if (lineStart != m_lineStart) {
        m_checkpoints.clear();
        m_lineStart = lineStart;
    }
    position = std::max(position, lineStart);

    // Start from the last checkpoint at or before position, or from the line's start.
    auto after = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), position,
                                  [](int at, const Checkpoint& c) { return at < c.position; });
    int from = lineStart;
    qint64 characters = 0;
    if (after != m_checkpoints.begin()) {
        from = std::prev(after)->position;
        characters = std::prev(after)->characters;
    }
    if (position == from)
        return characters + 1;

    // Only the stretch since the checkpoint is read, however long the line.
    const QString text = field.TextRange(from, position - from);
    // Printable characters below the combining marks (U+0300) and tabs are a
    // character each: the common short stretch needs no boundary finder, which
    // costs more to set up than such a line takes to count.
    if (text.size() < Step && std::all_of(text.begin(), text.end(), [](QChar c) {
            return (c.unicode() >= 0x20 && c.unicode() < 0x7f) || (c.unicode() >= 0xa0 && c.unicode() < 0x300)
                   || c == u'\t';
        }))
        return characters + text.size() + 1;

    std::vector<Checkpoint> found;
    int lastMark = from;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype boundary = finder.toNextBoundary(); boundary != -1;
         boundary = finder.toNextBoundary()) {
        ++characters;
        const int at = from + int(boundary);
        if (at - lastMark >= Step && at < position) {
            found.push_back({at, characters});
            lastMark = at;
        }
    }
    m_checkpoints.insert(after, found.begin(), found.end());
    return characters + 1;
}

void ColumnCounter::textChanged(int position)
{
    // Text before a checkpoint keeps its count; a change at or before the line's
    // start may move the line itself.
    m_last = Answer {};
    if (position <= m_lineStart) {
        m_checkpoints.clear();
        m_lineStart = -1;
        return;
    }
    auto stale = std::lower_bound(m_checkpoints.begin(), m_checkpoints.end(), position,
                                  [](const Checkpoint& c, int at) { return c.position < at; });
    m_checkpoints.erase(stale, m_checkpoints.end());
}
