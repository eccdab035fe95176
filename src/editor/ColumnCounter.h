// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QtGlobal>

#include <vector>

class StyledEditField;

// The status line's column: the characters as a person sees them (grapheme
// clusters, as Statistics counts them) from the start of the caret's line to the
// caret. Only that stretch of the line is read, so a big text costs no more than
// a small one. On a very long line it keeps checkpoints (a position and the count
// up to it) every few thousand units, so that moving or typing along the line
// reads only from the nearest checkpoint before the caret; a change to the text
// forgets the checkpoints it could have made wrong.
//
// States: no line (nothing counted yet, or forgotten), or one line with its
// checkpoints (none on a short line).
class ColumnCounter {
public:
    // 1 at the start of a line; one more for each character before position.
    qint64 column(const StyledEditField& field, int position);
    // The text changed at position: checkpoints at or after it, or all of them
    // when the change is not after the start of their line, are dropped.
    void textChanged(int position);

    // How many units apart checkpoints are at least.
    static constexpr int Step = 4096;
    // For tests: the checkpoints kept.
    int checkpoints() const { return int(m_checkpoints.size()); }

private:
    qint64 count(const StyledEditField& field, int position);
    struct Checkpoint {
        int position;       // in the document; always at a character boundary
        qint64 characters;  // from the start of the line to position
    };
    int m_lineStart = -1;
    std::vector<Checkpoint> m_checkpoints;   // ascending positions, all in that line
    // The last answer, asked for again by every signal of one caret move: valid
    // while the position, the field's revision and its length are the same.
    struct Answer {
        int position = -1;
        int revision = 0;
        int length = 0;
        qint64 column = 0;
    } m_last;
};
