// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/FSMatchWord.h"

#include <QString>
#include <QStringMatcher>

#include <algorithm>

namespace FSMatchWord {

bool isDelimiter(QChar c)
{
    static constexpr char16_t delimiters[] = u".,:;/\\<>()-+='\"?![]{} \t\r\n";
    for (char16_t d : delimiters)
        if (d != 0 && c.unicode() == d)
            return true;
    return false;
}

qint64 MatchWord(QStringView text, QStringView term, qint64 start)
{
    const qsizetype length = term.size();
    if (length == 0 || length > text.size())
        return 0;
    const qint64 last = text.size() - length; // the last offset an occurrence can start at
    qint64 from = start < 1 ? 0 : start - 1;
    if (from > last)
        return 0;

    // One matcher for the whole search; after a rejected occurrence the search goes
    // on from the next character, so every occurrence is looked at once.
    const QStringMatcher matcher(term, Qt::CaseInsensitive);
    while (from <= last) {
        const qsizetype at = matcher.indexIn(text, from);
        if (at < 0)
            return 0;
        const bool startsWord = at == 0 || isDelimiter(text[at - 1]);
        const bool endsWord = at == last || isDelimiter(text[at + length]);
        if (startsWord && endsWord)
            return at + 1;
        from = at + 1;
    }
    return 0;
}

namespace {

// The search over pieces. Every start offset is looked at once, in order, in
// the first stretch of text held in memory that also holds the character after
// the occurrence; `next` is the first offset not yet looked at. The few
// characters from just before `next` to the end of what was read are carried
// over to the next piece, so an occurrence that straddles two pieces is looked
// at in a short joint of the two, and a long piece is searched where it lies.
class PiecewiseSearch {
public:
    PiecewiseSearch(qint64 textLength, QStringView term, qint64 from)
        : m_textLength(textLength), m_length(term.size()), m_matcher(term, Qt::CaseInsensitive),
          m_next(from)
    {
    }

    // Takes the piece that follows everything read so far; true once found.
    bool take(QStringView piece, qint64 base)
    {
        if (!m_carry.isEmpty()) {
            // The starts left in the carry end within the next m_length characters.
            QString joint = m_carry;
            joint.append(piece.left(m_length));
            if (look(joint, m_carryBase, QChar(), false))
                return true;
        }
        const QChar before = m_carry.isEmpty() ? QChar() : m_carry.back();
        if (look(piece, base, before, false))
            return true;
        // Keep from one character before `next` (which now stands within the last
        // m_length characters read): it tells whether a word starts there.
        const qint64 keepFrom = std::max<qint64>(m_next - 1, 0);
        if (keepFrom >= base) {
            m_carry = piece.mid(keepFrom - base).toString();
        } else {
            m_carry = m_carry.mid(keepFrom - m_carryBase);
            m_carry.append(piece);
        }
        m_carryBase = keepFrom;
        return false;
    }

    // The end of the text: the starts left in the carry end at it or before.
    bool finish() { return look(m_carry, m_carryBase, QChar(), true); }

    qint64 found() const { return m_found; }

private:
    // Looks at the starts from `next` on whose following character view holds
    // (or that end the text); before is the character just before view, if known.
    bool look(QStringView view, qint64 base, QChar before, bool textEnds)
    {
        const qint64 lastStart = base + view.size() - m_length - (textEnds ? 0 : 1);
        qint64 from = std::max(m_next, base);
        while (from <= lastStart) {
            const qsizetype at = m_matcher.indexIn(view, from - base);
            if (at < 0 || base + at > lastStart)
                break;
            const qint64 offset = base + at;
            const bool startsWord =
                offset == 0 || isDelimiter(at > 0 ? view[at - 1] : before);
            const bool endsWord = offset + m_length == m_textLength || isDelimiter(view[at + m_length]);
            if (startsWord && endsWord) {
                m_found = offset;
                return true;
            }
            from = offset + 1;
        }
        m_next = std::max(m_next, lastStart + 1);
        return false;
    }

    const qint64 m_textLength;
    const qint64 m_length;
    const QStringMatcher m_matcher;
    qint64 m_next;
    QString m_carry;          // the text of [m_carryBase, m_carryBase + m_carry.size())
    qint64 m_carryBase = 0;
    qint64 m_found = -1;
};

} // namespace

qint64 MatchWord(qint64 textLength, const PieceSource& pieces, QStringView term, qint64 start)
{
    const qsizetype length = term.size();
    if (length == 0 || length > textLength)
        return 0;
    const qint64 from = start < 1 ? 0 : start - 1;
    if (from > textLength - length)
        return 0;
    // Read from one character early: it tells whether a word starts at from.
    const qint64 readFrom = std::max<qint64>(0, from - 1);
    PiecewiseSearch search(textLength, term, from);
    qint64 base = readFrom;
    bool found = false;
    pieces(readFrom, textLength, [&](QStringView piece) {
        found = search.take(piece, base);
        base += piece.size();
        return !found;
    });
    if (!found)
        found = search.finish();
    return found ? search.found() + 1 : 0;
}

std::vector<std::pair<qint64, qint64>> wholeWordsMeeting(qint64 textLength, const PieceSource& pieces,
                                                         QStringView term, qint64 from, qint64 to)
{
    std::vector<std::pair<qint64, qint64>> found;
    const qint64 length = term.size();
    if (length == 0 || from >= to)
        return found;
    // An occurrence that meets [from, to) lies inside it widened by the term's
    // length less one; one unit more each side holds the characters around it.
    const qint64 first = std::max<qint64>(0, from - length);
    const qint64 last = std::min(textLength, to + length);
    QString stretch;
    pieces(first, last, [&stretch](QStringView piece) {
        stretch.append(piece);
        return true;
    });
    // The stretch's own ends stand for the text's only where they are its ends;
    // an occurrence touching another end does not meet [from, to) anyway.
    for (qint64 at = MatchWord(stretch, term, 1); at > 0; at = MatchWord(stretch, term, at + 1)) {
        const qint64 start = first + at - 1;
        if (start >= to)
            break;
        if (start + length > from)
            found.emplace_back(start, start + length);
    }
    return found;
}

} // namespace FSMatchWord
