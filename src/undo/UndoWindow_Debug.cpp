// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoWindow_Debug.h"

#include "base/RuntimeExceptionPlus.h"
#include "undo/UndoStack_Debug.h"

namespace {
std::unique_ptr<UndoStack> makeDebugStack(UndoWindow* window, qint64 limit)
{
    return std::make_unique<UndoStack_Debug>(window, limit);
}
} // namespace

UndoWindow_Debug::UndoWindow_Debug(qint64 limit, QWidget* parent)
try : UndoWindow(&makeDebugStack, limit, parent) {
} catch (RuntimeException& e) {
    RuntimeExceptionPlus::Cascade(e, QStringLiteral("UndoWindow_Debug.UndoWindow"));
}
