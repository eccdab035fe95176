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

// Makes its window transient for the target's whenever it is shown or activated:
// the target may have changed since (a command from another main window).
class TransientForTarget : public QObject {
public:
    explicit TransientForTarget(QWidget* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)) {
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
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
        window->setFixedSize(width, height);
    } else {
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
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
