// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/MoveAction.h"

MoveAction::MoveAction(UndoProvider* provider) : UndoableAction(provider)
{
}

MoveAction::MoveAction(UndoProvider* provider, QObject* oldParent, qint64 oldPos,
                       QObject* newParent, qint64 newPos)
    : UndoableAction(provider),
      oldParent(Variant::fromObject(oldParent)),
      oldPos(oldPos),
      newParent(Variant::fromObject(newParent)),
      newPos(newPos)
{
}

MoveAction::MoveAction(UndoProvider* provider, qint64 oldPos, qint64 newPos)
    : UndoableAction(provider), oldPos(oldPos), newPos(newPos)
{
}

MoveAction::MoveAction(UndoProvider* provider, qint64 oldPos, qint64 newPos, qint64 length)
    : UndoableAction(provider), oldPos(oldPos), newPos(newPos), length(length)
{
}

QString MoveAction::ClassName() const
{
    return QStringLiteral("MoveAction");
}

void MoveAction::Moved(qint64 oldPos, qint64 newPos)
{
    this->oldPos = oldPos;
    this->newPos = newPos;
}

void MoveAction::Moved(const Variant& oldParent, qint64 oldPos, const Variant& newParent,
                       qint64 newPos)
{
    this->oldParent = oldParent;
    this->oldPos = oldPos;
    this->newParent = newParent;
    this->newPos = newPos;
}

void MoveAction::Moved(qint64 oldPos, qint64 newPos, qint64 length)
{
    this->oldPos = oldPos;
    this->newPos = newPos;
    this->length = length;
}
