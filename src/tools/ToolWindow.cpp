// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ToolWindow.h"

#include "base/Controls.h"
#include "base/WindowAccessible.h"
#include "base/WindowPlacement.h"
#include "styled/StyledEditField.h"
#include "tools/ToolTarget.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The main window whose text the tool windows act on.
QWidget* targetWindow()
{
    StyledEditField* field = ToolTarget::field();
    return field ? field->window() : nullptr;
}

// Makes its window transient for the target's each time it is shown: the target
// may have changed since (a command from another main window). The X11 window
// manager reads the parent when the window is mapped, and only for a window of
// the dialog type; Qt writes it then, from the parent set here.
class TransientForTarget : public QObject {
public:
    explicit TransientForTarget(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            QWidget* target = targetWindow();
            if (target && target != m_window && m_window->windowHandle()) {
                target->winId();   // its platform window exists from here on
                m_window->windowHandle()->setTransientParent(target->windowHandle());
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
};

} // namespace

void ToolWindow::setUp(QWidget* window, const char* name, const char* title, Sizing sizing,
                       int width, int height)
{
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QString::fromLatin1(name));
    WindowAccessible::markAsWindow(window);
    window->setWindowTitle(QString::fromLatin1(title));
    if (sizing == Sizing::Fixed) {
        window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
        window->setFixedSize(width, height);
    } else {
        window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint);
        window->resize(width, height);
        window->setMinimumSize(64, 64);
        window->setMaximumSize(32000, 32000);
    }
    Controls::closeOnEscape(window);
    new TransientForTarget(window);
}

void ToolWindow::placeBesideTarget(QWidget* window)
{
    if (QWidget* target = targetWindow(); target && target->isVisible())
        WindowPlacement::beside(window, target);
}

void ToolWindow::bringForward(QWidget* window)
{
    QWidget* target = targetWindow();
    QWindow* handle = window->windowHandle();
    if (window->isVisible() && handle && target && target != window) {
        target->winId();
        // Open for another main window: the window manager learns the new parent
        // only when the window is mapped again.
        if (handle->transientParent() != target->windowHandle()) {
            window->hide();
            window->show();
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}
