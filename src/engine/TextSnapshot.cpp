#include "engine/TextSnapshot.h"

std::shared_ptr<const TextSnapshot> TextSnapshot::of(const PieceTree& pieces)
{
    auto snapshot = std::make_shared<TextSnapshot>();
    snapshot->m_pieces.reserve(size_t(pieces.pieceCount()));
    std::vector<qint32> kept;   // by chunk number: where the snapshot keeps it, or -1
    pieces.forEachPiece([&](qint32 number, const TextChunk& chunk, qsizetype start, qsizetype length) {
        if (size_t(number) >= kept.size())
            kept.resize(size_t(number) + 1, -1);
        if (kept[size_t(number)] < 0) {
            kept[size_t(number)] = qint32(snapshot->m_chunks.size());
            snapshot->m_chunks.push_back(chunk.share());
        }
        snapshot->m_pieces.push_back({kept[size_t(number)], start, length});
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
