// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/App.h"

#include "base/ExceptionBoundary.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/ToolTarget.h"

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("vorlen"));
    // No display name: Qt would append it to every window title ("Find — …"),
    // and the titles are the design's own.
    setApplicationVersion(QString::fromLatin1(Version::Text));
    setOrganizationName(QStringLiteral("vorlen"));
    // Lets the desktop (Wayland, task bars) match windows to the installed entry and icon.
    setDesktopFileName(QStringLiteral("org.vorlen.Editor"));

    MenuBar1::instance().setApplicationReceiver(this);
    registerMenuHandler(QStringLiteral("FileNew"), [this](int) { return FileNew(); });
    // The layers below the main window learn here what they cannot name.
    MenuBar1::instance().addStandardHandling(&StyledEditField::standardEditCommand);
    ToolTarget::install([] { return ::mainwin::lastActive()->editarea(); });
}

mainwin* App::mainwin()
{
    return ImplicitInstance<::mainwin>::get();
}

bool App::FileNew()
{
    auto* window = new ::mainwin;
    window->show();
    window->raise();
    window->activateWindow();
    return false;
}

bool App::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptionBoundary::report(std::current_exception());
        return false;
    }
}
