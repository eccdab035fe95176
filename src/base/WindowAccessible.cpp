// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/WindowAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char roleProperty[] = "vorlenAccessibleWindow";

QAccessibleInterface* windowFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType() || !object->property(roleProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

} // namespace

namespace WindowAccessible {

void markAsWindow(QWidget* window)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(roleProperty, true);
}

} // namespace WindowAccessible
