// SPDX-License-Identifier: GPL-3.0-or-later
#include "styled/WholeText.h"

WholeText::WholeText(qint64 length) : m_length(length)
{
}

WholeText::WholeText(PieceTree& text) : m_length(text.length()), m_text(std::make_unique<PieceTree>())
{
    m_text->swap(text);
}

WholeText::~WholeText() = default;

QString WholeText::toString() const
{
    return m_text ? m_text->text() : QString();
}

bool WholeText::handOver(PieceTree& into) const
{
    if (!m_text)
        return false;
    into.swap(*m_text);
    m_text.reset();   // with into's old text

    return true;
}
