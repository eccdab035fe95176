// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The case conversions of the Tools menu, each from a text to its converted copy.
namespace CaseConversion {
QString lowercased(const QString& text);
QString uppercased(const QString& text);
// Title case: the first letter of each word in title case, its other letters in
// lower case. A word is a run of letters, digits and combining marks; an
// apostrophe between two letters belongs to the word ("don't" is one word).
QString capitalized(const QString& text);
} // namespace CaseConversion
