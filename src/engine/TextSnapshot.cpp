#include "engine/TextSnapshot.h"

#include <algorithm>

std::shared_ptr<const TextSnapshot> TextSnapshot::of(const PieceTree& pieces)
{
    auto snapshot = std::make_shared<TextSnapshot>();
    snapshot->m_pieces.reserve(size_t(pieces.pieceCount()));
    snapshot->m_starts.reserve(size_t(pieces.pieceCount()));
    std::vector<qint32> kept;   // by chunk number: where the snapshot keeps it, or -1
    pieces.forEachPiece([&](qint32 number, const TextChunk& chunk, qsizetype start, qsizetype length) {
        if (size_t(number) >= kept.size())
            kept.resize(size_t(number) + 1, -1);
        if (kept[size_t(number)] < 0) {
            kept[size_t(number)] = qint32(snapshot->m_chunks.size());
            snapshot->m_chunks.push_back(chunk.share());
        }
        snapshot->m_pieces.push_back({kept[size_t(number)], start, length});
        snapshot->m_starts.push_back(snapshot->m_length);
        snapshot->m_length += length;
    });
    return snapshot;
}

bool TextSnapshot::forEachStoredChunk(const PieceTree::StoredReader& reader) const
{
    for (const Piece& piece : m_pieces) {
        const TextChunk::Shared& chunk = m_chunks[size_t(piece.chunk)];
        PieceTree::StoredPiece stored;
        stored.isLatin1 = chunk.latin1;
        if (chunk.latin1)
            stored.latin1 = QLatin1StringView(chunk.bytes.constData() + piece.start, piece.length);
        else
            stored.units = QStringView(chunk.units).mid(piece.start, piece.length);
        if (!reader(stored))
            return false;
    }
    return true;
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

size_t TextSnapshot::pieceAt(qint64 offset) const
{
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
        const TextChunk::Shared& chunk = m_chunks[size_t(piece.chunk)];
        if (chunk.latin1)
            into.append(QLatin1StringView(chunk.bytes.constData() + piece.start + at, count));
        else
            into.append(QStringView(chunk.units).mid(piece.start + at, count));
        from += count;
    }
}
