// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "undo/UndoStack.h"

// The stack the editor's windows use. It behaves exactly like UndoStack; its
// Record adds a label of its own to the trail of an error passing through, so
// a trail shows which kind of stack recorded.
class UndoStack_Debug : public UndoStack {
public:
    using UndoStack::UndoStack;

    void Record(std::shared_ptr<UndoableAction> action, const QString& menuText) override;
};
