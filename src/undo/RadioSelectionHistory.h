// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class UndoProvider;
class UndoableAction;
class UndoableRadioButton;

// The selection bookkeeping shared by the providers that undoable radio buttons
// report to (the undo-aware window and the undoable group box): which button was
// last recorded as selected (oldButton, nil at first), how a new selection
// becomes a ChangeAction of the owner remembering the button selected before,
// and how undoing one selects that button again.
class RadioSelectionHistory {
public:
    using RaiseModified = std::function<void(std::shared_ptr<UndoableAction>)>;

    explicit RadioSelectionHistory(UndoProvider* owner);

    // The owner's FireModifiedEvent: unless action's sender is already the
    // recorded button, raises a change (sender: the owner, oldContents: the
    // button selected until now, menuText) and remembers the sender.
    void selectionReported(const std::shared_ptr<UndoableAction>& action,
                           const QString& menuText, const RaiseModified& raiseModified);
    // The owner's Undo of such a change: selects the button it remembers (or
    // deselects the current one when there was none) and reports the reverse
    // change through the owner's FireModifiedEvent.
    void undo(const std::shared_ptr<UndoableAction>& action);

    UndoableRadioButton* oldButton() const;

private:
    UndoProvider* m_owner;
    QPointer<UndoableRadioButton> m_oldButton;
};
