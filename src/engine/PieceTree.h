// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/TextChunk.h"
#include "engine/Treap.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

// The text of a document as a sequence of pieces, each a stretch of one stored
// chunk: the original buffer (the file as decoded, appended chunk by chunk while
// it is read) and the edit buffer (everything typed or pasted since, appended
// only). An edit never copies text already stored; it cuts and rearranges pieces.
//
// Offsets and lengths count UTF-16 units, as QString does. Line breaks are "\n"
// only: a "\r" is an ordinary character here, and the file layer keeps the
// file's own endings. There is always one line more than there are line feeds.
//
// The pieces stand in a treap (a binary search tree by position whose nodes also
// keep heap order on a random priority). Insert and remove are a split at the
// edit's ends and a merge, a few lines each with no rotation cases to get wrong,
// and the expected depth is logarithmic whatever the edits; the priorities come
// from a generator seeded the same way every time, so a run can be repeated. Every
// node keeps the length and line-feed count of its subtree, so finding an offset,
// a line's start or the line of an offset costs the depth of the tree plus a
// binary search inside one chunk.
//
// Pieces stay long while a person types: text inserted where the piece before it
// ends at the end of the edit buffer extends that piece, and removing text that
// ends the edit buffer gives its room back (no piece can refer to it any more, as
// pieces never share text), so typing, Backspace and typing again keep one piece.
//
// States: empty, or holding text. appendOriginal may be called at any time and
// adds at the end; the other edits work anywhere.
class PieceTree {
public:
    PieceTree();
    PieceTree(const PieceTree&) = delete;
    PieceTree& operator=(const PieceTree&) = delete;

    // Exchanges the whole text with other's: a text built aside (a file being
    // read) takes the place of the old one at once, and only once it is whole.
    void swap(PieceTree& other) noexcept;

    // Appends text, as read from a file, to the original buffer and to the end of
    // the document. A surrogate pair split between two calls is kept in one chunk.
    void appendOriginal(QStringView text);
    // The same for text whose every character is one byte of block (Latin-1), kept
    // as it is: the chunks refer to block's bytes rather than copy them. Only the
    // bytes [from, from + count) when count is given.
    void appendOriginalLatin1(const QByteArray& block, qsizetype from = 0, qsizetype count = -1);
    // The chunks appendOriginalLatin1 makes of block, their line feeds found: made
    // on any thread (a file's reader, while the block is fresh), then appended
    // here by appendOriginalChunks, in order, which is appendOriginalLatin1 in two.
    static std::vector<TextChunk> chunksOf(const QByteArray& block, qsizetype from = 0,
                                           qsizetype count = -1);
    void appendOriginalChunks(std::vector<TextChunk>&& chunks);

    qint64 length() const;
    // Line feeds plus one.
    qint64 lineCount() const;
    // The offset where line (from 0) starts; -1 for a line that does not exist.
    qint64 lineStart(qint64 line) const;
    // The line (from 0) that offset stands in; an offset on a line feed belongs to
    // the line it ends. Offsets outside the text are taken as its nearer end.
    qint64 lineAt(qint64 offset) const;
    // The unit at offset; a null QChar outside the text.
    QChar at(qint64 offset) const;
    // The text of [from, from + length), cut to the text.
    QString text(qint64 from, qint64 length) const;
    QString text() const { return text(0, length()); }

    // Inserts text at offset; false, changing nothing, if offset lies outside
    // [0, length()].
    bool insert(qint64 offset, QStringView text);
    // Removes length units from offset, cut at the end of the text; how many went.
    // Nothing goes for an offset outside the text or a negative length.
    qint64 remove(qint64 offset, qint64 length);

    // Hands the text of [from, to), cut to the text, to reader piece by piece, in
    // order, without copying the whole. Each view lasts only until reader returns:
    // pieces of Latin-1 chunks are widened into one scratch buffer reused for the
    // whole read. reader answers false to stop; forEachChunk answers whether it got
    // to the end.
    using ChunkReader = std::function<bool(QStringView piece)>;
    bool forEachChunk(qint64 from, qint64 to, const ChunkReader& reader) const;
    // The same pieces as stored, nothing widened: for readers that take Latin-1 text
    // as it is (a writer of ASCII bytes, a counter of line feeds).
    struct StoredPiece {
        bool isLatin1 = false;
        QLatin1StringView latin1;   // the piece, when its chunk is Latin-1
        QStringView units;          // the piece, otherwise
    };
    using StoredReader = std::function<bool(const StoredPiece& piece)>;
    bool forEachStoredChunk(qint64 from, qint64 to, const StoredReader& reader) const;

    qint64 pieceCount() const;
    // Nodes on the longest path from the root, for tests of the balance.
    int depth() const;
    // Bytes held by the text, its line-feed offsets and the tree.
    qint64 memoryUsage() const;
    // Checks every cached figure and the tree's order against the pieces; the first
    // fault found goes to *problem. For tests.
    bool checkConsistency(QString* problem) const;

private:
    // Copies the tree's nodes and keeps its chunks.
    friend class TextSnapshot;

    struct Node {
        qint32 left = -1;
        qint32 right = -1;
        quint32 priority = 0;
        qint32 chunk = -1;
        qint32 start = 0;       // in the chunk
        qint32 length = 0;
        qint32 lineFeeds = 0;   // in this piece
        qint64 totalLength = 0;      // of the subtree
        qint64 totalLineFeeds = 0;   // of the subtree
    };
    // A stretch just appended to a buffer, becoming (part of) a piece.
    struct Span {
        qint32 chunk;
        qint32 start;
        qint32 length;
    };

    qint64 totalLength(qint32 node) const { return node < 0 ? 0 : m_nodes[node].totalLength; }
    qint64 totalLineFeeds(qint32 node) const
    {
        return node < 0 ? 0 : m_nodes[node].totalLineFeeds;
    }
    void update(qint32 node);
    qint32 newNode(qint32 chunk, qint32 start, qint32 length);
    void freeSubtree(qint32 node, std::vector<Span>* freed);
    qint32 merge(qint32 a, qint32 b);
    // Cuts tree into the first offset units (left) and the rest (right), cutting a
    // piece in two where offset falls inside it.
    void split(qint32 tree, qint64 offset, qint32& left, qint32& right);

    // Appends text to the buffer whose last chunk is tail, as spans.
    void appendToBuffer(qint32& tail, QStringView text, std::vector<Span>& spans);
    // Puts text, appended to the buffer of tail, into the document at offset.
    void place(qint64 offset, QStringView text, qint32& tail);
    // Gives back the end of the edit buffer when no piece holds it any more.
    void releaseEditTail(std::vector<Span>& freed);

    template <typename Visit>
    bool visit(qint32 node, qint64 base, qint64 from, qint64 to, Visit& visitor) const;
    bool checkNode(qint32 node, QString* problem) const;
    int depthOf(qint32 node) const;

    // Shared handles on the chunks no edit can change any more (all but the two
    // buffers' last), made by TextSnapshot a group of chunks at a time and kept
    // for the next snapshot, which then takes a handle per group, not per chunk.
    static constexpr qint32 SealedGroupSize = 1024;
    struct SealedGroup {
        std::vector<TextChunk::Shared> shares;   // empty for the chunks left out
        qint32 covered = 0;                      // chunks of the group that existed
        qint32 leftOut[2] = {-1, -1};            // the buffers' last chunks then
    };

    Treap::Pool<Node> m_nodes;
    std::vector<TextChunk> m_chunks;
    mutable std::vector<std::shared_ptr<const SealedGroup>> m_sealed;
    qint32 m_root = -1;
    qint32 m_originalTail = -1;   // the original buffer's last chunk
    qint32 m_editTail = -1;       // the edit buffer's last chunk
};
