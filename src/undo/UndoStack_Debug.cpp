// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoStack_Debug.h"

#include "base/RuntimeExceptionPlus.h"
#include "undo/UndoableAction.h"

#include "base/RuntimeException.h"

void UndoStack_Debug::Record(std::shared_ptr<UndoableAction> action, const QString& menuText)
{
    RuntimeExceptionPlus::guarded("UndoStack_Debug.Record", [&] {
        if (!menuText.isEmpty()) {
            if (!action)
                throw NilObjectException(QStringLiteral("Record was given no action"));
            action->menuText = menuText;
        }
        UndoStack::Record(action, QString());
    });
}
