// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoGlobals.h"

#include "undo/DropTextTimer.h"
#include "undo/MoveAction.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace UndoGlobals {

std::shared_ptr<MoveAction> draggingAction;
QPointer<DropTextTimer> dropWatcher;

std::function<bool()> mouseButtonHeld = [] {
    return QGuiApplication::mouseButtons() != Qt::NoButton;
};

namespace {
bool dragOverField = false;
}

DropTextTimer* watcher()
{
    if (!dropWatcher) {
        // Owned by the application object: it lives as long as the run.
        dropWatcher = new DropTextTimer;
        dropWatcher->setParent(QCoreApplication::instance());
    }
    return dropWatcher;
}

bool MouseDown()
{
    return dragOverField || (mouseButtonHeld && mouseButtonHeld());
}

void setDragOverField(bool over)
{
    dragOverField = over;
}

} // namespace UndoGlobals
