// SPDX-License-Identifier: GPL-3.0-or-later
#include "styled/StyledText.h"

#include "base/RuntimeException.h"

void StyledText::checkIndex(int index, int limit) const
{
    if (index < 0 || index >= limit)
        throw RuntimeException(
            QStringLiteral("Style run index %1 out of bounds (%2 runs)").arg(index).arg(StyleRunCount()));
}

void StyledText::shiftFrom(int index, int delta)
{
    for (size_t i = size_t(index); i < m_runs.size(); ++i)
        m_runs[i].start += delta;
}

StyleRun StyledText::StyleRun(int index) const
{
    checkIndex(index, StyleRunCount());
    const Piece& piece = m_runs[size_t(index)];
    ::StyleRun run = piece.style;
    run.Text = m_text.mid(piece.start, piece.length);
    return run;
}

StyledText::Range StyledText::StyleRunRange(int index) const
{
    checkIndex(index, StyleRunCount());
    const Piece& piece = m_runs[size_t(index)];
    return Range{piece.start, piece.start + piece.length};
}

const StyleRun& StyledText::StyleRunStyle(int index) const
{
    checkIndex(index, StyleRunCount());
    return m_runs[size_t(index)].style;
}

void StyledText::AppendStyleRun(const ::StyleRun& run)
{
    InsertStyleRun(run, StyleRunCount());
}

void StyledText::InsertStyleRun(const ::StyleRun& run, int index)
{
    checkIndex(index, StyleRunCount() + 1);
    const int start = index < StyleRunCount() ? m_runs[size_t(index)].start : int(m_text.size());
    Piece piece;
    piece.style = run;
    piece.style.Text.clear();
    piece.start = start;
    piece.length = int(run.Text.size());
    m_text.insert(start, run.Text);
    m_runs.insert(m_runs.begin() + index, piece);
    shiftFrom(index + 1, piece.length);
}

void StyledText::RemoveStyleRun(int index)
{
    checkIndex(index, StyleRunCount());
    const Piece piece = m_runs[size_t(index)];
    m_text.remove(piece.start, piece.length);
    m_runs.erase(m_runs.begin() + index);
    shiftFrom(index, -piece.length);
}

void StyledText::setText(const QString& text)
{
    Piece piece;
    if (!m_runs.empty())
        piece.style = m_runs.front().style;
    piece.length = int(text.size());
    m_text = text;
    m_runs.assign(1, piece);
}

bool StyledText::operator==(const StyledText& other) const
{
    if (m_text != other.m_text || m_runs.size() != other.m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const Piece& a = m_runs[i];
        const Piece& b = other.m_runs[i];
        if (a.length != b.length || !a.style.sameStyle(b.style))
            return false;
    }
    return true;
}
