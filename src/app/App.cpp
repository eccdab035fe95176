#include "app/App.h"

#include "app/ExceptionBoundary.h"
#include "app/ImplicitInstance.h"
#include "app/MenuBar1.h"
#include "editor/mainwin.h"

const char* const App::ProductLine = "Vorlen Text Editor 1.0";

App::App(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("vorlen"));
    // No display name: Qt would append it to every window title ("Find — …"),
    // and the titles are the design's own.
    setApplicationVersion(QStringLiteral("1.0.0"));
    setOrganizationName(QStringLiteral("vorlen"));
    // Lets the desktop (Wayland, task bars) match windows to the installed entry and icon.
    setDesktopFileName(QStringLiteral("org.vorlen.Editor"));

    MenuBar1::instance().setApplicationReceiver(this);
    registerMenuHandler(QStringLiteral("FileNew"), [this](int) { return FileNew(); });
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
