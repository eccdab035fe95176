// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>

class ChangeAction;
class QAction;
class StyledEditField;
class UndoableAction;
class UndoableEditField;
class UndoWindow;
class mainwin;

// Test fixtures that drive a window's text area and menus as a person would,
// and read back what its history recorded.
namespace FieldDriver {
// Lets pending work run: deferred menu refreshes and the field's check of what
// changed against what was announced.
void settle();

// The menu item called name.
QAction* menuItem(const char* name);
// Refreshes the menus as opening them would, then reads the item's caption.
QString caption(const char* name);
// Refreshes the menus as opening them would, then says whether the item is enabled.
bool enabled(const char* name);
// Chooses a menu item as a person would: only when it is enabled.
bool choose(const char* name);

// Replaces the field's text without recording it, then settles.
void setText(UndoableEditField* field, const QString& text);
// Selects from..to in the field.
void select(StyledEditField* field, int from, int to);
// Puts the caret at the end of the text and scrolls it into view, as Ctrl+End does.
void toEnd(StyledEditField* field);
// Where the caret stands before the character at position, in viewport coordinates.
QPoint pointAt(const StyledEditField* field, int position);
// The text in the window's text area.
QString textOf(mainwin* window);

// The window's history, oldest first.
const QList<std::shared_ptr<UndoableAction>>& history(const UndoWindow* window);
// How many entries the window's history holds.
int entries(const UndoWindow* window);
// The history's entry at index as a text change, or null.
std::shared_ptr<ChangeAction> entry(const UndoWindow* window, int index);
}
