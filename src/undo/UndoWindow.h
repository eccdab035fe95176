// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "commands/MenuReceiver.h"
#include "undo/RadioSelectionHistory.h"
#include "undo/UndoProvider.h"

#include <QMainWindow>
#include <memory>

class UndoStack;
class UndoableAction;
class QCloseEvent;

// A window with an undo history and the standard undo commands. It owns one
// UndoStack (uMgr, created before anything else of the window), handles the
// menu items EditUndo, EditRedo, FileClose and FileSave, enables Undo, Redo and
// Save from the history with their captions, and puts the captions back to
// "Can't Undo" / "Can't Redo" when it closes. It is itself an UndoProvider for
// the undoable radio buttons placed directly on it: it turns their reports into
// changes of the selected button (raised through Modified) and undoes them.
//
// States: open (handling commands), closed (hidden, about to be deleted;
// it no longer touches the shared menu items).
//
// For subclasses: the asking event CancelClose() is a virtual hook; the
// informing events Close, EnableMenuItems and Modified are signals. The window
// does not record its own Modified: a subclass that places radio buttons
// connects it to uMgr->Record(action, "").
class UndoWindow : public QMainWindow, public MenuReceiver, public UndoProvider {
    Q_OBJECT
public:
    explicit UndoWindow(qint64 limit, QWidget* parent = nullptr);
    ~UndoWindow() override;

    // The history (same object as uMgr).
    UndoStack* undoStack() const { return uMgr.get(); }

    virtual void ClearChangeFlags();
    // Shows that the contents changed; nothing here. The stack calls it after
    // every Record, Undo and Redo.
    virtual void SetAquaChangeFlag();
    virtual void SaveChanges();
    virtual void ResetUndo();
    // Asks whether to save before closing; true cancels the close. No prompt here.
    virtual bool PromptToSaveChanges();
    virtual void SetUndoLimit(qint64 limit);

    // UndoProvider: the radio-button bookkeeping.
    QString ClassName() const override;
    void FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                           const QString& menuText) override;
    void Undo(std::shared_ptr<UndoableAction> action) override;
    void EndCurrentAction() override;

    // The menu enabling at each menu refresh: Undo, Redo and Save from the
    // history (Save also on UnsavedBeyondHistory), then the EnableMenuItems event.
    void enableMenuItems() override;

    // The button last recorded as selected (nullptr at first).
    UndoableRadioButton* oldButton() const;

signals:
    void Close();
    void EnableMenuItems();
    void Modified(std::shared_ptr<UndoableAction> action);

protected:
    using StackFactory = std::unique_ptr<UndoStack> (*)(UndoWindow* window, qint64 limit);
    // For a subclass that builds another kind of stack (UndoWindow_Debug).
    UndoWindow(StackFactory makeStack, qint64 limit, QWidget* parent);

    // Asking event: true keeps the window open. None here.
    virtual bool CancelClose();
    // Asking event: whether the contents differ from what was last read or saved
    // where the history does not show it (Save is enabled while it holds steps to
    // undo); Save is then enabled too. None here.
    virtual bool UnsavedBeyondHistory() const;

    // Menu handlers, named after their items; each returns false.
    virtual bool _EditUndo_Action();
    virtual bool _EditRedo_Action();
    virtual bool _FileClose_Action();
    virtual bool _FileSave_Action();

    // The framework's CancelClose and Close: the close can be cancelled by the
    // subclass or the save prompt; a window that closes resets the captions.
    void closeEvent(QCloseEvent* event) override;

    // The history; created first, never replaced.
    const std::unique_ptr<UndoStack> uMgr;

private:
    bool handleCancelClose();
    void handleClose();

    RadioSelectionHistory m_selection;
    bool m_closed = false;
};
