// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/VariantPayload.h"
#include "engine/PieceTree.h"

#include <memory>

// The whole text of a field on one side of a step that rewrote it in one go
// (Replace), kept as the piece tree it was: the tree refers to the chunks it was
// made of, so keeping it costs its pieces, never a second copy of the text.
//
// A step's text goes back into the field when the step is undone or redone, and
// the history then drops that step for its reversal: the text is handed over, not
// copied, and only its length stays behind. States: holding its text, or only its
// length (made so, or after the hand-over).
class WholeText : public VariantPayload {
public:
    // Only the length: the side of a step whose text stands in the field.
    explicit WholeText(qint64 length);
    // Takes text's content; text is left empty.
    explicit WholeText(PieceTree& text);
    ~WholeText() override;

    QString toString() const override;
    qint64 length() const override { return m_length; }

    bool holdsText() const { return m_text != nullptr; }
    // Moves the text into into (whose own text is dropped); false, changing
    // nothing, when the text was handed over before or never held.
    bool handOver(PieceTree& into) const;

private:
    qint64 m_length;
    // Given away once, by a payload that is otherwise shared and immutable.
    mutable std::unique_ptr<PieceTree> m_text;
};
