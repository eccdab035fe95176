// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "undo/ProviderRef.h"

#include <QString>

class UndoProvider;

// The record of one change: who made it (and will reverse it) and the words the
// Edit menu uses for it ("Undo Typing"). Plain data; the provider knows how to
// apply and reverse it, the undo stack only stores it and hands it back.
//
// Actions are shared (std::shared_ptr): the stack owns them from the moment they
// are recorded, and a provider may keep one it is still extending. The sender
// reads nil once the provider is destroyed.
class UndoableAction {
public:
    explicit UndoableAction(UndoProvider* provider);
    virtual ~UndoableAction();

    virtual QString ClassName() const;

    ProviderRef sender;
    QString menuText;
};
