// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TextRebuild.h"

#include "engine/LargePages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The whole blocks rebuilt texts were copied into, kept to be written again once
// the text in them is gone: memory already touched costs nothing to write again,
// where fresh memory costs a fault (and, on a virtual machine, the host's own) on
// every page first touched. A block is free again when the pool holds the only
// reference to it, which nobody else can then take. A few idle blocks at most
// are kept; the rest go back.
class BlockPool {
public:
    static BlockPool& instance()
    {
        static BlockPool pool;
        return pool;
    }

    // A free block, or a null one.
    QByteArray take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        QByteArray found;
        int idle = 0;
        for (auto it = m_blocks.begin(); it != m_blocks.end();) {
            if (!it->isDetached()) {
                ++it;
            } else if (found.isNull()) {
                // What the last other holder read of it comes before this writes.
                std::atomic_thread_fence(std::memory_order_acquire);
                found = *it++;
            } else if (++idle > MaxIdle) {
                it = m_blocks.erase(it);
            } else {
                ++it;
            }
        }
        return found;
    }

    void keep(const QByteArray& block)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back(block);
    }

private:
    static constexpr int MaxIdle = 8;
    std::mutex m_mutex;
    std::vector<QByteArray> m_blocks;
};

} // namespace

TextRebuild::TextRebuild(std::shared_ptr<const TextSnapshot> old) : m_old(std::move(old)) {}

void TextRebuild::flush()
{
    if (m_filled > m_flushed)
        m_tree.appendOriginalLatin1(m_block, m_flushed, m_filled - m_flushed);
    m_flushed = m_filled;
}

void TextRebuild::room()
{
    if (m_bytes && m_filled < m_end)
        return;
    flush();
    // The chunks made so far keep the old block alive; its bytes past them are
    // never written again. A block is sized to what is likely still to come
    // (the rest of the old text and a little more for what replaces), with room
    // to start on a large page: only whole large pages are written, each made at
    // once, and the bytes before and after them are never touched.
    const qint64 left = m_old->length() - m_read;
    const qint64 guess = left + left / 8 + 4096;
    const qsizetype size = qsizetype(std::min<qint64>(guess, BlockBytes));
    const bool whole = size == BlockBytes;
    m_block = whole ? BlockPool::instance().take() : QByteArray();
    if (m_block.isNull()) {
        m_block = QByteArray(size >= qsizetype(LargePages::Size) ? size + qsizetype(LargePages::Size) : size,
                             Qt::Uninitialized);
        if (whole)
            BlockPool::instance().keep(m_block);
    }
    // Written past what the chunks refer to, never through data(), which would
    // copy a block the pool shares.
    m_bytes = const_cast<char*>(m_block.constData());
    qsizetype from = 0;
    qsizetype to = 0;
    LargePages::advise(m_block, true, &from, &to);
    if (to <= from)
        to = m_block.size();
    m_flushed = from;
    m_filled = from;
    m_end = to;
}

void TextRebuild::copy(const char* bytes, qsizetype count)
{
    while (count > 0) {
        room();
        const qsizetype n = std::min(count, m_end - m_filled);
        std::memcpy(m_bytes + m_filled, bytes, size_t(n));
        m_filled += n;
        bytes += n;
        count -= n;
    }
}

void TextRebuild::widen()
{
    flush();
    m_wide = true;
}

void TextRebuild::keep(qint64 from, qint64 to)
{
    const TextSnapshot& old = *m_old;
    from = std::clamp<qint64>(from, 0, old.m_length);
    to = std::clamp<qint64>(to, from, old.m_length);
    if (from == to)
        return;
    // Stretches come in order, so the piece is mostly where the last one ended.
    old.flatten();
    size_t i = m_piece;
    if (i >= old.m_pieces.size() || from < old.m_starts[i])
        i = old.pieceAt(from);
    while (i + 1 < old.m_pieces.size() && old.m_starts[i + 1] <= from)
        ++i;
    for (; from < to; ++i) {
        const TextSnapshot::Piece& piece = old.m_pieces[i];
        const qsizetype at = qsizetype(from - old.m_starts[i]);
        const qsizetype count = qsizetype(std::min<qint64>(to - from, piece.length - at));
        const TextChunk::Shared& chunk = *piece.chunk;
        from += count;
        m_read = from;
        m_piece = i;
        if (!chunk.latin1) {
            put(QStringView(chunk.units).mid(piece.start + at, count));
            continue;
        }
        const char* bytes = chunk.bytes.constData() + piece.start + at;
        if (m_wide) {
            m_tree.appendOriginal(QString::fromLatin1(bytes, count));
        } else if (count >= ReferenceUnits) {
            flush();
            const QByteArray& owner = chunk.block.isNull() ? chunk.bytes : chunk.block;
            m_tree.appendOriginalLatin1(owner, qsizetype(bytes - owner.constData()), count);
        } else {
            copy(bytes, count);
        }
    }
}

void TextRebuild::put(QStringView text)
{
    if (text.isEmpty())
        return;
    if (!m_wide && !TextChunk::fitsLatin1(text))
        widen();
    if (m_wide) {
        m_tree.appendOriginal(text);
        return;
    }
    const char16_t* units = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n;) {
        room();
        const qsizetype step = std::min(n - i, m_end - m_filled);
        for (qsizetype k = 0; k < step; ++k)
            m_bytes[m_filled + k] = char(units[i + k]);
        m_filled += step;
        i += step;
    }
}

void TextRebuild::finish(PieceTree& into)
{
    flush();
    // What the last block made ready but no chunk holds goes back.
    if (m_bytes)
        LargePages::release(m_block, m_filled, m_end);
    into.swap(m_tree);
}
