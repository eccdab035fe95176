// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/PieceTree.h"
#include "engine/StyleRunTree.h"
#include "engine/TextSnapshot.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <limits>

// A text as the view and the field see it: the characters in a PieceTree and their
// styles in a StyleRunTree, kept the same length, changed only through insert,
// remove and replace so that every change is announced.
//
// Offsets count UTF-16 units; a line ends at "\n" (the file layer keeps the
// file's own endings).
//
// States: empty, or holding text. New text typed or pasted takes the style of the
// unit before it (style 0 at the start), as a text area's typing style does.
class TextDocument : public QObject {
    Q_OBJECT
public:
    // One change, as the view needs it to renumber what it caches by line.
    struct Change {
        qint64 position = 0;
        qint64 removed = 0;
        qint64 added = 0;
        qint64 firstLine = 0;       // the line position stood in
        qint64 lineFeedsRemoved = 0;
        qint64 lineFeedsAdded = 0;
    };

    explicit TextDocument(QObject* parent = nullptr);

    qint64 length() const { return m_pieces.length(); }
    qint64 lineCount() const { return m_pieces.lineCount(); }
    qint64 lineStart(qint64 line) const { return m_pieces.lineStart(line); }
    // Length of line without its line feed; -1 for a line that does not exist.
    qint64 lineLength(qint64 line) const;
    qint64 lineAt(qint64 offset) const { return m_pieces.lineAt(offset); }
    QChar at(qint64 offset) const { return m_pieces.at(offset); }
    QString text(qint64 from, qint64 length) const { return m_pieces.text(from, length); }
    QString text() const { return m_pieces.text(); }
    bool forEachChunk(qint64 from, qint64 to, const PieceTree::ChunkReader& reader) const
    {
        return m_pieces.forEachChunk(from, to, reader);
    }
    bool forEachStoredChunk(qint64 from, qint64 to, const PieceTree::StoredReader& reader) const
    {
        return m_pieces.forEachStoredChunk(from, to, reader);
    }

    // The text as it is now, to be read on another thread while editing goes on.
    std::shared_ptr<const TextSnapshot> snapshot() const
    {
        return TextSnapshot::of(m_standingIn ? m_aside : m_pieces);
    }
    // A part of the next snapshot's work done ahead (see TextSnapshot::prepare).
    bool prepareSnapshot(int groups) const
    {
        return TextSnapshot::prepare(m_standingIn ? m_aside : m_pieces, groups);
    }

    const PieceTree& pieces() const { return m_pieces; }
    const StyleRunTree& styles() const { return m_styles; }

    // The edits: false (or 0 removed) and no signal when nothing changes, e.g. for
    // an offset outside the text.
    bool insert(qint64 offset, QStringView text);
    qint64 remove(qint64 offset, qint64 length);
    // Replaces [offset, offset + length), cut to the text, by text as one change.
    // The new text takes style, or the typing style for a negative one.
    bool replace(qint64 offset, qint64 length, QStringView text, int style = -1);
    // Replaces the whole text; no styles.
    bool setText(QStringView text);
    // Replaces the whole text by fresh's, built aside, as one change; fresh gets
    // the old text. No styles.
    bool adoptText(PieceTree& fresh);

    // The longest text the edits above may leave (no limit unless set): an edit
    // that would pass it changes nothing, answers false and is told by
    // lengthRefused. Whoever edits checks first where it can say why; this
    // catches every other way in (an assistive tool's insert).
    void setLengthLimit(qint64 limit) { m_lengthLimit = limit; }
    qint64 lengthLimit() const { return m_lengthLimit; }
    // Whether replacing removed units by added ones stays within the limit.
    bool fits(qint64 removed, qint64 added) const
    {
        return added <= removed || m_pieces.length() - removed + added <= m_lengthLimit;
    }
    // While a file is read, the part read so far can stand in for the text: the
    // views show it, and the text waits aside, whole and unchanged, for the
    // reading to end. Only the views hear of the swaps (changed, not
    // contentsChanged): nothing was edited. A snapshot is of the text aside.
    // showStandIn takes standIn's text (standIn gets an empty one); dropStandIn
    // gives it back and puts the text in its place again.
    void showStandIn(PieceTree& standIn);
    void dropStandIn(PieceTree& standIn);
    bool showsStandIn() const { return m_standingIn; }

    // Appends text read from a file to the end, as one change per call.
    void appendOriginal(QStringView text);

    // Gives [from, to) the style; announced as a change that removes and adds the
    // same units, so a view lays the range out again.
    void setStyle(qint64 from, qint64 to, int style);

signals:
    // Before a change, while the text to be removed can still be read.
    void aboutToChange(qint64 position, qint64 removed, qint64 added);
    // First, for views that keep things by line.
    void changed(const TextDocument::Change& change);
    // Then for everyone: removed units at position were replaced by added ones.
    void contentsChanged(qint64 position, qint64 removed, qint64 added);
    // An edit was refused: it would have made the text length units long.
    void lengthRefused(qint64 length);

private:
    void announce(qint64 position, qint64 removed, qint64 added, qint64 firstLine,
                  qint64 lineFeedsRemoved, qint64 lineFeedsAdded);

    // Swaps the text shown with the one aside, telling the views alone.
    void exchangeAside();

    PieceTree m_pieces;
    StyleRunTree m_styles;
    PieceTree m_aside;          // the text, while a stand-in is shown
    StyleRunTree m_asideStyles;
    bool m_standingIn = false;
    qint64 m_lengthLimit = std::numeric_limits<qint64>::max();
};
