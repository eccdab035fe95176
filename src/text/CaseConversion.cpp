// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/CaseConversion.h"

namespace {

void appendCodePoint(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

} // namespace

QString CaseConversion::capitalized(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    bool inWord = false;
    qsizetype i = 0;
    auto codePointAt = [&](qsizetype at, qsizetype* length) -> char32_t {
        const QChar c = text[at];
        if (c.isHighSurrogate() && at + 1 < size && text[at + 1].isLowSurrogate()) {
            *length = 2;
            return QChar::surrogateToUcs4(c, text[at + 1]);
        }
        *length = 1;
        return c.unicode();
    };
    while (i < size) {
        qsizetype length = 1;
        char32_t c = codePointAt(i, &length);
        if (QChar::isLetter(c)) {
            c = inWord ? QChar::toLower(c) : QChar::toTitleCase(c);
            inWord = true;
        } else if (QChar::isNumber(c)) {
            inWord = true;
        } else if (QChar::isMark(c)) {
            // a combining mark stays with its letter
        } else if (isApostrophe(c) && inWord && i + length < size) {
            qsizetype nextLength = 1;
            inWord = QChar::isLetter(codePointAt(i + length, &nextLength));
        } else {
            inWord = false;
        }
        appendCodePoint(out, c);
        i += length;
    }
    return out;
}


QString CaseConversion::lowercased(const QString& text)
{
    return text.toLower();
}

QString CaseConversion::uppercased(const QString& text)
{
    return text.toUpper();
}
