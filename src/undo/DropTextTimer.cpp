// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/DropTextTimer.h"

#include "base/ExceptionBoundary.h"
#include "base/RuntimeException.h"
#include "base/RuntimeExceptionPlus.h"
#include "undo/ChangeAction.h"
#include "undo/UndoGlobals.h"
#include "undo/UndoableEditField.h"

using RuntimeExceptionPlus::guarded;

DropTextTimer::DropTextTimer()
{
    guarded("DropTextTimer.DropTextTimer", [&] {
        stop();
        setSingleShot(false);
        setInterval(100);
        connect(this, &QTimer::timeout, this, [this] { ExceptionBoundary::guard([&] { Action(); }); });
    });
}

DropTextTimer::~DropTextTimer() = default;

UndoableEditField* DropTextTimer::myEditField() const
{
    return m_myEditField;
}

void DropTextTimer::StartWatching(UndoableEditField* field)
{
    guarded("DropTextTimer.StartWatching", [&] {
        if (!field)
            throw NilObjectException(QStringLiteral("StartWatching was given no field"));
        m_myEditField = field;
        m_oldTextLength = field->TextLength();
        start();
    });
}

void DropTextTimer::Stop()
{
    guarded("DropTextTimer.Stop", [&] { stop(); });
}

void DropTextTimer::Action()
{
    guarded("DropTextTimer.Action", [&] {
        if (UndoGlobals::MouseDown())
            return; // still dragging or selecting: keep polling
        recordDrop();
    });
}

void DropTextTimer::ButtonReleased()
{
    guarded("DropTextTimer.ButtonReleased", [&] { recordDrop(); });
}

void DropTextTimer::recordDrop()
{
    Stop();
    UndoableEditField* field = m_myEditField;
    if (!field || field->TextLength() == m_oldTextLength)
        return;
    // Qt leaves dropped text unselected, so the field says where it stands. A
    // change of length without a drop behind it (typing with the button held)
    // was recorded by its own path; recording it again would double it.
    int start = 0;
    int length = 0;
    if (!field->droppedRange(start, length) || length == 0)
        return;
    const std::optional<StyledText> dropped = field->StyledTextAtPos(start + 1, length);
    Variant contents;
    if (dropped)
        contents = Variant(std::make_shared<StyledText>(*dropped));
    field->FireModifiedEvent(
        std::make_shared<ChangeAction>(field, start, Variant(QStringLiteral("")), contents),
        QStringLiteral("Drag"));
}
