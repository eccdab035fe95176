// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/RegexReplace.h"

#include <QList>
#include <QRegularExpression>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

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

// The replacement pattern cut into pieces. A group is named as \1 or $1: one or
// two digits naming an existing group (the longer when both do), or as ${1}, any
// number of digits in braces. \\ and $$ stand for one backslash and one dollar
// sign. Anything else is literal, a reference to a group the pattern lacks and a
// lone $ included, so text written for tools that know only one of the two
// spellings keeps its meaning.
QList<Piece> replacementPieces(const QString& replacement, int groups)
{
    QList<Piece> pieces;
    const QStringView after(replacement);
    qsizetype literalStart = 0;
    // Ends the literal before at, then adds piece; the pattern goes on at next.
    auto cut = [&](qsizetype at, const Piece& piece, qsizetype next) {
        if (at > literalStart)
            pieces.append({after.mid(literalStart, at - literalStart), 0});
        pieces.append(piece);
        literalStart = next;
    };
    for (qsizetype i = 0; i + 1 < after.size(); ++i) {
        const QChar mark = after[i];
        if (mark != u'\\' && mark != u'$')
            continue;
        if (after[i + 1] == mark) {
            cut(i, {after.mid(i, 1), 0}, i + 2);
            ++i;
            continue;
        }
        if (mark == u'$' && after[i + 1] == u'{') {
            const qsizetype close = after.indexOf(u'}', i + 2);
            if (close < 0)
                continue;
            int number = 0;
            qsizetype digit = i + 2;
            for (; digit < close && number <= groups; ++digit) {
                const int value = after[digit].digitValue();
                if (value < 0)
                    break;
                number = number * 10 + value;
            }
            if (digit == close && close > i + 2 && number > 0 && number <= groups) {
                cut(i, {QStringView(), number}, close + 1);
                i = close;
            }
            continue;
        }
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
        cut(i, {QStringView(), number}, i + length);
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

// The characters every match of pattern starts with, as far as the pattern
// spells them out one by one: letters, digits and spaces standing for themselves,
// or alone in brackets ("l[o]rem" starts with "lorem"), none repeated. Empty when
// the pattern starts otherwise.
QString literalPrefix(QStringView pattern)
{
    QString prefix;
    qsizetype at = 0;
    while (at < pattern.size()) {
        QChar c = pattern[at];
        qsizetype next = at + 1;
        if (c == u'[') {
            if (at + 2 >= pattern.size() || pattern[at + 2] != u']')
                break;
            c = pattern[at + 1];
            next = at + 3;
        }
        if (!PlainWord::fits(QStringView(&c, 1)))
            break;
        if (next < pattern.size()) {
            const QChar after = pattern[next];
            if (after == u'*' || after == u'+' || after == u'?' || after == u'{')
                break;
        }
        prefix.append(c);
        at = next;
    }
    return prefix;
}

// The expression run on PCRE2 directly, compiled, matched and stepped on exactly
// as QRegularExpression does it (the engine it wraps), so the matches are the
// same; but one match block, context and JIT stack serve every match, where
// QRegularExpression allocates them and a match object for each, which costs
// more than the engine's own search when matches are a line apart.
class Matcher {
public:
    explicit Matcher(const QString& pattern)
    {
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                               PCRE2_UTF | PCRE2_CASELESS, &error, &errorOffset, nullptr);
        if (!m_code)
            return;
        pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_SOFT | PCRE2_JIT_PARTIAL_HARD);
        uint32_t newline = 0;
        if (pcre2_pattern_info(m_code, PCRE2_INFO_NEWLINE, &newline) != 0)
            pcre2_config(PCRE2_CONFIG_NEWLINE, &newline);
        m_crLfNewlines = newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY
                         || newline == PCRE2_NEWLINE_ANYCRLF;
        pcre2_pattern_info(m_code, PCRE2_INFO_MAXLOOKBEHIND, &m_maxLookBehind);
        m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
        // A pattern that starts with letters or digits of its own (not repeated,
        // no alternative, no verb that steers the search) can only match where
        // they stand, or partly match at the end where the start of them does.
        // The engine's partial matching, which every window but the last needs,
        // drops the engine's own skipping ahead to such places; here they are
        // found as a plain word is, and each is tried on its own with the
        // pattern compiled anchored.
        const QString prefix = literalPrefix(pattern);
        if (!prefix.isEmpty() && !pattern.contains(u'|') && !pattern.contains(QLatin1String("(*"))
            && !pattern.contains(QLatin1String("\\K")) && !pattern.contains(QLatin1String("\\G"))) {
            m_anchored = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                                       PCRE2_SIZE(pattern.size()), PCRE2_UTF | PCRE2_CASELESS | PCRE2_ANCHORED,
                                       &error, &errorOffset, nullptr);
            if (m_anchored) {
                m_anchoredJit = pcre2_jit_compile(m_anchored, PCRE2_JIT_PARTIAL_HARD) == 0;
                m_first.emplace(prefix);
            }
        }
        m_context = pcre2_match_context_create(nullptr);
        // The JIT stack QRegularExpression falls back to when the default one runs out.
        m_stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        if (m_context && m_stack)
            pcre2_jit_stack_assign(m_context, nullptr, m_stack);
    }
    ~Matcher()
    {
        pcre2_jit_stack_free(m_stack);
        pcre2_match_context_free(m_context);
        pcre2_match_data_free(m_data);
        pcre2_code_free(m_anchored);
        pcre2_code_free(m_code);
    }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    bool ready() const { return m_code && m_data && m_context; }

    // Starts a global search of subject from offset, as globalMatch does.
    void start(QStringView subject, qsizetype offset, bool partial)
    {
        m_subject = subject;
        m_offset = offset;
        m_partial = partial;
        m_previousEmpty = false;
        m_checked = false;
        m_done = false;
    }

    enum Result { Match, Partial, End, Error };
    // The next match: Match (start()/end()/group()), Partial (start() with what it
    // looks behind at), End, or Error where the engine stopped on one of its limits.
    Result next()
    {
        if (m_done)
            return End;
        const auto units = reinterpret_cast<PCRE2_SPTR>(m_subject.utf16());
        const PCRE2_SIZE length = PCRE2_SIZE(m_subject.size());
        const uint32_t options =
            (m_partial ? PCRE2_PARTIAL_HARD : 0) | (m_checked ? PCRE2_NO_UTF_CHECK : 0);
        const bool checked = std::exchange(m_checked, true);   // the first match checks the subject
        PCRE2_SIZE offset = PCRE2_SIZE(m_offset);
        int result;
        if (m_first && m_partial && checked) {
            // Such a pattern never matches empty, so no step after an empty match.
            // Past the last whole occurrence, the starts too near the end for one
            // are tried each (a partial match may begin there).
            const qsizetype tail = std::max<qsizetype>(0, m_subject.size() - m_first->size() + 1);
            for (;;) {
                qsizetype at = m_first->indexIn(m_subject, qsizetype(offset));
                if (at < 0)
                    at = std::max(tail, qsizetype(offset));
                if (at >= m_subject.size()) {
                    m_done = true;
                    return End;
                }
                // Straight into the compiled code where there is one: the
                // subject is checked, and the engine's own checks cost as much as
                // a try here.
                result = m_anchoredJit
                             ? pcre2_jit_match(m_anchored, units, length, PCRE2_SIZE(at), options, m_data, m_context)
                             : pcre2_match(m_anchored, units, length, PCRE2_SIZE(at), options, m_data, m_context);
                if (result != PCRE2_ERROR_NOMATCH)
                    break;
                offset = PCRE2_SIZE(at) + 1;
            }
        } else if (!m_previousEmpty) {
            result = pcre2_match(m_code, units, length, offset, options, m_data, m_context);
        } else {
            // After an empty match: a non-empty one at the same place, else one
            // character on (a "\r\n" counting as one where the pattern's line
            // breaks include it).
            if (offset >= length) {
                m_done = true;
                return End;
            }
            result = pcre2_match(m_code, units, length, offset,
                                 options | PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED, m_data, m_context);
            if (result == PCRE2_ERROR_NOMATCH) {
                ++offset;
                if (m_crLfNewlines && offset < length && units[offset - 1] == u'\r' && units[offset] == u'\n')
                    ++offset;
                else if (offset < length && QChar::isLowSurrogate(units[offset]))
                    ++offset;
                result = pcre2_match(m_code, units, length, offset, options, m_data, m_context);
            }
        }
        const PCRE2_SIZE* found = pcre2_get_ovector_pointer(m_data);
        if (result > 0) {
            m_groups = result;
            m_start = qsizetype(found[0]);
            m_end = qsizetype(found[1]);
            m_offset = m_end;
            m_previousEmpty = m_start == m_end;
            return Match;
        }
        m_done = true;
        if (result == PCRE2_ERROR_PARTIAL) {
            m_start = qsizetype(found[0]) - qsizetype(m_maxLookBehind);
            m_end = qsizetype(found[1]);
            return Partial;
        }
        return result == PCRE2_ERROR_NOMATCH ? End : Error;
    }

    qsizetype start() const { return m_start; }
    qsizetype end() const { return m_end; }
    // The text of a group of the last match; empty for one that took no part.
    QStringView group(int number) const
    {
        if (number >= m_groups)
            return {};
        const PCRE2_SIZE* found = pcre2_get_ovector_pointer(m_data);
        if (found[2 * number] == PCRE2_UNSET)
            return {};
        return m_subject.mid(qsizetype(found[2 * number]), qsizetype(found[2 * number + 1] - found[2 * number]));
    }

private:
    pcre2_code* m_code = nullptr;
    pcre2_code* m_anchored = nullptr;   // the same, for the places m_first finds
    bool m_anchoredJit = false;
    std::optional<PlainWord> m_first;   // the characters every match starts with
    pcre2_match_data* m_data = nullptr;
    pcre2_match_context* m_context = nullptr;
    pcre2_jit_stack* m_stack = nullptr;
    bool m_crLfNewlines = false;
    uint32_t m_maxLookBehind = 0;
    QStringView m_subject;
    qsizetype m_offset = 0;
    bool m_partial = false;
    bool m_previousEmpty = false;
    bool m_checked = false;
    bool m_done = false;
    int m_groups = 0;
    qsizetype m_start = 0;
    qsizetype m_end = 0;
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
//
// With a rebuilder, text goes to it as it comes and the text as it was goes by
// its place alone; only where line breaks are to be made stored is everything
// gathered as text first, as the made pieces may run across both.
class Output {
public:
    Output(qint64 pieceSize, bool makeBreaksStored, const RegexReplace::PieceSink& sink,
           const RegexReplace::Rebuilder* rebuild = nullptr)
        : m_pieceSize(pieceSize), m_makeBreaksStored(makeBreaksStored), m_sink(sink),
          m_rebuild(rebuild)
    {
    }

    // Whether the text as it was goes by place alone (keep needs no text).
    bool keepsByPlace() const { return m_rebuild && !m_makeBreaksStored; }

    // The stretch [from, to) of the text as it was, whose text is text (or
    // nothing where keepsByPlace).
    void keep(QStringView text, qint64 from, qint64 to)
    {
        if (keepsByPlace()) {
            if (to > from)
                m_rebuild->keep(from, to);
        } else {
            append(text);
        }
    }

    void append(QStringView text)
    {
        if (text.isEmpty())
            return;
        if (keepsByPlace()) {
            m_rebuild->put(text);
            return;
        }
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
        if (m_current.isEmpty())
            return;
        if (m_rebuild) {
            m_rebuild->put(m_current);
            m_current.resize(0);
        } else if (m_sink) {
            m_sink(m_current);
            m_current.resize(0);   // its room serves the next piece
        } else {
            m_pieces.append(std::exchange(m_current, QString()));
        }
    }

    const qint64 m_pieceSize;
    const bool m_makeBreaksStored;
    bool m_afterCarriageReturn = false;
    const RegexReplace::PieceSink& m_sink;
    const RegexReplace::Rebuilder* m_rebuild;
    QString m_current;
    QList<QString> m_pieces;
};

} // namespace

RegexReplace::Outcome RegexReplace::replaceAll(qint64 length, const TextReader& read,
                                                 const QString& pattern,
                                                 const QString& replacement,
                                                 const std::atomic<bool>* cancel, qint64 window,
                                                 const PieceSink& sink)
{
    return replaceAll(length, read, pattern, replacement, cancel, window, sink, nullptr);
}

RegexReplace::Outcome RegexReplace::replaceAll(qint64 length, const TextReader& read,
                                                 const QString& pattern,
                                                 const QString& replacement,
                                                 const std::atomic<bool>* cancel, qint64 window,
                                                 const Rebuilder& rebuild)
{
    return replaceAll(length, read, pattern, replacement, cancel, window, {}, &rebuild);
}

RegexReplace::Outcome RegexReplace::replaceAll(qint64 length, const TextReader& read,
                                                 const QString& pattern,
                                                 const QString& replacement,
                                                 const std::atomic<bool>* cancel, qint64 window,
                                                 const PieceSink& sink, const Rebuilder* rebuild)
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
    std::optional<Matcher> matcher;
    if (PlainWord::fits(pattern)) {
        literal.emplace(pattern);
    } else {
        matcher.emplace(pattern);
        if (!matcher->ready()) {
            outcome.problem = QStringLiteral("There is not enough memory for the search.");
            return outcome;
        }
    }
    Output output(sink || rebuild ? std::min(window, SinkPiece) : window,
                  needsBreaksMadeStored(replacement), sink, rebuild);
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
        subject.resize(0);   // its room serves the next window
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
        const auto take = [&](qint64 start, qint64 matchEnd, const Matcher* match) {
            if (outcome.matches++ > 0) {
                output.keep(view.mid(copied - viewStart, start - copied), copied, start);
            } else if (output.keepsByPlace()) {
                output.keep({}, 0, start);
            } else {
                // Until the first match nothing is kept: a text without any is
                // never copied. What went before it is read again.
                QString before;
                for (qint64 from = 0; from < viewStart; from += window) {
                    if (!read(from, std::min(viewStart, from + window), before))
                        return false;
                    output.append(before);
                }
                output.append(view.left(start - viewStart));
            }
            for (const Piece& piece : pieces)
                output.append(piece.group ? match->group(piece.group) : piece.literal);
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
            matcher->start(view, searchFrom - viewStart, !last);
            for (;;) {
                if (cancel && *cancel)
                    return cancelled();
                const Matcher::Result result = matcher->next();
                if (result == Matcher::End)
                    break;
                if (result == Matcher::Error) {
                    // The engine stopped on its match limit or its stack limit.
                    outcome = Outcome();
                    outcome.problem = QStringLiteral(
                        "The search was stopped: the pattern needs more work on this text than "
                        "the search engine allows. The text is unchanged.");
                    return outcome;
                }
                const qint64 start = viewStart + matcher->start();
                const qint64 matchEnd = viewStart + matcher->end();
                if (result == Matcher::Partial || (!last && matchEnd == end)) {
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
                if (!take(start, matchEnd, &*matcher))
                    return cancelled();
            }
        }
        if (resume < 0 && last) {
            if (outcome.matches > 0)
                output.keep(view.mid(copied - viewStart), copied, viewStart + view.size());
            break;
        }
        if (resume < 0)
            resume = end;   // nothing more starts in this window, even with more text
        if (outcome.matches > 0)
            output.keep(view.mid(copied - viewStart, resume - copied), copied, resume);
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
