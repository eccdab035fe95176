// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "styled/StyledText.h"

#include <QString>
#include <optional>

// The style data of a text (what a field gives as TextStyleData and takes in
// SetTextAndStyle, and what the clipboard carries as "styl"): the style runs of a
// text without the text itself. The form is our own, versioned and compact:
//
//   VSTYL 1
//   <styles> <runs> <text length>
//   <bold><italic><underline> <size> <colour> <font>     one line per distinct style
//   <style>:<length> <style>:<length> ...               the runs, in order
//
// Flags are 0/1, the size is the shortest decimal that reads back exactly, the
// colour is 16 hex digits of 16-bit red, green, blue, alpha ("-" for no colour)
// and the font name is percent-encoded. decode(text, encode(st)) == st whenever
// text == st.Text(), runs, empty runs and colours included.
class StyleData {
public:
    static QString encode(const StyledText& styled);
    // The styled text of text with the runs of data; nothing when data is not in
    // this form or its runs do not cover text exactly.
    static std::optional<StyledText> decode(const QString& text, const QString& data);
};
