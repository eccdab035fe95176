// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoableAction.h"

UndoableAction::UndoableAction(UndoProvider* provider) : sender(provider)
{
}

UndoableAction::~UndoableAction() = default;

QString UndoableAction::ClassName() const
{
    return QStringLiteral("UndoableAction");
}
