// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Screen readers announce a window built on a plain QWidget as a "filler", not
// as a window. A window marked here is announced with the window role instead,
// with its title as its name; nothing about how it looks or behaves changes.
namespace WindowAccessible {
void markAsWindow(QWidget* window);
}
