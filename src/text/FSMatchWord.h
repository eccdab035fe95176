// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

// Whole-word search, without state. A word is bounded on each side by one of 25
// delimiter characters or by an end of the text; letter case is ignored.
// Positions are 1-based UTF-16 offsets (the text area's offset + 1); 0 means none.
namespace FSMatchWord {

// The delimiters: . , : ; / \ < > ( ) - + = ' " ? ! [ ] { } space tab CR LF.
bool isDelimiter(QChar c);

// The first occurrence of term at or after start (below 1: from the first
// character) that stands as a whole word, or 0. An empty term finds nothing.
qint64 MatchWord(QStringView text, QStringView term, qint64 start);

// Hands the text of [from, to) to reader piece by piece, in order, as the text
// area's forEachChunk does; reader answers false to stop.
using PieceReader = std::function<bool(QStringView piece)>;
using PieceSource = std::function<bool(qint64 from, qint64 to, const PieceReader& reader)>;

// The same search over a text of textLength read through pieces, never held
// whole: an occurrence, or the delimiter that bounds it, may straddle pieces.
qint64 MatchWord(qint64 textLength, const PieceSource& pieces, QStringView term, qint64 start);

// Every whole-word occurrence of term that meets [from, to) (0-based), as
// [start, end) offsets in order, reading only that stretch and as much around it
// as decides a word there: what marks the occurrences on screen costs what the
// screen shows, however long the text.
std::vector<std::pair<qint64, qint64>> wholeWordsMeeting(qint64 textLength, const PieceSource& pieces,
                                                         QStringView term, qint64 from, qint64 to);

} // namespace FSMatchWord
