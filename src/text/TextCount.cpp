// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/TextCount.h"

#include <QTextBoundaryFinder>

namespace {

// Code units that always stand alone as a character when next to another such
// unit (apart from CR LF): none of them is a combining mark, a joiner, a prefix,
// a regional indicator, a Hangul jamo or half of a surrogate pair. Most texts are
// made of nothing else, and then every unit but the LF of a CR LF is a character.
bool standsAlone(char16_t c)
{
    return c < 0x0300                      // Latin, controls, spacing modifiers
           || (c >= 0x0370 && c <= 0x0482) // Greek, Cyrillic letters
           || (c >= 0x048A && c <= 0x052F) // more Cyrillic letters
           || (c >= 0x4E00 && c <= 0x9FFF) // CJK ideographs
           || (c >= 0xAC00 && c <= 0xD7A3); // Hangul syllables
}

qint64 graphemeClusters(QStringView text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qint64 clusters = 0;
    while (finder.toNextBoundary() != -1)
        ++clusters;
    return clusters;
}

} // namespace

TextCount::Counts TextCount::count(QStringView text)
{
    Counts counts;
    if (text.isEmpty())
        return counts;
    // One pass for line feeds, spaces and whether segmenting can be skipped.
    // Qt's segmentation looks at the script of the surrounding text (a mark after a
    // space can join it or not), so a text with any other unit is segmented whole.
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qint64 lineFeeds = 0, spaces = 0, crlf = 0;
    bool allStandAlone = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c == u'\n' || c == u'\u2029') {
            ++lineFeeds;
            if (i > 0 && units[i - 1] == u'\r')
                ++crlf;
        } else if (c == u' ') {
            ++spaces;
        } else if (!standsAlone(c)) {
            allStandAlone = false;
        }
    }
    counts.characters = allStandAlone ? size - crlf : graphemeClusters(text);
    counts.lines = lineFeeds + 1;
    counts.words = spaces + 1;
    return counts;
}

// A break is certain between two units that stand alone (but for a CR and its LF),
// and after a LF; a stretch held from such a point segments as it does in the
// whole text.
void TextCount::Counter::addUnit(char16_t c)
{
    ++m_units;
    if (c == u'\n' || c == u'\u2029') {
        ++m_lineFeeds;
    } else if (c == u' ') {
        ++m_spaces;
    }
    const bool alone = standsAlone(c);
    if (!m_held.isEmpty()) {
        const bool cut = m_prev == u'\n'
                         || (alone && standsAlone(m_prev) && !(m_prev == u'\r' && c == u'\n'));
        if (!cut) {
            m_held.append(QChar(c));
            if (m_held.size() > m_holdLimit)
                release();
            m_prev = c;
            return;
        }
        m_characters += graphemeClusters(m_held);
        m_held.clear();
    }
    if (alone) {
        if (!(c == u'\n' && m_hasPrev && m_prev == u'\r'))
            ++m_characters;
    } else {
        // The unit may join the one before it, which stood alone: held from there,
        // unless that was a LF.
        if (m_hasPrev && m_prev != u'\n') {
            m_held.append(QChar(m_prev));
            --m_characters;
        }
        m_held.append(QChar(c));
    }
    m_prev = c;
    m_hasPrev = true;
}

// Counts a long held stretch up to its last break, and holds on from there. A
// break is known for certain once the character after it is whole: not while the
// stretch ends in the first half of a surrogate pair.
void TextCount::Counter::release()
{
    if (m_held.back().isHighSurrogate())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_held);
    finder.toEnd();
    const qsizetype last = finder.toPreviousBoundary();
    if (last <= 0)
        return;
    m_characters += graphemeClusters(QStringView(m_held).first(last));
    m_held.remove(0, last);
}

void TextCount::Counter::add(QStringView piece)
{
    const char16_t* units = piece.utf16();
    const qsizetype size = piece.size();
    qsizetype i = 0;
    while (i < size) {
        if (m_held.isEmpty() && m_hasPrev) {
            // Units that stand alone, with nothing held: counted as they come.
            qint64 lineFeeds = 0, spaces = 0, crlf = 0;
            char16_t prev = m_prev;
            const qsizetype from = i;
            for (; i < size && standsAlone(units[i]); ++i) {
                const char16_t c = units[i];
                lineFeeds += c == u'\n';
                spaces += c == u' ';
                crlf += c == u'\n' && prev == u'\r';
                prev = c;
            }
            m_units += i - from;
            m_lineFeeds += lineFeeds;
            m_spaces += spaces;
            m_characters += (i - from) - crlf;
            m_prev = prev;
            if (i == size)
                break;
        }
        addUnit(units[i++]);
    }
}

void TextCount::Counter::add(QLatin1StringView piece)
{
    const uchar* bytes = reinterpret_cast<const uchar*>(piece.data());
    qsizetype size = piece.size();
    // Every Latin-1 character stands alone: once nothing is held, only line feeds,
    // spaces and the LFs of CR LFs need counting.
    while (size > 0 && (!m_held.isEmpty() || !m_hasPrev)) {
        addUnit(*bytes++);
        --size;
    }
    if (size == 0)
        return;
    qint64 lineFeeds = 0, spaces = 0, crlf = bytes[0] == '\n' && m_prev == u'\r';
    for (qsizetype i = 0; i < size; ++i) {
        lineFeeds += bytes[i] == '\n';
        spaces += bytes[i] == ' ';
    }
    for (qsizetype i = 1; i < size; ++i)
        crlf += bytes[i] == '\n' && bytes[i - 1] == '\r';
    m_units += size;
    m_lineFeeds += lineFeeds;
    m_spaces += spaces;
    m_characters += size - crlf;
    m_prev = bytes[size - 1];
}

TextCount::Counts TextCount::Counter::finish()
{
    if (!m_held.isEmpty()) {
        m_characters += graphemeClusters(m_held);
        m_held.clear();
    }
    Counts counts;
    if (m_units == 0)
        return counts;
    counts.characters = m_characters;
    counts.lines = m_lineFeeds + 1;
    counts.words = m_spaces + 1;
    return counts;
}
