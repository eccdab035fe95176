// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/ChangeAction.h"

ChangeAction::ChangeAction(UndoProvider* provider) : UndoableAction(provider)
{
}

ChangeAction::ChangeAction(UndoProvider* provider, const Variant& contents)
    : UndoableAction(provider), oldContents(contents)
{
}

ChangeAction::ChangeAction(UndoProvider* provider, qint64 pos, const Variant& oldContents,
                           const Variant& newContents)
    : UndoableAction(provider), oldContents(oldContents), newContents(newContents), pos(pos)
{
}

ChangeAction::ChangeAction(UndoProvider* provider, qint64 pos, const Variant& contents)
    : UndoableAction(provider), oldContents(contents), pos(pos)
{
}

QString ChangeAction::ClassName() const
{
    return QStringLiteral("ChangeAction");
}

void ChangeAction::Changed(const Variant& contents)
{
    oldContents = contents;
}

void ChangeAction::Changed(qint64 pos, const Variant& oldContents, const Variant& newContents)
{
    this->pos = pos;
    this->oldContents = oldContents;
    this->newContents = newContents;
}
