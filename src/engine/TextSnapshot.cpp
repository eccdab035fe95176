#include "engine/TextSnapshot.h"

#include <unordered_map>

std::shared_ptr<const TextSnapshot> TextSnapshot::of(const PieceTree& pieces)
{
    auto snapshot = std::make_shared<TextSnapshot>();
    std::unordered_map<const TextChunk*, qint32> seen;
    const TextChunk* last = nullptr;
    qint32 lastIndex = -1;
    pieces.forEachPiece([&](const TextChunk& chunk, qsizetype start, qsizetype length) {
        // Neighbouring pieces mostly share a chunk; the map is for the rest.
        if (&chunk != last) {
            const auto found = seen.try_emplace(&chunk, qint32(snapshot->m_chunks.size()));
            if (found.second)
                snapshot->m_chunks.push_back(chunk.share());
            last = &chunk;
            lastIndex = found.first->second;
        }
        snapshot->m_pieces.push_back({lastIndex, start, length});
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
