#include "tools/FSMatchWord.h"

#include <QStringMatcher>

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

} // namespace FSMatchWord
