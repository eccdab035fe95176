// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <limits>

namespace WindowPlacement {

void moveAside(QWidget* window, const QRect& area)
{
    const QRect frame = window->frameGeometry();
    if (!frame.intersects(area))
        return;
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const int gap = 8;
    const QPoint candidates[] = {
        {frame.left(), area.bottom() + 1 + gap},                // below
        {frame.left(), area.top() - gap - frame.height()},      // above
        {area.right() + 1 + gap, frame.top()},                  // right
        {area.left() - gap - frame.width(), frame.top()},       // left
    };
    bool found = false;
    QPoint best;
    int bestDistance = std::numeric_limits<int>::max();
    for (QPoint place : candidates) {
        // Within the room, as far as the window fits in it at all.
        place.setX(qBound(room.left(), place.x(), qMax(room.left(), room.right() + 1 - frame.width())));
        place.setY(qBound(room.top(), place.y(), qMax(room.top(), room.bottom() + 1 - frame.height())));
        if (QRect(place, frame.size()).intersects(area))
            continue;
        const int distance = (place - frame.topLeft()).manhattanLength();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = place;
            found = true;
        }
    }
    if (found)
        window->move(best);   // a top-level window's position is its frame's
}

void beside(QWidget* window, const QWidget* owner)
{
    const QRect frame = window->frameGeometry();
    const QRect area = owner->frameGeometry();
    QScreen* screen = owner->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const int gap = 8;
    const QPoint candidates[] = {
        {area.right() + 1 + gap, area.top()},                  // right
        {area.left() - gap - frame.width(), area.top()},       // left
        {area.left(), area.bottom() + 1 + gap},                // below
        {area.left(), area.top() - gap - frame.height()},      // above
    };
    for (const QPoint& place : candidates) {
        if (room.contains(QRect(place, frame.size()))) {
            window->move(place);
            return;
        }
    }
    QPoint corner(area.right() + 1 - gap - frame.width(), area.top() + gap);
    corner.setX(qBound(room.left(), corner.x(), qMax(room.left(), room.right() + 1 - frame.width())));
    corner.setY(qBound(room.top(), corner.y(), qMax(room.top(), room.bottom() + 1 - frame.height())));
    window->move(corner);
}

} // namespace WindowPlacement
