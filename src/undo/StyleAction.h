// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/Variant.h"
#include "undo/UndoableAction.h"

// A snapshot of a text field's whole text (text) and its serialised style runs
// (style, a string in a Variant). Built from a provider alone it captures the
// provider only when that is a single-line field (QLineEdit, which has text but
// no style runs); for any other provider, the multi-line text area included,
// both stay empty.
class StyleAction : public UndoableAction {
public:
    explicit StyleAction(UndoProvider* provider);
    StyleAction(UndoProvider* provider, const Variant& style);

    QString ClassName() const override;

    void Styled(const Variant& style);

    Variant style;
    QString text;
};
