// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PieceTree.h"

#include "engine/Treap.h"

#include <algorithm>
#include <utility>

namespace {

// Text is appended in segments of this many units at most, each stored Latin-1
// when it fits: one character outside Latin-1 costs at most a segment at two bytes
// a unit, not a whole chunk.
constexpr qsizetype SegmentUnits = 4096;

} // namespace

PieceTree::PieceTree() = default;

void PieceTree::swap(PieceTree& other) noexcept
{
    m_nodes.swap(other.m_nodes);
    std::swap(m_chunks, other.m_chunks);
    std::swap(m_sealed, other.m_sealed);
    std::swap(m_root, other.m_root);
    std::swap(m_originalTail, other.m_originalTail);
    std::swap(m_editTail, other.m_editTail);
}

void PieceTree::update(qint32 node)
{
    Node& n = m_nodes[size_t(node)];
    n.totalLength = n.length + totalLength(n.left) + totalLength(n.right);
    n.totalLineFeeds = n.lineFeeds + totalLineFeeds(n.left) + totalLineFeeds(n.right);
}

qint32 PieceTree::newNode(qint32 chunk, qint32 start, qint32 length)
{
    // xorshift32: cheap, and the same sequence in every run.
    Node node;
    node.chunk = chunk;
    node.start = start;
    node.length = length;
    node.lineFeeds = qint32(m_chunks[size_t(chunk)].lineFeedsIn(start, start + length));
    node.totalLength = length;
    node.totalLineFeeds = node.lineFeeds;
    return m_nodes.add(node);
}

void PieceTree::freeSubtree(qint32 node, std::vector<Span>* freed)
{
    if (node < 0)
        return;
    const Node n = m_nodes[size_t(node)];
    freeSubtree(n.left, freed);
    freeSubtree(n.right, freed);
    if (freed && n.chunk == m_editTail)
        freed->push_back({n.chunk, n.start, n.length});
    m_nodes.release(node);
}

qint32 PieceTree::merge(qint32 a, qint32 b)
{
    return Treap::merge(m_nodes, a, b, [this](qint32 node) { update(node); });
}

void PieceTree::split(qint32 tree, qint64 offset, qint32& left, qint32& right)
{
    Treap::split(
        m_nodes, tree, offset, left, right, [this](qint32 node) { update(node); },
        [this](qint32 node) { return totalLength(node); },
        [this](qint32 node, qint64 units) {
            const qint32 cut = qint32(units);
            const Node n = m_nodes[size_t(node)];
            const qint32 tail = newNode(n.chunk, n.start + cut, n.length - cut);
            Node& head = m_nodes[size_t(node)];
            head.length = cut;
            head.lineFeeds -= m_nodes[size_t(tail)].lineFeeds;
            return tail;
        });
}

void PieceTree::appendToBuffer(qint32& tail, QStringView text, std::vector<Span>& spans)
{
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size) {
        TextChunk* chunk = tail >= 0 ? &m_chunks[size_t(tail)] : nullptr;
        // The low half of a pair joins its high half in the chunk, whether the
        // segment before or the last call ended between them; so a chunk may hold
        // one unit more than its capacity.
        const bool pairGoesOn = chunk && chunk->endsWithHighSurrogate() && text[at].isLowSurrogate();
        const qsizetype room = chunk ? TextChunk::Capacity - chunk->size() : 0;
        qsizetype count = std::min(SegmentUnits, size - at);
        if (pairGoesOn)
            count = 1;
        else if (room > 0)
            count = std::min(count, room);
        const QStringView segment = text.mid(at, count);
        const bool latin1 = TextChunk::fitsLatin1(segment);

        bool fresh = !chunk || (room <= 0 && !pairGoesOn);
        if (!fresh && chunk->isLatin1() && !latin1) {
            // A short Latin-1 chunk is cheaper to widen than to leave behind.
            if (chunk->size() < SegmentUnits)
                chunk->widen();
            else
                fresh = true;
        } else if (!fresh && !chunk->isLatin1() && latin1 && count >= SegmentUnits) {
            fresh = true;   // a whole Latin-1 segment goes back to one byte a character
        }
        if (fresh) {
            if (chunk)
                chunk->squeeze();
            m_chunks.emplace_back(latin1);
            tail = qint32(m_chunks.size() - 1);
            chunk = &m_chunks.back();
            chunk->reserve(std::min(TextChunk::Capacity, size - at));
        }
        const qint32 start = qint32(chunk->size());
        chunk->append(segment);
        if (!spans.empty() && spans.back().chunk == tail
            && spans.back().start + spans.back().length == start)
            spans.back().length += qint32(count);
        else
            spans.push_back({tail, start, qint32(count)});
        at += count;
    }
}

void PieceTree::place(qint64 offset, QStringView text, qint32& tail)
{
    if (text.isEmpty())
        return;
    qint32 left, right;
    split(m_root, offset, left, right);

    // The piece that ends at offset, if it ends where the buffer ends, grows with
    // the text instead of a new piece following it.
    qint32 last = left;
    while (last >= 0 && m_nodes[size_t(last)].right >= 0)
        last = m_nodes[size_t(last)].right;
    const bool extendable = last >= 0 && tail >= 0 && m_nodes[size_t(last)].chunk == tail
                            && m_nodes[size_t(last)].start + m_nodes[size_t(last)].length
                                   == m_chunks[size_t(tail)].size();

    std::vector<Span> spans;
    appendToBuffer(tail, text, spans);
    size_t first = 0;
    if (extendable && spans.front().chunk == m_nodes[size_t(last)].chunk
        && spans.front().start
               == m_nodes[size_t(last)].start + m_nodes[size_t(last)].length) {
        Node& piece = m_nodes[size_t(last)];
        const TextChunk& chunk = m_chunks[size_t(piece.chunk)];
        piece.lineFeeds += qint32(chunk.lineFeedsIn(spans.front().start,
                                                     spans.front().start + spans.front().length));
        piece.length += spans.front().length;
        // The figures of every node down the right spine to it change.
        for (qint32 node = left; node >= 0; node = m_nodes[size_t(node)].right) {
            m_nodes[size_t(node)].totalLength += spans.front().length;
            m_nodes[size_t(node)].totalLineFeeds +=
                chunk.lineFeedsIn(spans.front().start, spans.front().start + spans.front().length);
        }
        first = 1;
    }
    qint32 middle = -1;
    for (size_t i = first; i < spans.size(); ++i)
        middle = merge(middle, newNode(spans[i].chunk, spans[i].start, spans[i].length));
    m_root = merge(merge(left, middle), right);
}

void PieceTree::appendOriginal(QStringView text)
{
    place(length(), text, m_originalTail);
}

void PieceTree::appendOriginalLatin1(const QByteArray& block, qsizetype from, qsizetype count)
{
    appendOriginalChunks(chunksOf(block, from, count));
}

std::vector<TextChunk> PieceTree::chunksOf(const QByteArray& block, qsizetype from, qsizetype count)
{
    const qsizetype end = count < 0 ? block.size() : from + count;
    std::vector<TextChunk> chunks;
    if (end <= from)
        return chunks;
    chunks.reserve(size_t((end - from + TextChunk::Capacity - 1) / TextChunk::Capacity));
    for (qsizetype at = from; at < end; at += TextChunk::Capacity)
        chunks.emplace_back(block, at, std::min(TextChunk::Capacity, end - at));
    return chunks;
}

void PieceTree::appendOriginalChunks(std::vector<TextChunk>&& chunks)
{
    if (chunks.empty())
        return;
    // The chunk that ended the buffer will not grow any more.
    if (m_originalTail >= 0)
        m_chunks[size_t(m_originalTail)].squeeze();
    qint32 middle = -1;
    for (TextChunk& chunk : chunks) {
        const qint32 size = qint32(chunk.size());
        m_chunks.push_back(std::move(chunk));
        m_originalTail = qint32(m_chunks.size() - 1);
        middle = merge(middle, newNode(m_originalTail, 0, size));
    }
    m_root = merge(m_root, middle);
}

bool PieceTree::insert(qint64 offset, QStringView text)
{
    if (offset < 0 || offset > length())
        return false;
    place(offset, text, m_editTail);
    return true;
}

qint64 PieceTree::remove(qint64 offset, qint64 count)
{
    const qint64 size = length();
    if (offset < 0 || offset > size || count <= 0)
        return 0;
    count = std::min(count, size - offset);
    if (count == 0)
        return 0;
    qint32 left, rest, middle, right;
    split(m_root, offset, left, rest);
    split(rest, count, middle, right);
    std::vector<Span> freed;
    freeSubtree(middle, &freed);
    m_root = merge(left, right);
    releaseEditTail(freed);
    return count;
}

void PieceTree::releaseEditTail(std::vector<Span>& freed)
{
    if (freed.empty() || m_editTail < 0)
        return;
    // Pieces never share text, so what was freed is held by nobody; cut the edit
    // buffer back over it for as long as it ends there.
    std::sort(freed.begin(), freed.end(),
              [](const Span& a, const Span& b) { return a.start > b.start; });
    TextChunk& chunk = m_chunks[size_t(m_editTail)];
    for (const Span& span : freed) {
        if (span.chunk != m_editTail || span.start + span.length != chunk.size())
            break;
        chunk.truncate(span.start);
    }
}

qint64 PieceTree::length() const
{
    return totalLength(m_root);
}

qint64 PieceTree::lineCount() const
{
    return totalLineFeeds(m_root) + 1;
}

qint64 PieceTree::lineStart(qint64 line) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    if (line == 0)
        return 0;
    // The start of the line is just after the line-th line feed.
    qint64 wanted = line;   // 1-based count of the line feed still to pass
    qint64 base = 0;
    qint32 node = m_root;
    while (node >= 0) {
        const Node& n = m_nodes[size_t(node)];
        const qint64 leftFeeds = totalLineFeeds(n.left);
        if (wanted <= leftFeeds) {
            node = n.left;
            continue;
        }
        wanted -= leftFeeds;
        const qint64 pieceStart = base + totalLength(n.left);
        if (wanted <= n.lineFeeds) {
            const qsizetype at = m_chunks[size_t(n.chunk)].lineFeedAt(n.start, wanted - 1);
            return pieceStart + (at - n.start) + 1;
        }
        wanted -= n.lineFeeds;
        base = pieceStart + n.length;
        node = n.right;
    }
    return -1;   // not reached while the cached counts are right
}

qint64 PieceTree::lineAt(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, length());
    qint64 line = 0;
    qint32 node = m_root;
    while (node >= 0) {
        const Node& n = m_nodes[size_t(node)];
        const qint64 leftLength = totalLength(n.left);
        if (offset < leftLength) {
            node = n.left;
            continue;
        }
        line += totalLineFeeds(n.left);
        offset -= leftLength;
        if (offset < n.length)
            return line + m_chunks[size_t(n.chunk)].lineFeedsIn(n.start, n.start + offset);
        line += n.lineFeeds;
        offset -= n.length;
        node = n.right;
    }
    return line;
}

QChar PieceTree::at(qint64 offset) const
{
    qint32 node = m_root;
    if (offset < 0 || offset >= length())
        return QChar();
    while (node >= 0) {
        const Node& n = m_nodes[size_t(node)];
        const qint64 leftLength = totalLength(n.left);
        if (offset < leftLength) {
            node = n.left;
            continue;
        }
        offset -= leftLength;
        if (offset < n.length)
            return m_chunks[size_t(n.chunk)].at(n.start + offset);
        offset -= n.length;
        node = n.right;
    }
    return QChar();
}

// Calls visitor(chunk, start, count) for the part of each piece within [from, to),
// in order, until it answers false.
template <typename Visit>
bool PieceTree::visit(qint32 node, qint64 base, qint64 from, qint64 to, Visit& visitor) const
{
    if (node < 0)
        return true;
    const Node& n = m_nodes[size_t(node)];
    const qint64 pieceStart = base + totalLength(n.left);
    const qint64 pieceEnd = pieceStart + n.length;
    if (from < pieceStart && !visit(n.left, base, from, to, visitor))
        return false;
    if (from < pieceEnd && to > pieceStart) {
        const qint64 start = std::max(from, pieceStart);
        const qint64 end = std::min(to, pieceEnd);
        if (!visitor(m_chunks[size_t(n.chunk)], qsizetype(n.start + (start - pieceStart)),
                     qsizetype(end - start)))
            return false;
    }
    if (to > pieceEnd)
        return visit(n.right, pieceEnd, from, to, visitor);
    return true;
}

QString PieceTree::text(qint64 from, qint64 count) const
{
    if (count <= 0)
        return QString();
    if (from < 0) {
        count += from;   // cannot overflow: only a positive count is left to cut
        from = 0;
    }
    if (count <= 0 || from >= length())
        return QString();
    count = std::min(count, length() - from);
    const qint64 start = from;
    const qint64 end = from + count;
    QString out;
    out.reserve(qsizetype(count));
    auto append = [&out](const TextChunk& chunk, qsizetype at, qsizetype n) {
        chunk.appendTo(out, at, n);
        return true;
    };
    visit(m_root, 0, start, end, append);
    return out;
}

bool PieceTree::forEachChunk(qint64 from, qint64 to, const ChunkReader& reader) const
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, from, length());
    QString scratch;
    auto hand = [&](const TextChunk& chunk, qsizetype at, qsizetype n) {
        return reader(chunk.view(at, n, scratch));
    };
    return visit(m_root, 0, from, to, hand);
}

bool PieceTree::forEachStoredChunk(qint64 from, qint64 to, const StoredReader& reader) const
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, from, length());
    auto hand = [&](const TextChunk& chunk, qsizetype at, qsizetype n) {
        StoredPiece piece;
        piece.isLatin1 = chunk.isLatin1();
        if (piece.isLatin1)
            piece.latin1 = chunk.latin1View(at, n);
        else
            piece.units = chunk.unitsView(at, n);
        return reader(piece);
    };
    return visit(m_root, 0, from, to, hand);
}

qint64 PieceTree::pieceCount() const
{
    return m_nodes.liveCount();
}

int PieceTree::depthOf(qint32 node) const
{
    if (node < 0)
        return 0;
    return 1 + std::max(depthOf(m_nodes[size_t(node)].left), depthOf(m_nodes[size_t(node)].right));
}

int PieceTree::depth() const
{
    return depthOf(m_root);
}

qint64 PieceTree::memoryUsage() const
{
    qint64 bytes = qint64(sizeof(*this)) + m_nodes.heapBytes()
                   + qint64((m_chunks.capacity() - m_chunks.size()) * sizeof(TextChunk));
    for (const TextChunk& chunk : m_chunks)
        bytes += chunk.memoryUsage();
    return bytes;
}

bool PieceTree::checkNode(qint32 node, QString* problem) const
{
    if (node < 0)
        return true;
    const Node& n = m_nodes[size_t(node)];
    auto fail = [&](const QString& what) {
        *problem = QStringLiteral("node %1: %2").arg(node).arg(what);
        return false;
    };
    if (n.chunk < 0 || size_t(n.chunk) >= m_chunks.size())
        return fail(QStringLiteral("no such chunk %1").arg(n.chunk));
    const TextChunk& chunk = m_chunks[size_t(n.chunk)];
    if (n.length <= 0 || n.start < 0 || n.start + n.length > chunk.size())
        return fail(QStringLiteral("piece %1+%2 outside its chunk of %3")
                        .arg(n.start).arg(n.length).arg(chunk.size()));
    if (n.lineFeeds != chunk.lineFeedsIn(n.start, n.start + n.length))
        return fail(QStringLiteral("%1 line feeds cached").arg(n.lineFeeds));
    for (const qint32 child : {n.left, n.right})
        if (child >= 0 && m_nodes[size_t(child)].priority > n.priority)
            return fail(QStringLiteral("child %1 outranks it").arg(child));
    if (n.totalLength != n.length + totalLength(n.left) + totalLength(n.right))
        return fail(QStringLiteral("subtree length %1 is wrong").arg(n.totalLength));
    if (n.totalLineFeeds != n.lineFeeds + totalLineFeeds(n.left) + totalLineFeeds(n.right))
        return fail(QStringLiteral("subtree line feeds %1 are wrong").arg(n.totalLineFeeds));
    return checkNode(n.left, problem) && checkNode(n.right, problem);
}

bool PieceTree::checkConsistency(QString* problem) const
{
    QString ignored;
    if (!problem)
        problem = &ignored;
    if (!checkNode(m_root, problem))
        return false;
    // Every node is either in the tree or free, never both.
    qint64 inTree = 0;
    std::vector<qint32> stack;
    if (m_root >= 0)
        stack.push_back(m_root);
    while (!stack.empty()) {
        const Node& n = m_nodes[size_t(stack.back())];
        stack.pop_back();
        ++inTree;
        for (const qint32 child : {n.left, n.right})
            if (child >= 0)
                stack.push_back(child);
    }
    if (inTree != pieceCount()) {
        *problem = QStringLiteral("%1 nodes in the tree, %2 counted as used")
                       .arg(inTree).arg(pieceCount());
        return false;
    }
    return true;
}
