// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TextSnapshot.h"

#include <algorithm>

std::shared_ptr<const TextSnapshot> TextSnapshot::of(const PieceTree& pieces)
{
    auto snapshot = std::make_shared<TextSnapshot>();
    snapshot->m_nodes = pieces.m_nodes.allSlots();
    snapshot->m_root = pieces.m_root;
    snapshot->m_length = pieces.length();
    const qint32 tails[2] = {pieces.m_originalTail, pieces.m_editTail};
    for (int i = 0; i < 2; ++i) {
        snapshot->m_tails[i] = tails[i];
        if (tails[i] >= 0)
            snapshot->m_tailShares[i] = pieces.m_chunks[size_t(tails[i])].share();
    }
    refreshGroups(pieces, -1);
    snapshot->m_groups = pieces.m_sealed;
    return snapshot;
}

bool TextSnapshot::prepare(const PieceTree& pieces, int groups)
{
    return refreshGroups(pieces, groups);
}

bool TextSnapshot::refreshGroups(const PieceTree& pieces, int limit)
{
    const qint32 tails[2] = {pieces.m_originalTail, pieces.m_editTail};
    auto isTail = [&tails](qint32 number) { return number == tails[0] || number == tails[1]; };

    // The groups made before still hold for every chunk they cover, except where
    // the group grew (chunks added) or a chunk it left out is no longer a buffer's
    // last (it will never change again, and gets its handle now).
    constexpr qint32 Size = PieceTree::SealedGroupSize;
    const qint32 count = qint32(pieces.m_chunks.size());
    auto& groups = pieces.m_sealed;
    groups.resize(size_t((count + Size - 1) / Size));
    for (size_t g = 0; g < groups.size(); ++g) {
        const qint32 first = qint32(g) * Size;
        const qint32 covered = std::min(Size, count - first);
        const SealedGroup* old = groups[g].get();
        if (old && old->covered == covered
            && (old->leftOut[0] < 0 || isTail(old->leftOut[0]))
            && (old->leftOut[1] < 0 || isTail(old->leftOut[1])))
            continue;
        if (limit >= 0 && limit-- == 0)
            return false;
        auto group = std::make_shared<SealedGroup>();
        group->covered = covered;
        group->shares.resize(size_t(covered));
        int left = 0;
        for (qint32 i = 0; i < covered; ++i) {
            const qint32 number = first + i;
            if (isTail(number))
                group->leftOut[left++] = number;
            else if (old && i < old->covered && number != old->leftOut[0] && number != old->leftOut[1])
                group->shares[size_t(i)] = old->shares[size_t(i)];
            else
                group->shares[size_t(i)] = pieces.m_chunks[size_t(number)].share();
        }
        groups[g] = std::move(group);
    }
    return true;
}

const TextChunk::Shared& TextSnapshot::chunk(qint32 number) const
{
    if (number == m_tails[0])
        return m_tailShares[0];
    if (number == m_tails[1])
        return m_tailShares[1];
    return m_groups[size_t(number / PieceTree::SealedGroupSize)]
        ->shares[size_t(number % PieceTree::SealedGroupSize)];
}

bool TextSnapshot::visit(qint32 node, const PieceTree::StoredReader& reader) const
{
    // In order; the treap's depth stays near twice the logarithm of its size.
    while (node >= 0) {
        const Node& n = m_nodes[size_t(node)];
        if (!visit(n.left, reader))
            return false;
        const TextChunk::Shared& stored = chunk(n.chunk);
        PieceTree::StoredPiece piece;
        piece.isLatin1 = stored.latin1;
        if (stored.latin1)
            piece.latin1 = QLatin1StringView(stored.bytes.constData() + n.start, n.length);
        else
            piece.units = QStringView(stored.units).mid(n.start, n.length);
        if (!reader(piece))
            return false;
        node = n.right;
    }
    return true;
}

bool TextSnapshot::forEachStoredChunk(const PieceTree::StoredReader& reader) const
{
    return visit(m_root, reader);
}

QString TextSnapshot::text() const
{
    QString out;
    out.reserve(qsizetype(m_length));
    forEachStoredChunk([&out](const PieceTree::StoredPiece& piece) {
        if (piece.isLatin1)
            out.append(piece.latin1);
        else
            out.append(piece.units);
        return true;
    });
    return out;
}

void TextSnapshot::flatten() const
{
    std::call_once(m_flattened, [this] {
        qint64 at = 0;
        // In order, without recursion: the left spine is walked with a stack.
        std::vector<qint32> stack;
        qint32 node = m_root;
        while (node >= 0 || !stack.empty()) {
            while (node >= 0) {
                stack.push_back(node);
                node = m_nodes[size_t(node)].left;
            }
            node = stack.back();
            stack.pop_back();
            const Node& n = m_nodes[size_t(node)];
            m_pieces.push_back({&chunk(n.chunk), n.start, n.length});
            m_starts.push_back(at);
            at += n.length;
            node = n.right;
        }
    });
}

size_t TextSnapshot::pieceAt(qint64 offset) const
{
    flatten();
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return after == m_starts.begin() ? 0 : size_t(after - m_starts.begin() - 1);
}

void TextSnapshot::read(qint64 from, qint64 to, QString& into) const
{
    from = std::clamp<qint64>(from, 0, m_length);
    to = std::clamp<qint64>(to, from, m_length);
    into.reserve(into.size() + qsizetype(to - from));
    for (size_t i = pieceAt(from); from < to && i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        const qsizetype at = qsizetype(from - m_starts[i]);
        const qsizetype count = qsizetype(std::min<qint64>(to - from, piece.length - at));
        const TextChunk::Shared& stored = *piece.chunk;
        if (stored.latin1)
            into.append(QLatin1StringView(stored.bytes.constData() + piece.start + at, count));
        else
            into.append(QStringView(stored.units).mid(piece.start + at, count));
        from += count;
    }
}
