// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QString>
#include <functional>

// Something that can handle menu commands by item name: a control, a window or
// the application. Handlers are registered by item name; a handler returns true
// when it has handled the command, false to let the next receiver (and finally
// the standard handling) have it. Register lambdas that call virtual members, so
// that a subclass's replacement is the one that runs.
class MenuReceiver {
public:
    using Handler = std::function<bool(int index)>;
    virtual ~MenuReceiver() = default;

    void registerMenuHandler(const QString& itemName, Handler handler)
    {
        m_handlers.insert(itemName, std::move(handler));
    }
    bool hasMenuHandler(const QString& itemName) const { return m_handlers.contains(itemName); }

    // Offers the command to this receiver; false when it has no handler or declines.
    virtual bool handleMenuItem(const QString& itemName, int index)
    {
        auto it = m_handlers.constFind(itemName);
        return it != m_handlers.constEnd() && (*it)(index);
    }

    // Called at each menu refresh: a focused control, then the front window,
    // may enable the items it serves.
    virtual void enableMenuItems() {}

private:
    QHash<QString, Handler> m_handlers;
};
