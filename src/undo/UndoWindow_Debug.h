// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "undo/UndoWindow.h"

// An undo-aware window whose history is an UndoStack_Debug; otherwise the same
// as UndoWindow. The editor's main window derives from it.
class UndoWindow_Debug : public UndoWindow {
    Q_OBJECT
public:
    explicit UndoWindow_Debug(qint64 limit, QWidget* parent = nullptr);
};
