// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QString>
#include <memory>

class UndoableAction;
class UndoWindow;

// A window's undo history: the recorded actions, oldest first, and the position
// index of the newest action that is done (-1 when nothing can be undone); the
// actions above index are the redo history. The stack never reverses anything
// itself: Undo and Redo hand the action back to its provider, which reverses it
// and reports the inverse action; the stack keeps that in the entry's place.
//
// States: idle (between operations), and undoing, for exactly as long as a
// provider's Undo runs on behalf of Undo or Redo; a Record arriving then
// replaces the entry being processed instead of cutting the redo history.
//
// It also keeps the Edit menu's Undo and Redo captions, an optional limit on
// the number of actions kept, and a save mark (saveIndex, dirty) from which it
// tells whether the contents differ from the last saved state.
//
// The window owns the stack; the stack owns its actions and refers back to its
// window (myWindow, may be nil) only to tell it after each change.
class UndoStack {
public:
    // An empty stack for window (nil allowed); limit <= 0 keeps every action.
    UndoStack(UndoWindow* window, qint64 limit);
    virtual ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Adds a reported action (cutting the redo history), or, while undoing,
    // puts the reported reversal in place of the entry being processed. A
    // non-empty menuText replaces the action's own caption words.
    virtual void Record(std::shared_ptr<UndoableAction> action, const QString& menuText);
    // Hands the action at index back to its provider and moves index down.
    virtual void Undo();
    // Is there an action to undo; sets the Undo caption.
    virtual bool HasUndo();
    // Is there an action to redo; sets the Redo caption.
    virtual bool HasRedo();
    // Moves index up and hands that action back to its provider.
    virtual void Redo();
    // Forgets the whole history (and the save mark).
    virtual void Reset();
    // Changes the limit; the next Record trims.
    virtual void SetUndoLimit(qint64 limit);
    // Marks the current position as the saved state.
    virtual void SavedChanges();
    // Do the contents differ from the saved state.
    virtual bool HasChanged();

    // Read-only views of the state, for the window and for tests.
    const QList<std::shared_ptr<UndoableAction>>& actions() const { return m_actions; }
    qint64 index() const { return m_index; }
    bool undoing() const { return m_undoing; }
    bool dirty() const { return m_dirty; }
    qint64 saveIndex() const { return m_saveIndex; }
    qint64 undoLimit() const { return m_undoLimit; }
    UndoWindow* myWindow() const { return m_myWindow; }

private:
    void tellWindow();
    static void requestMenuRefresh();
    static void showProvidersPage(const std::shared_ptr<UndoableAction>& action);

    QList<std::shared_ptr<UndoableAction>> m_actions;
    qint64 m_index = -1;
    bool m_undoing = false;
    UndoWindow* m_myWindow = nullptr;
    qint64 m_undoLimit = 0;
    bool m_dirty = false;
    qint64 m_saveIndex = -1;
    quint64 m_generation = 0; // counts Resets, so an Undo interrupted by one leaves index alone
};
