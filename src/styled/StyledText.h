// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/VariantPayload.h"
#include "styled/StyleRun.h"

#include <QString>
#include <vector>

// A text with an ordered list of style runs: the styled text of a field, of a
// selection or of a range, kept by value (in undo records among others). The
// runs' texts joined are the whole text, so the runs tile it with no gap.
// Runs may be empty and neighbouring runs may share a style; nothing merges them.
// States: no runs (empty text), or one or more runs. An undo record carries one
// in a Variant (as a shared payload), which is why it is a VariantPayload.
class StyledText : public VariantPayload {
public:
    // Where a run stands in the whole text: StartPos is the 0-based offset of its
    // first character, EndPos the offset just after its last.
    struct Range {
        int StartPos = 0;
        int EndPos = 0;
        int Length() const { return EndPos - StartPos; }
    };

    int StyleRunCount() const { return int(m_runs.size()); }
    // A copy of run index (0-based) with its text. Throws RuntimeException when out of range.
    ::StyleRun StyleRun(int index) const;
    Range StyleRunRange(int index) const;
    // The attributes of run index without copying its text (the result's Text is empty).
    const ::StyleRun& StyleRunStyle(int index) const;

    void AppendStyleRun(const ::StyleRun& run);
    // Inserts run before run index (index == StyleRunCount() appends).
    void InsertStyleRun(const ::StyleRun& run, int index);
    // Removes run index together with its text. Throws when out of range.
    void RemoveStyleRun(int index);

    const QString& Text() const { return m_text; }
    // Replaces the whole text; it becomes one run in the style of the first run
    // (a default StyleRun's style when there is none).
    void setText(const QString& text);

    // VariantPayload: the plain text and its length.
    QString toString() const override { return m_text; }
    qint64 length() const override { return m_text.size(); }

    bool operator==(const StyledText& other) const;
    bool operator!=(const StyledText& other) const { return !(*this == other); }

private:
    struct Piece {
        ::StyleRun style; // attributes only; its Text stays empty
        int start = 0;
        int length = 0;
    };
    void checkIndex(int index, int limit) const;
    void shiftFrom(int index, int delta);

    QString m_text;
    std::vector<Piece> m_runs;
};
