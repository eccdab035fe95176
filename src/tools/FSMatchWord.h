#pragma once
#include <QStringView>
#include <QtGlobal>

// Whole-word search, without state. A word is bounded on each side by one of 25
// delimiter characters or by an end of the text; letter case is ignored.
// Positions are 1-based UTF-16 offsets (the text area's offset + 1); 0 means none.
namespace FSMatchWord {

// The delimiters: . , : ; / \ < > ( ) - + = ' " ? ! [ ] { } space tab CR LF.
bool isDelimiter(QChar c);

// The first occurrence of term at or after start (below 1: from the first
// character) that stands as a whole word, or 0. An empty term finds nothing.
qint64 MatchWord(QStringView text, QStringView term, qint64 start);

} // namespace FSMatchWord
