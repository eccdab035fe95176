// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TextDocument.h"

#include <algorithm>

TextDocument::TextDocument(QObject* parent) : QObject(parent) {}

qint64 TextDocument::lineLength(qint64 line) const
{
    const qint64 start = m_pieces.lineStart(line);
    if (start < 0)
        return -1;
    const qint64 next = m_pieces.lineStart(line + 1);
    return next < 0 ? m_pieces.length() - start : next - 1 - start;
}

bool TextDocument::insert(qint64 offset, QStringView text)
{
    return replace(offset, 0, text);
}

qint64 TextDocument::remove(qint64 offset, qint64 length)
{
    if (offset < 0 || offset >= m_pieces.length() || length <= 0)
        return 0;
    length = std::min(length, m_pieces.length() - offset);
    replace(offset, length, QStringView());
    return length;
}

bool TextDocument::replace(qint64 offset, qint64 length, QStringView text, int style)
{
    if (offset < 0 || offset > m_pieces.length() || length < 0)
        return false;
    length = std::min(length, m_pieces.length() - offset);
    if (length == 0 && text.isEmpty())
        return false;
    if (!fits(length, text.size())) {
        emit lengthRefused(m_pieces.length() - length + text.size());
        return false;
    }
    const qint64 firstLine = m_pieces.lineAt(offset);
    const qint64 feedsRemoved = length == 0 ? 0 : m_pieces.lineAt(offset + length) - firstLine;
    // The typing style: that of the unit before, so text typed after a bold word is bold.
    if (style < 0)
        style = offset > 0 ? m_styles.styleAt(offset - 1) : m_styles.styleAt(offset + length);
    emit aboutToChange(offset, length, text.size());
    const qint64 linesBefore = m_pieces.lineCount();
    m_pieces.remove(offset, length);
    m_styles.remove(offset, length);
    m_pieces.insert(offset, text);
    m_styles.insert(offset, text.size(), style);
    // The tree counted the new line feeds already; no second pass over the text.
    announce(offset, length, text.size(), firstLine, feedsRemoved,
             m_pieces.lineCount() - linesBefore + feedsRemoved);
    return true;
}

bool TextDocument::setText(QStringView text)
{
    if (text.size() > m_lengthLimit) {
        emit lengthRefused(text.size());
        return false;
    }
    const qint64 oldLength = m_pieces.length();
    const qint64 oldFeeds = m_pieces.lineCount() - 1;
    emit aboutToChange(0, oldLength, text.size());
    m_pieces.remove(0, oldLength);
    m_styles.remove(0, oldLength);
    m_pieces.insert(0, text);
    m_styles.insert(0, text.size(), 0);
    announce(0, oldLength, text.size(), 0, oldFeeds, m_pieces.lineCount() - 1);
    return true;
}

bool TextDocument::adoptText(PieceTree& fresh)
{
    if (fresh.length() > m_lengthLimit) {
        emit lengthRefused(fresh.length());
        return false;
    }
    const qint64 oldLength = m_pieces.length();
    const qint64 oldFeeds = m_pieces.lineCount() - 1;
    emit aboutToChange(0, oldLength, fresh.length());
    m_pieces.swap(fresh);
    m_styles.remove(0, oldLength);
    m_styles.insert(0, m_pieces.length(), 0);
    announce(0, oldLength, m_pieces.length(), 0, oldFeeds, m_pieces.lineCount() - 1);
    return true;
}

void TextDocument::showStandIn(PieceTree& standIn)
{
    if (m_standingIn)
        dropStandIn(m_aside);   // only one at a time; the older one is let go
    m_aside.swap(standIn);
    m_asideStyles = StyleRunTree();
    m_asideStyles.insert(0, m_aside.length(), 0);
    exchangeAside();
    m_standingIn = true;
}

void TextDocument::dropStandIn(PieceTree& standIn)
{
    if (!m_standingIn)
        return;
    exchangeAside();
    m_standingIn = false;
    standIn.swap(m_aside);
    PieceTree().swap(m_aside);
    m_asideStyles = StyleRunTree();
}

void TextDocument::exchangeAside()
{
    const qint64 oldLength = m_pieces.length();
    const qint64 oldFeeds = m_pieces.lineCount() - 1;
    emit aboutToChange(0, oldLength, m_aside.length());
    m_pieces.swap(m_aside);
    std::swap(m_styles, m_asideStyles);
    emit changed(Change {0, oldLength, m_pieces.length(), 0, oldFeeds, m_pieces.lineCount() - 1});
}

void TextDocument::appendOriginal(QStringView text)
{
    if (text.isEmpty())
        return;
    const qint64 at = m_pieces.length();
    const qint64 line = m_pieces.lineCount() - 1;
    const int style = at > 0 ? m_styles.styleAt(at - 1) : 0;
    emit aboutToChange(at, 0, text.size());
    m_pieces.appendOriginal(text);
    m_styles.insert(at, text.size(), style);
    announce(at, 0, text.size(), line, 0, m_pieces.lineCount() - 1 - line);
}

void TextDocument::setStyle(qint64 from, qint64 to, int style)
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, from, length());
    if (from == to)
        return;
    emit aboutToChange(from, to - from, to - from);
    m_styles.setStyle(from, to, style);
    const qint64 feeds = m_pieces.lineAt(to) - m_pieces.lineAt(from);
    announce(from, to - from, to - from, m_pieces.lineAt(from), feeds, feeds);
}

void TextDocument::announce(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
                            qint64 lineFeedsRemoved, qint64 lineFeedsAdded)
{
    emit changed(Change {position, removed, added, firstLine, lineFeedsRemoved, lineFeedsAdded});
    emit contentsChanged(position, removed, added);
}
