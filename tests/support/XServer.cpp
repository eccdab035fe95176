// SPDX-License-Identifier: GPL-3.0-or-later
#include "XServer.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

// Xlib's macros (None, Bool, Status...) collide with Qt's names: Xlib comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef VORLEN_TEST_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

namespace {

// _MOTIF_WM_HINTS as window managers read it: five 32-bit fields.
enum : unsigned long {
    MwmHintsFunctions = 1UL << 0,
    MwmHintsDecorations = 1UL << 1,
    MwmFuncAll = 1UL << 0,
    MwmFuncMinimize = 1UL << 3,
    MwmFuncMaximize = 1UL << 4,
    MwmFuncClose = 1UL << 5,
    MwmDecorAll = 1UL << 0,
    MwmDecorTitle = 1UL << 3,
    MwmDecorMinimize = 1UL << 5,
    MwmDecorMaximize = 1UL << 6,
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The test's own connection, opened at the first read and closed at exit.
Display* display()
{
    static std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
    return connection.get();
}

// Waits until the X server has processed everything the program asked of it.
Window synced(QWidget* window)
{
    QGuiApplication::sync();
    XSync(display(), False);
    return Window(XServer::idOf(window));
}

// The property's items (format 32: Xlib hands them over as longs), empty when absent.
std::vector<unsigned long> property(QWidget* window, const char* name)
{
    std::vector<unsigned long> items;
    Display* dpy = display();
    const Window id = synced(window);
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == 0)
        return items;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, id, atom, 0, 64, False, AnyPropertyType, &type, &format, &count,
                           &after, &data)
            == Success
        && data && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        items.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return items;
}

// A Motif field: all but the listed ones when its "all" bit is set, else the listed ones.
bool offered(unsigned long field, unsigned long all, unsigned long bit)
{
    return (field & all) ? !(field & bit) : (field & bit) != 0;
}

} // namespace

namespace XServer {

bool present()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && display();
}

quint64 idOf(QWidget* window)
{
    return window->window()->windowHandle() ? window->window()->windowHandle()->winId() : 0;
}

quint64 transientFor(QWidget* window)
{
    const std::vector<unsigned long> items = property(window, "WM_TRANSIENT_FOR");
    return items.empty() ? 0 : items.front();
}

QStringList windowTypes(QWidget* window)
{
    QStringList names;
    for (unsigned long atom : property(window, "_NET_WM_WINDOW_TYPE")) {
        char* name = XGetAtomName(display(), Atom(atom));
        names << QString::fromLatin1(name);
        XFree(name);
    }
    return names;
}

SizeHints sizeHints(QWidget* window)
{
    SizeHints result;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display(), synced(window), &hints, &supplied))
        return result;
    if (hints.flags & PMinSize)
        result.minimum = QSize(hints.min_width, hints.min_height);
    if (hints.flags & PMaxSize)
        result.maximum = QSize(hints.max_width, hints.max_height);
    return result;
}

Offers offers(QWidget* window)
{
    Offers result;
    const std::vector<unsigned long> hints = property(window, "_MOTIF_WM_HINTS");
    if (hints.size() < 3)
        return result;
    const unsigned long flags = hints[0], functions = hints[1], decorations = hints[2];
    if (flags & MwmHintsFunctions) {
        result.close = offered(functions, MwmFuncAll, MwmFuncClose);
        result.minimize = offered(functions, MwmFuncAll, MwmFuncMinimize);
        result.maximize = offered(functions, MwmFuncAll, MwmFuncMaximize);
    }
    if (flags & MwmHintsDecorations) {
        result.title = offered(decorations, MwmDecorAll, MwmDecorTitle);
        result.minimizeButton = offered(decorations, MwmDecorAll, MwmDecorMinimize);
        result.maximizeButton = offered(decorations, MwmDecorAll, MwmDecorMaximize);
    }
    return result;
}

void movePointer(const QPoint& global)
{
    Display* dpy = display();
    XWarpPointer(dpy, 0, DefaultRootWindow(dpy), 0, 0, 0, 0, global.x(), global.y());
    XSync(dpy, False);
}

QImage cursorImage()
{
#ifdef VORLEN_TEST_XFIXES
    QGuiApplication::sync();
    Display* dpy = display();
    int event = 0, error = 0, major = 2, minor = 0;
    if (!XFixesQueryExtension(dpy, &event, &error) || !XFixesQueryVersion(dpy, &major, &minor))
        return {};
    XFixesCursorImage* cursor = XFixesGetCursorImage(dpy);
    if (!cursor)
        return {};
    QImage image(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < cursor->height; ++y)
        for (int x = 0; x < cursor->width; ++x)
            image.setPixel(x, y, uint(cursor->pixels[y * cursor->width + x] & 0xffffffffUL));
    XFree(cursor);
    return image;
#else
    return {};
#endif
}

} // namespace XServer
