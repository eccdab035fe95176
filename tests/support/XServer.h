// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QStringList>

class QWidget;

// What the X server holds for a window, read over the test's own connection to
// it: what the window manager acts on and the person sees, not Qt's copy. For the
// runs on a virtual X server (xvfb-run, QT_QPA_PLATFORM=xcb); each read first
// waits until the server has every request the program made.
namespace XServer {

// True when the program runs on an X server; the reads below need one.
bool present();
// The X window id of a shown top-level widget.
quint64 idOf(QWidget* window);

// The window WM_TRANSIENT_FOR names, 0 when the property is absent.
quint64 transientFor(QWidget* window);
// The atom names in _NET_WM_WINDOW_TYPE, most wanted first.
QStringList windowTypes(QWidget* window);

// The minimum and maximum size in WM_NORMAL_HINTS; an invalid size where absent.
struct SizeHints {
    QSize minimum;
    QSize maximum;
};
SizeHints sizeHints(QWidget* window);

// What _MOTIF_WM_HINTS lets the window manager offer: the functions (what the
// window manager lets the person do to the window) and the decorations (the
// title bar's buttons). A window without the property gets everything.
struct Offers {
    bool close = true;
    bool minimize = true;
    bool maximize = true;
    bool title = true;
    bool minimizeButton = true;
    bool maximizeButton = true;
};
Offers offers(QWidget* window);

// Moves the pointer, as the person's mouse would, to a point of the screen.
void movePointer(const QPoint& global);
// The cursor the server shows now (XFixes), or a null image when the server or
// this build has no XFixes.
QImage cursorImage();

} // namespace XServer
