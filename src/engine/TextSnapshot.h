// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/PieceTree.h"
#include "engine/TextChunk.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// A document's text as it stood at one moment, for a reader on another thread
// (the recovery copy's writer) while the interface thread goes on editing.
//
// Taking one copies the tree's nodes as they are (a block copy, no walk) and
// keeps a shared handle on each chunk they point into. The handles on chunks no
// edit can change any more are made a group at a time and kept by the tree for
// the next snapshot, so a snapshot of a big text takes a handle per group, and a
// fresh one only for the chunks added or sealed since, and for the two buffers'
// last chunks. The chunks' text is implicitly shared, so an edit after the
// snapshot that changes a chunk (the edit buffer's end, given back by a removal
// and written again; a Latin-1 chunk widened; a chunk grown past its room) copies
// that chunk first, and the snapshot keeps reading what was there. The handles
// count their owners atomically, so the snapshot may be read and let go on any
// thread; the document it came from may be gone by then.
//
// States: none; a snapshot never changes once taken.
class TextSnapshot {
public:
    // The text of pieces now, on the thread that owns them.
    static std::shared_ptr<const TextSnapshot> of(const PieceTree& pieces);
    // Makes at most groups of the handles the next snapshot of pieces would make,
    // so that taking it costs little; true when none is left to make. For idle
    // moments of the interface thread after a big text came in.
    static bool prepare(const PieceTree& pieces, int groups);

    qint64 length() const { return m_length; }
    // Hands the whole text to reader piece by piece as stored, in order, as
    // PieceTree::forEachStoredChunk does; false when reader stopped it.
    bool forEachStoredChunk(const PieceTree::StoredReader& reader) const;
    QString text() const;
    // Appends the text of [from, to), cut to the text, to into as UTF-16.
    void read(qint64 from, qint64 to, QString& into) const;

private:
    friend class TextRebuild;
    // The pieces in order, for reading by offset; made on first use, on whichever
    // thread asks (a worker reading it), once.
    struct Piece {
        const TextChunk::Shared* chunk;
        qsizetype start;
        qsizetype length;
    };
    void flatten() const;
    // The piece that offset stands in (the last one for the text's end).
    size_t pieceAt(qint64 offset) const;

    using Node = PieceTree::Node;
    using SealedGroup = PieceTree::SealedGroup;

    // Brings the tree's groups of handles up to date, at most limit of them (-1:
    // all); true when all are.
    static bool refreshGroups(const PieceTree& pieces, int limit);
    const TextChunk::Shared& chunk(qint32 number) const;
    bool visit(qint32 node, const PieceTree::StoredReader& reader) const;

    std::vector<Node> m_nodes;
    qint32 m_root = -1;
    std::vector<std::shared_ptr<const SealedGroup>> m_groups;
    qint32 m_tails[2] = {-1, -1};   // the buffers' last chunks, shared apart
    TextChunk::Shared m_tailShares[2];
    qint64 m_length = 0;
    mutable std::once_flag m_flattened;
    mutable std::vector<Piece> m_pieces;
    mutable std::vector<qint64> m_starts;   // where each piece starts in the text
};
