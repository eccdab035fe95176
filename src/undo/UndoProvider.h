// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <memory>

class UndoableAction;

// Every object that performs a change, reverses it and reports it: the text
// area, the undo-aware window, the undoable radio button and group box.
//
// A provider builds an action describing each change it makes (with itself as
// sender) and passes it on through its Modified event towards the window's undo
// stack. On undo and on redo alike the stack hands the action back through
// Undo(); the provider reverses it and reports the action that would reverse
// what it just did, which the stack keeps in place of the old one.
//
// Each provider also carries a lifetime token: actions refer to their provider
// through it (ProviderRef), so an action that outlives its provider reads a nil
// sender instead of a dangling one.
class UndoProvider {
public:
    virtual ~UndoProvider();

    // Reverse action (which this provider made) and report the inverse action.
    virtual void Undo(std::shared_ptr<UndoableAction> action) = 0;
    // Give action the caption words menuText and pass it on towards the stack.
    virtual void FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                                   const QString& menuText) = 0;
    // Stop extending any action still open, so the next change starts a new one.
    virtual void EndCurrentAction() = 0;
    // The implementing class's name, e.g. "UndoWindow".
    virtual QString ClassName() const = 0;

    // Expires when this provider is destroyed.
    std::weak_ptr<UndoProvider*> lifetime() const { return m_self; }

protected:
    UndoProvider();
    // A copy is another provider with a lifetime of its own.
    UndoProvider(const UndoProvider&);
    UndoProvider& operator=(const UndoProvider&) { return *this; }

private:
    std::shared_ptr<UndoProvider*> m_self;
};
