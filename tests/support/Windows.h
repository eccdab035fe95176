// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QList>

class mainwin;

// Test fixtures for windows.
namespace Windows {
// Every open main window, in creation order.
QList<mainwin*> mainWindows();
// Closes every top-level window and lets Qt delete them, so the next test starts clean.
void closeAll();
// A new main window (not the implicit one), shown, active and with the text area focused.
mainwin* openMainWindow();
// Makes window the active window and waits for it.
bool activate(mainwin* window);
}
