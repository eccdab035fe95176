// SPDX-License-Identifier: GPL-3.0-or-later
#include "Windows.h"

#include "editor/mainwin.h"
#include "styled/StyledEditField.h"

#include <QApplication>
#include <QTest>

namespace Windows {

QList<mainwin*> mainWindows()
{
    QList<mainwin*> result;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<mainwin*>(widget))
            if (window->isVisible())
                result << window;
    return result;
}

void closeAll()
{
    QApplication::closeAllWindows();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool activate(mainwin* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return false;
    window->editarea()->setFocus();
    QCoreApplication::processEvents();
    return true;
}

mainwin* openMainWindow()
{
    auto* window = new mainwin;
    activate(window);
    return window;
}

} // namespace Windows
