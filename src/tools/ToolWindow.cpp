#include "tools/ToolWindow.h"

#include "base/Controls.h"
#include "base/WindowAccessible.h"

#include <QWidget>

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
}
