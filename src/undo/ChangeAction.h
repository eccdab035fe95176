// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/Variant.h"
#include "undo/UndoableAction.h"

// Contents at a position were replaced: oldContents gave way to newContents at
// pos (a 0-based character offset for a text field). For the undo-aware window
// and group box, oldContents is the radio button selected before (or nil).
// Each constructor and setter stores exactly the fields it names.
class ChangeAction : public UndoableAction {
public:
    explicit ChangeAction(UndoProvider* provider);
    ChangeAction(UndoProvider* provider, const Variant& contents);
    ChangeAction(UndoProvider* provider, qint64 pos, const Variant& oldContents,
                 const Variant& newContents);
    ChangeAction(UndoProvider* provider, qint64 pos, const Variant& contents);

    QString ClassName() const override;

    // oldContents = contents, nothing else.
    void Changed(const Variant& contents);
    void Changed(qint64 pos, const Variant& oldContents, const Variant& newContents);

    Variant oldContents;
    Variant newContents;
    qint64 pos = 0;
};
