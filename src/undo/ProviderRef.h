// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

class UndoProvider;

// A non-owning reference from an action to the provider that made it. It reads
// as nil once the provider has been destroyed, so it never dangles. Reading it
// through -> when nil raises NilObjectException, the same error as calling a
// method on a nil object.
//
// Reads like a pointer: `if (action->sender == this)`, `action->sender->Undo(a)`,
// `UndoProvider* p = action->sender;` and, for call sites that prefer it,
// `action->sender()`.
class ProviderRef {
public:
    ProviderRef() = default;
    ProviderRef(UndoProvider* provider); // NOLINT: a pointer-like value
    ProviderRef& operator=(UndoProvider* provider);

    // The provider, or nullptr when there is none or it is gone.
    UndoProvider* get() const;
    operator UndoProvider*() const { return get(); } // NOLINT
    UndoProvider* operator()() const { return get(); }
    // The provider; NilObjectException when nil.
    UndoProvider* operator->() const;
    bool isNil() const { return get() == nullptr; }

private:
    std::weak_ptr<UndoProvider*> m_token;
};
