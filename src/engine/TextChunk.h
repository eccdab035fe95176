// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

// One stretch of stored text, the unit the piece tree's buffers are made of: at most
// Capacity UTF-16 units (one more when the last character is a surrogate pair, which
// is never cut), kept one byte per character while every character fits in Latin-1
// and two bytes otherwise, with the offsets of its line feeds so that counting and
// finding them inside the chunk is a binary search.
//
// States: Latin-1 or UTF-16. A Latin-1 chunk can be widened to UTF-16, never back.
// Text is only appended, or cut back at the end (see truncate); what a piece of the
// tree refers to never moves, so offsets into a chunk stay valid.
class TextChunk {
public:
    // Small enough that line-feed offsets fit in 16 bits, big enough that 100 MB
    // is a few thousand chunks.
    static constexpr qsizetype Capacity = qsizetype(1) << 15;

    explicit TextChunk(bool latin1);
    // A Latin-1 chunk holding the bytes [from, from + count) of block, which it
    // refers to rather than copies, keeping block alive: a file's bytes read once
    // are stored as they were read. Changing the chunk copies its bytes first.
    TextChunk(const QByteArray& block, qsizetype from, qsizetype count);

    bool isLatin1() const { return m_latin1; }
    qsizetype size() const { return m_size; }
    bool endsWithHighSurrogate() const;

    // Whether every unit of text fits in one byte.
    static bool fitsLatin1(QStringView text);

    // Appends text; a Latin-1 chunk must be given text that fits Latin-1.
    void append(QStringView text);
    // Keeps only the first size units.
    void truncate(qsizetype size);
    // Turns a Latin-1 chunk into a UTF-16 one, same text.
    void widen();
    // Sets aside room for size units in all.
    void reserve(qsizetype size);
    // Gives back the room not used; for a chunk that will not grow any more.
    void squeeze();

    QChar at(qsizetype index) const;
    // Appends the units [from, from + count) to out.
    void appendTo(QString& out, qsizetype from, qsizetype count) const;
    // The units [from, from + count) as a view: into the chunk itself when it is
    // UTF-16; a Latin-1 chunk is widened into scratch, so the view lasts until
    // scratch is used again.
    QStringView view(qsizetype from, qsizetype count, QString& scratch) const;
    // The units [from, from + count) as stored, without widening: the bytes of a
    // Latin-1 chunk (latin1View) or the units of a UTF-16 one (unitsView).
    QLatin1StringView latin1View(qsizetype from, qsizetype count) const
    {
        return QLatin1StringView(m_bytes.constData() + from, count);
    }
    QStringView unitsView(qsizetype from, qsizetype count) const
    {
        return QStringView(m_units).mid(from, count);
    }

    // The stored text as implicitly shared handles, for a reader on another thread.
    // Whatever changes the chunk's text (append, truncate, widen, squeeze) detaches
    // it first while such a handle lives, so the handle keeps the text as it was.
    struct Shared {
        bool latin1 = false;
        QByteArray bytes;   // the text when Latin-1
        QString units;      // the text when UTF-16
        // What bytes refers into when the chunk does not own them (a file's bytes
        // as read): kept alive with the handle, since the document may let go of
        // it (another file opened in the window) while the reader is still on it.
        QByteArray block;
    };
    Shared share() const { return {m_latin1, m_bytes, m_units, m_block}; }

    // How many line feeds lie in [from, to).
    qsizetype lineFeedsIn(qsizetype from, qsizetype to) const;
    // The offset of the n-th line feed (from 0) at or after from; -1 if there is none.
    qsizetype lineFeedAt(qsizetype from, qsizetype n) const;

    // Bytes held, room set aside included.
    qsizetype memoryUsage() const;

private:
    // Makes the chunk own its bytes before they change.
    void ownBytes();
    void indexLineFeeds(const char* bytes, qsizetype count, qsizetype base, bool exact);

    bool m_latin1;
    qsizetype m_size = 0;
    QByteArray m_bytes;   // the text when Latin-1
    QByteArray m_block;   // what m_bytes refers into, when it does not own its bytes
    QString m_units;      // the text when UTF-16
    std::vector<quint16> m_lineFeeds;   // offsets of the line feeds, ascending
};
