// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/ExceptionBoundary.h"
#include "base/ImplicitInstance.h"

#include <QObject>
#include <QPushButton>

class QWidget;

// What every tool window sets up the same way, written once.
namespace ToolWindow {

enum class Sizing {
    Fixed,      // close and minimise only: the window keeps its size
    Resizable,  // minimise and maximise too, between 64 and 32000 points a side
};

// Makes window a tool window named name and titled title, of that size: gone
// once closed, announced as a window to assistive technology, closed by Escape
// from whichever of its controls has the focus. A dialog to the window system,
// and each time it is shown transient for the main window whose text it acts on:
// the window manager keeps it above that window and with it.
void setUp(QWidget* window, const char* name, const char* title, Sizing sizing, int width,
           int height);

// Brings window to the front, made transient first for the main window it now
// acts on when that is another one.
void bringForward(QWidget* window);

// The tool window of class Window brought to the front: the open one, or a new one.
template <class Window>
Window* open()
{
    Window* window = ImplicitInstance<Window>::get();
    bringForward(window);
    return window;
}

// Opens window next to the main window whose text it acts on, for a window whose
// place is not fixed otherwise.
void placeBesideTarget(QWidget* window);

// Runs action when button is clicked, inside the exception boundary.
template <class Action>
void onClick(QWidget* window, QPushButton* button, Action action)
{
    QObject::connect(button, &QPushButton::clicked, window,
                     [action] { ExceptionBoundary::guard(action); });
}

} // namespace ToolWindow
