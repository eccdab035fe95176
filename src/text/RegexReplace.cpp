#include "text/RegexReplace.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {


// One piece of a replacement pattern: literal text, or the text of a group.
struct Piece {
    QStringView literal;
    int group = 0; // 0: literal
};

// The replacement pattern cut into pieces, reading group references the way
// QString::replace(QRegularExpression, QString) does: a backslash and one or two
// digits naming an existing group (the longer when both do); anything else is literal.
QList<Piece> replacementPieces(const QString& replacement, int groups)
{
    QList<Piece> pieces;
    const QStringView after(replacement);
    qsizetype literalStart = 0;
    for (qsizetype i = 0; i + 1 < after.size(); ++i) {
        if (after[i] != u'\\')
            continue;
        int number = after[i + 1].digitValue();
        if (number <= 0 || number > groups)
            continue;
        qsizetype length = 2;
        if (i + 2 < after.size()) {
            const int second = after[i + 2].digitValue();
            if (second >= 0 && number * 10 + second <= groups) {
                number = number * 10 + second;
                length = 3;
            }
        }
        if (i > literalStart)
            pieces.append({after.mid(literalStart, i - literalStart), 0});
        pieces.append({QStringView(), number});
        literalStart = i + length;
        i += length - 1;
    }
    if (literalStart < after.size())
        pieces.append({after.mid(literalStart), 0});
    return pieces;
}

// A plain word: ASCII letters, digits and spaces, none of which the engine
// reads as anything but itself, found without the engine's per-match cost
// (the most common search). Letter case is ignored the way the engine ignores
// it: an ASCII letter matches its two cases, k also the Kelvin sign and s also
// the long s, and nothing else. Eight starts at a time are tested on their
// first and last characters (with the case bit set, which keeps every form of
// a letter, digit or space); the few left are compared in full.
class PlainWord {
public:
    static bool fits(QStringView pattern)
    {
        for (QChar c : pattern)
            if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u' ')))
                return false;
        return !pattern.isEmpty();
    }

    explicit PlainWord(QStringView pattern)
    {
        for (QChar c : pattern)
            m_folded.append(fold(c.unicode()));
    }

    qsizetype size() const { return m_folded.size(); }

    // The first occurrence at or after from, or -1.
    qsizetype indexIn(QStringView text, qsizetype from) const
    {
        const qsizetype length = m_folded.size();
        const qsizetype lastStart = text.size() - length;
        qsizetype at = std::max<qsizetype>(from, 0);
#if defined(__SSE2__)
        const char16_t* units = text.utf16();
        const char first = m_folded[0];
        const char final = m_folded[length - 1];
        const __m128i caseBit = _mm_set1_epi16(0x20);
        const __m128i firstFolded = _mm_set1_epi16(short(first));
        const __m128i firstOther = _mm_set1_epi16(short(otherForm(first)));
        const __m128i finalFolded = _mm_set1_epi16(short(final));
        const __m128i finalOther = _mm_set1_epi16(short(otherForm(final)));
        for (; at + 8 <= lastStart + 1; at += 8) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
            const __m128i tails =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at + length - 1));
            const __m128i headsFit =
                _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(heads, caseBit), firstFolded),
                             _mm_cmpeq_epi16(heads, firstOther));
            const __m128i tailsFit =
                _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(tails, caseBit), finalFolded),
                             _mm_cmpeq_epi16(tails, finalOther));
            uint candidates = uint(_mm_movemask_epi8(_mm_and_si128(headsFit, tailsFit)));
            while (candidates) {
                const uint bit = qCountTrailingZeroBits(candidates);   // two bits a unit
                if (matchesAt(text, at + bit / 2))
                    return at + bit / 2;
                candidates &= ~(3u << bit);
            }
        }
#endif
        for (; at <= lastStart; ++at)
            if (matchesAt(text, at))
                return at;
        return -1;
    }

private:
    // The character as the pattern's letters compare with it; 0, which no
    // pattern holds, for every other.
    static char fold(char16_t c)
    {
        if (c < 128)
            return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        if (c == 0x212A)
            return 'k';
        if (c == 0x017F)
            return 's';
        return 0;
    }

    // The form beyond ASCII a folded character also stands as, or itself.
    static char16_t otherForm(char c) { return c == 'k' ? 0x212A : c == 's' ? 0x017F : char16_t(c); }

    bool matchesAt(QStringView text, qsizetype at) const
    {
        for (qsizetype j = 0; j < m_folded.size(); ++j)
            if (fold(text[at + j].unicode()) != m_folded[j])
                return false;
        return true;
    }

    QByteArray m_folded;
};

// Whether text holds a line break the text area stores as "\n" (the text it
// holds has no other kind).
bool needsBreaksMadeStored(QStringView text)
{
    for (QChar c : text)
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1))
            return true;
    return false;
}

// The new text, gathered into pieces of about a window each. When the
// replacement brings in line breaks of other kinds, each piece has them made
// "\n" as the text area stores them, a "\r\n" pair as one even where a piece
// ends between its halves.
class Output {
public:
    Output(qint64 pieceSize, bool makeBreaksStored)
        : m_pieceSize(pieceSize), m_makeBreaksStored(makeBreaksStored)
    {
    }

    void append(QStringView text)
    {
        if (text.isEmpty())
            return;
        if (m_current.isEmpty())
            m_current.reserve(qsizetype(m_pieceSize + m_pieceSize / 8));
        m_current.append(text);
        if (m_current.size() >= m_pieceSize)
            flush();
    }

    QList<QString> finish()
    {
        flush();
        return std::move(m_pieces);
    }

private:
    void flush()
    {
        if (m_makeBreaksStored) {
            if (m_afterCarriageReturn && m_current.startsWith(u'\n'))
                m_current.remove(0, 1);
            m_afterCarriageReturn = m_current.endsWith(u'\r');
            m_current.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            for (QChar& c : m_current)
                if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0)
                    || c == QChar(0xFDD1))
                    c = u'\n';
        }
        if (!m_current.isEmpty())
            m_pieces.append(std::exchange(m_current, QString()));
    }

    const qint64 m_pieceSize;
    const bool m_makeBreaksStored;
    bool m_afterCarriageReturn = false;
    QString m_current;
    QList<QString> m_pieces;
};

} // namespace

RegexReplace::Outcome RegexReplace::replaceAll(qint64 length, const TextReader& read,
                                                 const QString& pattern,
                                                 const QString& replacement,
                                                 const std::atomic<bool>* cancel, qint64 window)
{
    Outcome outcome;
    if (pattern.isEmpty()) {
        outcome.problem = QStringLiteral("The search pattern is empty.");
        return outcome;
    }
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        outcome.problem = QStringLiteral("The search pattern is not valid: %1 at position %2.")
                              .arg(expression.errorString())
                              .arg(expression.patternErrorOffset());
        return outcome;
    }
    const auto cancelled = [] {
        Outcome none;
        none.cancelled = true;
        return none;
    };

    // \G matches where each try starts, and a window's start is not where the
    // search over the whole text would have tried: such a pattern gets one window.
    if (pattern.contains(QLatin1String("\\G")))
        window = length;
    window = std::max<qint64>(window, 2);

    // Built match by match rather than with QString::replace: when the engine gives
    // up on its work limits part of the way through, QString::replace keeps the
    // replacements made so far and drops the rest without a word. Here the text
    // must come out either fully replaced or untouched.
    //
    // The text is read a window at a time, with context before the search's
    // start so that lookbehind, \b and a multi-line ^ see what precedes it (and a
    // plain ^ does not take the window's start for the text's). Every window but
    // the last is searched for partial matches too: a match the end of the
    // window cut short, or one whose end, an assertion at its end ($, \z, \b) or
    // a lookahead needed to see past it, comes back as partial, and the search
    // goes on in a window that starts there. A match that reaches the window's
    // end is taken the same way, so that what follows it is seen too.
    const QList<Piece> pieces = replacementPieces(replacement, expression.captureCount());
    // A plain word is found without the engine, to the same matches.
    std::optional<PlainWord> literal;
    if (PlainWord::fits(pattern))
        literal.emplace(pattern);
    Output output(window, needsBreaksMadeStored(replacement));
    qint64 copied = 0;      // the text before it is in the output, as it was or replaced
    qint64 searchFrom = 0;  // where the next window's search starts
    qint64 span = window;   // how far past searchFrom the next window reaches
    qint64 lastStart = -1;  // the last match taken
    qint64 lastEnd = -1;
    QString subject;
    for (;;) {
        if (cancel && *cancel)
            return cancelled();
        const qint64 contextStart = std::max<qint64>(0, searchFrom - Context);
        qint64 end = std::min(length, searchFrom + span);
        subject.clear();
        if (!read(contextStart, end, subject))
            return cancelled();
        const bool last = end == length;
        if (!last) {
            // Cut after a line break in the window's second half, else between
            // characters, never between the halves of one.
            const qsizetype half = qsizetype(searchFrom + span / 2 - contextStart);
            const qsizetype lineEnd = QStringView(subject).mid(half).lastIndexOf(u'\n');
            if (lineEnd >= 0)
                subject.truncate(half + lineEnd + 1);
            else if (subject.back().isHighSurrogate())
                subject.chop(1);
            end = contextStart + subject.size();
        }
        QStringView view(subject);
        qint64 viewStart = contextStart;
        if (viewStart > 0 && !view.isEmpty() && view.front().isLowSurrogate()) {
            view = view.mid(1);
            ++viewStart;
        }

        // Takes the match [start, matchEnd): the text before it as it was, then
        // the replacement; false when the text can no longer be read.
        const auto take = [&](qint64 start, qint64 matchEnd, const QRegularExpressionMatch* match) {
            if (outcome.matches++ == 0) {
                // Until the first match nothing is kept: a text without any is
                // never copied. What went before it is read again.
                QString before;
                for (qint64 from = 0; from < viewStart; from += window) {
                    if (!read(from, std::min(viewStart, from + window), before))
                        return false;
                    output.append(before);
                }
                output.append(view.left(start - viewStart));
            } else {
                output.append(view.mid(copied - viewStart, start - copied));
            }
            for (const Piece& piece : pieces)
                output.append(piece.group ? match->capturedView(piece.group) : piece.literal);
            copied = matchEnd;
            lastStart = start;
            lastEnd = matchEnd;
            return true;
        };

        qint64 resume = -1;   // where an unfinished match makes the next window start
        if (literal) {
            qsizetype at = searchFrom - viewStart;
            while ((at = literal->indexIn(view, at)) >= 0) {
                if (cancel && *cancel)
                    return cancelled();
                if (!take(viewStart + at, viewStart + at + pattern.size(), nullptr))
                    return cancelled();
                at += pattern.size();
            }
            // An occurrence may begin in the window's last characters.
            if (!last)
                resume = std::max(copied, end - pattern.size() + 1);
        } else {
            // After an empty match at searchFrom the search over the whole text
            // goes on at searchFrom without an empty match there; a new search
            // from searchFrom finds that empty match first, and drops it.
            bool dropRepeat = lastStart == searchFrom && lastEnd == searchFrom;
            bool emptyMatchAtEnd = false;
            QRegularExpressionMatchIterator matches = expression.globalMatch(
                view, searchFrom - viewStart,
                last ? QRegularExpression::NormalMatch : QRegularExpression::PartialPreferFirstMatch);
            while (matches.hasNext()) {
                if (cancel && *cancel)
                    return cancelled();
                const QRegularExpressionMatch match = matches.next();
                const qint64 start = viewStart + match.capturedStart();
                const qint64 matchEnd = viewStart + match.capturedEnd();
                if (match.hasPartialMatch() || (!last && matchEnd == end)) {
                    // A partial match may begin before its start with what it
                    // looked behind at; what lies before the last match's end is
                    // settled. It may also name the second half of a character.
                    resume = std::max(start, copied);
                    if (resume > copied && resume < end && view[resume - viewStart].isLowSurrogate())
                        --resume;
                    break;
                }
                if (std::exchange(dropRepeat, false) && start == searchFrom && matchEnd == searchFrom)
                    continue;
                if (!take(start, matchEnd, &match))
                    return cancelled();
                emptyMatchAtEnd = last && start == matchEnd && matchEnd == length;
            }
            // The iterator ends either at the true end of the search (valid) or
            // where the engine stopped on an error: its match limit or its stack
            // limit. After an empty match at the very end the iterator also
            // reports invalid, having tried to go one past the end; that is a
            // true end too.
            if (resume < 0 && !matches.isValid() && !emptyMatchAtEnd) {
                outcome = Outcome();
                outcome.problem = QStringLiteral(
                    "The search was stopped: the pattern needs more work on this text than "
                    "the search engine allows. The text is unchanged.");
                return outcome;
            }
        }
        if (resume < 0 && last) {
            if (outcome.matches > 0)
                output.append(view.mid(copied - viewStart));
            break;
        }
        if (resume < 0)
            resume = end;   // nothing more starts in this window, even with more text
        if (outcome.matches > 0)
            output.append(view.mid(copied - viewStart, resume - copied));
        copied = resume;
        // A window in which the search got no further reaches twice as far.
        span = resume == searchFrom ? span * 2 : window;
        searchFrom = resume;
    }
    if (outcome.matches > 0)
        outcome.pieces = output.finish();
    return outcome;
}

RegexReplace::Outcome RegexReplace::replaceAll(const QString& text, const QString& pattern,
                                                 const QString& replacement,
                                                 const std::atomic<bool>* cancel)
{
    Outcome outcome = replaceAll(
        text.size(),
        [&text](qint64 from, qint64 to, QString& into) {
            into = text.mid(from, to - from);
            return true;
        },
        pattern, replacement, cancel);
    if (outcome.problem.isEmpty() && !outcome.cancelled && outcome.matches == 0)
        outcome.pieces = {text};
    return outcome;
}
