// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/PieceTree.h"
#include "engine/TextSnapshot.h"

#include <QByteArray>
#include <QStringView>

#include <memory>

// A new text made of stretches of an old one (a snapshot) and text put between
// them, built into a piece tree of its own on any thread: the work of replacing
// every match of a search, done beside the text it reads.
//
// Kept stretches are copied, one byte a character, into large blocks the new
// chunks refer to, straight from the old chunks, never through UTF-16; a long one
// is not copied at all: the new text refers to the old chunk's bytes, which it
// then keeps alive. The old and the new text share those bytes only while
// neither changes them: whatever changes a chunk's bytes copies them first (see
// TextChunk::Shared), so an edit of either never shows in the other.
//
// A short stretch stays a copy, as a piece for every stretch between matches a
// line apart would make the tree as large as the text. Once text beyond Latin-1
// comes in, the rest goes into UTF-16 chunks the ordinary way.
//
// States: building (keep and put, in order of the new text), then finished.
class TextRebuild {
public:
    // Stretches at least this long are referred to rather than copied.
    static constexpr qsizetype ReferenceUnits = qsizetype(1) << 14;
    // Copies go into blocks of at most this size, on large pages where there are.
    static constexpr qsizetype BlockBytes = qsizetype(16) << 20;

    explicit TextRebuild(std::shared_ptr<const TextSnapshot> old);
    TextRebuild(const TextRebuild&) = delete;
    TextRebuild& operator=(const TextRebuild&) = delete;

    // Appends the old text's [from, to), cut to it.
    void keep(qint64 from, qint64 to);
    // Appends text (line breaks as "\n", as stored).
    void put(QStringView text);
    // The new text, built so far, goes to into (whose text comes here and goes
    // with this object).
    void finish(PieceTree& into);

private:
    // The bytes of the block not yet in the tree become chunks of it.
    void flush();
    // Makes room for at least one byte in the block.
    void room();
    // From here on, everything goes through the tree's own UTF-16 path.
    void widen();
    void copy(const char* bytes, qsizetype count);

    std::shared_ptr<const TextSnapshot> m_old;
    PieceTree m_tree;
    QByteArray m_block;
    char* m_bytes = nullptr;     // m_block's bytes, written past what chunks refer to
    qsizetype m_flushed = 0;     // bytes of m_block already in the tree
    qsizetype m_filled = 0;      // bytes of m_block written
    qsizetype m_end = 0;         // where the part of m_block to be written ends
    qint64 m_read = 0;           // how far into the old text the last keep reached
    bool m_wide = false;
    size_t m_piece = 0;          // where in the old text the last keep ended
};
