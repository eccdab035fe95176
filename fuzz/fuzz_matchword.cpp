// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: FSMatchWord::MatchWord against a plain whole-word search written
// here from scratch. Any disagreement aborts. The property: the result is the
// 1-based position of the first occurrence at or after start (below 1: from the
// first character) whose neighbours are delimiters or ends of the text, letter
// case ignored, else 0; an empty term finds nothing. Once per run, isDelimiter is
// compared with the 25 delimiters for every UTF-16 unit.
//
// Input: [term length] [start, 2 bytes, signed] [start mode] then characters.
// Most bytes pick a character from a small alphabet rich in delimiters, letters in
// both cases and characters whose case folding is unusual; a byte >= 0xE0 takes the
// next two bytes as a raw UTF-16 unit (lone surrogates included). The first
// characters make the term, the rest the text.
#include "text/FSMatchWord.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

const char16_t alphabet[] = u"aAbBcCsSkK"
                            u".,:;/\\<>()-+='\"?![]{} \t\r\n"
                            u"#_*0\u00e9\u00c9\u00df\u1e9e\u017f\u212a\u0130\u0131\u2029\u00a0"
                            u"\xd801\xdc00\xdc28";
constexpr size_t alphabetSize = sizeof alphabet / sizeof alphabet[0] - 1;

// Written out on its own rather than taken from the code under test.
bool bounds(char16_t c)
{
    switch (c) {
    case '.': case ',': case ':': case ';': case '/': case '\\': case '<': case '>':
    case '(': case ')': case '-': case '+': case '=': case '\'': case '"': case '?':
    case '!': case '[': case ']': case '{': case '}': case ' ': case '\t': case '\r':
    case '\n':
        return true;
    default:
        return false;
    }
}

// Tries every offset from the start in turn: the first one where the term stands,
// letter case ignored, with a bound or an end of the text on each side.
qint64 reference(const QString& text, const QString& term, qint64 start)
{
    const qint64 n = text.size();
    const qint64 len = term.size();
    if (len == 0)
        return 0;
    for (qint64 i = start < 1 ? 0 : start - 1; i <= n - len; ++i) {
        if (QStringView(text).mid(i, len).compare(term, Qt::CaseInsensitive) != 0)
            continue;
        const bool before = i == 0 || bounds(text[i - 1].unicode());
        const bool after = i + len == n || bounds(text[i + len].unicode());
        if (before && after)
            return i + 1;
    }
    return 0;
}

QString visible(const QString& s)
{
    QString out;
    for (QChar c : s)
        out += c.unicode() >= 0x20 && c.unicode() < 0x7f ? QString(c)
                                                          : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sameBounds = [] {
        for (uint32_t c = 0; c <= 0xffff; ++c)
            if (FSMatchWord::isDelimiter(QChar(char16_t(c))) != bounds(char16_t(c))) {
                std::fprintf(stderr, "isDelimiter(U+%04X) disagrees\n", unsigned(c));
                std::abort();
            }
        return true;
    }();
    (void)sameBounds;
    if (size < 4)
        return 0;
    const size_t termLength = data[0] & 0x0f;
    const int16_t start16 = int16_t(uint16_t(data[1]) | uint16_t(data[2]) << 8);
    const uint8_t mode = data[3];

    QString chars;
    for (size_t i = 4; i < size; ++i) {
        if (data[i] >= 0xe0 && i + 2 < size) {
            chars += QChar(char16_t(data[i + 1] | data[i + 2] << 8));
            i += 2;
        } else {
            chars += QChar(alphabet[data[i] % alphabetSize]);
        }
    }
    const QString term = chars.left(qsizetype(termLength));
    const QString text = chars.mid(qsizetype(termLength));

    qint64 start = start16;
    switch (mode & 3) {
    case 1: // about the end of the text
        start += text.size();
        break;
    case 2:
        start = std::numeric_limits<qint64>::max() - uint8_t(start16);
        break;
    case 3:
        start = std::numeric_limits<qint64>::min() + uint8_t(start16);
        break;
    default:
        break;
    }

    const qint64 got = FSMatchWord::MatchWord(text, term, start);
    const qint64 want = reference(text, term, start);
    if (got != want) {
        std::fprintf(stderr, "MatchWord(\"%s\", \"%s\", %lld) = %lld, expected %lld\n",
                     qPrintable(visible(text)), qPrintable(visible(term)), (long long)start,
                     (long long)got, (long long)want);
        std::abort();
    }
    return 0;
}
