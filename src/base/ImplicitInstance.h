// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QApplication>
#include <QPointer>
#include <QWidget>

// The implicit instance of a window class: the one window that the program
// addresses by its class. The first request creates and shows it; while it lives,
// later requests return the same window; once it is closed (windows delete
// themselves on close) the next request adopts another open window of the class,
// the active one first, or creates a new one.
template <class Window>
class ImplicitInstance {
public:
    // The live instance, created and shown if there is none. Does not raise it.
    static Window* get()
    {
        QPointer<Window>& current = slot();
        if (!current)
            current = adoptOpenWindow();
        if (!current) {
            current = new Window;
            current->show();
        }
        return current;
    }

    // The live instance, or nullptr; never creates one.
    static Window* existing() { return slot().data(); }

    static void set(Window* window) { slot() = window; }

private:
    static QPointer<Window>& slot()
    {
        static QPointer<Window> instance;
        return instance;
    }

    static Window* adoptOpenWindow()
    {
        if (auto* active = qobject_cast<Window*>(QApplication::activeWindow()))
            return active;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<Window*>(widget))
                if (window->isVisible())
                    return window;
        return nullptr;
    }
};
