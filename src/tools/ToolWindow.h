#pragma once
#include "base/ExceptionBoundary.h"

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
// from whichever of its controls has the focus.
void setUp(QWidget* window, const char* name, const char* title, Sizing sizing, int width,
           int height);

// Runs action when button is clicked, inside the exception boundary.
template <class Action>
void onClick(QWidget* window, QPushButton* button, Action action)
{
    QObject::connect(button, &QPushButton::clicked, window,
                     [action] { ExceptionBoundary::guard(action); });
}

} // namespace ToolWindow
