// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QRect;
class QWidget;

// Where tool windows stand on the screen.
namespace WindowPlacement {
// Moves window off area (global coordinates) when its frame covers any of it:
// just below, above, right or left of area, whichever is the shortest move that
// keeps the whole window on its screen's available room. Leaves it where it is
// when it covers nothing, or when no such place exists.
void moveAside(QWidget* window, const QRect& area);
// Moves window next to owner (a top-level window): right of it, top edges level,
// or else left of it, below or above it, whichever first keeps the whole window on
// owner's screen; where none does, over owner's top right corner.
void beside(QWidget* window, const QWidget* owner);
}
