// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointer>
#include <functional>
#include <memory>

class DropTextTimer;
class MoveAction;

// The drag state that all text fields share, one copy for the program.
//
// draggingAction is the pending move: none, or armed by a mouse press inside a
// field's selection (the press may start dragging it); the next text change of
// any field consumes it, and typing, deleting, ending the current action and a
// press elsewhere clear it. dropWatcher is the one drop watcher: none until a
// field first needs it, then kept for the rest of the run.
namespace UndoGlobals {

extern std::shared_ptr<MoveAction> draggingAction;
extern QPointer<DropTextTimer> dropWatcher;

// The drop watcher, created (for the rest of the run) when there is none yet.
DropTextTimer* watcher();

// Whether a mouse button is held down now. While a drag is over a field, Qt's
// drag loop owns the mouse and the drag itself says so: the button is held from
// the drag's entry into a field until its drop or its exit. Otherwise the live
// state is asked through mouseButtonHeld.
bool MouseDown();

// The live button state; QGuiApplication::mouseButtons() unless replaced (a
// test replaces it: synthesised events do not change what Qt reports).
extern std::function<bool()> mouseButtonHeld;

// Set by a field when a drag enters it, cleared when the drag leaves it, drops
// or a mouse press shows that no drag is running.
void setDragOverField(bool over);

} // namespace UndoGlobals
