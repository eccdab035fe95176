// SPDX-License-Identifier: GPL-3.0-or-later
#include "styled/StyleRun.h"

bool StyleRun::sameStyle(const StyleRun& other) const
{
    return Font == other.Font && Size == other.Size && Bold == other.Bold
        && Italic == other.Italic && Underline == other.Underline
        && TextColor == other.TextColor;
}

bool StyleRun::operator==(const StyleRun& other) const
{
    return Text == other.Text && sameStyle(other);
}
