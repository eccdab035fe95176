#pragma once
#include "engine/PieceTree.h"
#include "engine/TextChunk.h"

#include <QString>

#include <memory>
#include <vector>

// A document's text as it stood at one moment, for a reader on another thread
// (the recovery copy's writer) while the interface thread goes on editing.
//
// Taking one costs the number of pieces, not the length of the text: it keeps the
// list of pieces and a shared handle on each chunk they point into. The chunks'
// text is implicitly shared, so an edit after the snapshot that changes a chunk
// (the edit buffer's end, given back by a removal and written again; a Latin-1
// chunk widened; a chunk grown past its room) copies that chunk first, and the
// snapshot keeps reading what was there. The handles count their owners
// atomically, so the snapshot may be read and let go on any thread; the document
// it came from may be gone by then.
//
// States: none; a snapshot never changes once taken.
class TextSnapshot {
public:
    // The text of pieces now, on the thread that owns them.
    static std::shared_ptr<const TextSnapshot> of(const PieceTree& pieces);

    qint64 length() const { return m_length; }
    // Hands the whole text to reader piece by piece as stored, as
    // PieceTree::forEachStoredChunk does; false when reader stopped it.
    bool forEachStoredChunk(const PieceTree::StoredReader& reader) const;
    QString text() const;
    // Appends the text of [from, to), cut to the text, to into as UTF-16.
    void read(qint64 from, qint64 to, QString& into) const;

private:
    friend class TextRebuild;
    // The piece that offset stands in (the last one for the text's end).
    size_t pieceAt(qint64 offset) const;

    struct Piece {
        qint32 chunk;   // in m_chunks
        qsizetype start;
        qsizetype length;
    };
    std::vector<TextChunk::Shared> m_chunks;
    std::vector<Piece> m_pieces;
    std::vector<qint64> m_starts;   // where each piece starts in the text
    qint64 m_length = 0;
};
