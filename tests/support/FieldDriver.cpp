// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldDriver.h"

#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "undo/ChangeAction.h"
#include "undo/UndoStack.h"
#include "undo/UndoWindow.h"
#include "undo/UndoableEditField.h"

#include <QAction>
#include <QCoreApplication>

namespace FieldDriver {

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QAction* menuItem(const char* name)
{
    return MenuBar1::instance().item(QLatin1String(name));
}

QString caption(const char* name)
{
    MenuBar1::instance().refresh();
    return menuItem(name)->text();
}

bool enabled(const char* name)
{
    MenuBar1::instance().refresh();
    return menuItem(name)->isEnabled();
}

bool choose(const char* name)
{
    if (!enabled(name))
        return false;
    menuItem(name)->trigger();
    settle();
    return true;
}

void setText(UndoableEditField* field, const QString& text)
{
    field->replaceAllUnrecorded(text);
    settle();
}

void select(StyledEditField* field, int from, int to)
{
    field->setSelStart(from);
    field->setSelLength(to - from);
}

void toEnd(StyledEditField* field)
{
    field->setSelStart(field->TextLength());
    field->ensureCaretVisible();
}

QPoint pointAt(const StyledEditField* field, int position)
{
    return field->CaretRectAt(position).center();
}

QString textOf(mainwin* window)
{
    return window->editarea()->Text();
}

const QList<std::shared_ptr<UndoableAction>>& history(const UndoWindow* window)
{
    return window->undoStack()->actions();
}

int entries(const UndoWindow* window)
{
    return int(history(window).size());
}

std::shared_ptr<ChangeAction> entry(const UndoWindow* window, int index)
{
    return std::dynamic_pointer_cast<ChangeAction>(history(window).value(index));
}

} // namespace FieldDriver
