// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/Variant.h"
#include "undo/UndoableAction.h"

class QObject;

// A run of length characters moved from oldPos in oldParent to newPos in
// newParent (the parents are the fields involved, or nil). Each constructor and
// setter stores exactly the fields it names.
class MoveAction : public UndoableAction {
public:
    explicit MoveAction(UndoProvider* provider);
    MoveAction(UndoProvider* provider, QObject* oldParent, qint64 oldPos, QObject* newParent,
               qint64 newPos);
    MoveAction(UndoProvider* provider, qint64 oldPos, qint64 newPos);
    MoveAction(UndoProvider* provider, qint64 oldPos, qint64 newPos, qint64 length);

    QString ClassName() const override;

    void Moved(qint64 oldPos, qint64 newPos);
    void Moved(const Variant& oldParent, qint64 oldPos, const Variant& newParent, qint64 newPos);
    void Moved(qint64 oldPos, qint64 newPos, qint64 length);

    Variant oldParent;
    qint64 oldPos = 0;
    Variant newParent;
    qint64 newPos = 0;
    qint64 length = 0;
};
