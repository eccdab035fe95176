// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/MenuBar1.h"

#include "base/ExceptionBoundary.h"
#include "commands/MenuReceiver.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QWindow>

MenuBar1& MenuBar1::instance()
{
    static MenuBar1* bar = new MenuBar1; // lives until the process ends, like the menus
    return *bar;
}

MenuBar1::MenuBar1()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    Untitled5();
    addHabitKeys();

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &MenuBar1::requestRefresh);
        connect(app, &QGuiApplication::focusWindowChanged, this, &MenuBar1::requestRefresh);
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
            m_clipboardKnown = false;
            requestRefresh();
        });
    }
}

void MenuBar1::Untitled0()
{
    addMenu("FileMenu", "&File", false);
    addItem("FileMenu", "FileNew", "New Window", "Ctrl+N", true);
    addItem("FileMenu", "FileOpen", "Open", "Ctrl+o", true);
    addItem("FileMenu", "FileSave", "Save", "Ctrl+S", false);
    addItem("FileMenu", "FileSaveAs", "Save As...", "Ctrl+Alt+s", true);
    addItem("FileMenu", "UntitledSeparator0", "-", "", true);
    addItem("FileMenu", "FileClose", "Close Window", "Ctrl+W", true);
    addItem("FileMenu", "UntitledSeparator1", "-", "", true);
    addItem("FileMenu", "Fileprint", "Print", "", true);
    addItem("FileMenu", "UntitledSeparator3", "-", "", true);
    addItem("FileMenu", "FileQuit", "Quit", "Ctrl+Q", true);
}

void MenuBar1::Untitled1()
{
    addMenu("EditMenu", "&Edit", false);
    addItem("EditMenu", "EditUndo", "Undo", "Ctrl+Z", false);
    addItem("EditMenu", "EditRedo", "Redo", "Ctrl+Shift+Z", false);
    addItem("EditMenu", "UntitledMenu0", "-", "", false);
    addItem("EditMenu", "EditCut", "Cut", "Ctrl+X", false);
    addItem("EditMenu", "EditCopy", "Copy", "Ctrl+C", false);
    addItem("EditMenu", "EditPaste", "Paste", "Ctrl+V", false);
    addItem("EditMenu", "EditClear", "Clear", "", false);
    addItem("EditMenu", "UntitledSeparator", "-", "", true);
    addItem("EditMenu", "EditSelectAll", "Select All", "Ctrl+A", true);
}

void MenuBar1::Untitled2()
{
    addMenu("FindMenu", "Find", true);
    addItem("FindMenu", "EditFind", "Find", "", true, 1);
    addItem("FindMenu", "EditFindReplace", "Replace", "", true, 1);
    addItem("FindMenu", "UntitledSeparator2", "-", "", true);
    addItem("FindMenu", "EditGotoLine", "Goto Line", "", true, 1);
}

void MenuBar1::Untitled3()
{
    addMenu("insertmenu", "Insert", true);
    addItem("insertmenu", "shortdate", "Short Date", "", true);
    addItem("insertmenu", "longdate", "Long Date", "", true);
    addItem("insertmenu", "inserttime", "Insert Time", "", true);
}

void MenuBar1::Untitled4()
{
    addMenu("Tools", "Tools", true);
    addItem("Tools", "toolslowercase", "Lowercase", "", true);
    addItem("Tools", "toolsuppercae", "Uppercase", "", true);
    addItem("Tools", "toolscapitalize", "Capitalize", "", true);
    addItem("Tools", "statmenu", "Statistics", "", true);
}

void MenuBar1::Untitled5()
{
    addMenu("aboutmenu", "About", true);
    addItem("aboutmenu", "AboutAbout", "About", "", true);
}

void MenuBar1::addHabitKeys()
{
    // Keys that people's hands expect from other editors. They run the item just as
    // its own shortcut does, but the menu shows only the item's own shortcut (or
    // none): Qt lists the first shortcut of an action, so an item without one gets
    // an empty first entry. None of these keys means anything else to the text area
    // (on some desktops Ctrl+Y is its own Redo key, which goes to Redo here too).
    addKey("EditFind", "Ctrl+F");
    addKey("EditFindReplace", "Ctrl+H");
    addKey("EditGotoLine", "Ctrl+G");
    addKey("Fileprint", "Ctrl+P");
    addKey("FileSaveAs", "Ctrl+Shift+S");
    addKey("EditRedo", "Ctrl+Y");
}

void MenuBar1::addKey(const QString& itemName, const QString& notation)
{
    QAction* action = item(itemName);
    QList<QKeySequence> keys = action->shortcuts();
    if (keys.isEmpty())
        keys << QKeySequence();
    keys << keySequence(notation);
    action->setShortcuts(keys);
}

void MenuBar1::addMenu(const QString& name, const QString& caption, bool autoEnabled)
{
    Menu menu;
    menu.name = name;
    menu.autoEnabled = autoEnabled;
    menu.caption = caption;
    m_menus.append(menu);
}

void MenuBar1::addItem(const QString& menuName, const QString& name, const QString& caption,
                       const QString& shortcut, bool autoEnabled, int index)
{
    Item item;
    item.name = name;
    item.autoEnabled = autoEnabled;
    item.index = index;
    item.caption = caption;
    item.shortcut = shortcut;

    auto* action = new QAction(this);
    action->setObjectName(name);
    if (caption == QLatin1String("-")) {
        action->setSeparator(true);
    } else {
        action->setText(caption);
        if (!shortcut.isEmpty())
            action->setShortcut(keySequence(shortcut));
        connect(action, &QAction::triggered, this,
                [this, name] { ExceptionBoundary::guard([&] { route(name); }); });
    }
    action->setEnabled(autoEnabled);
    item.action = action;

    for (Menu& menu : m_menus) {
        if (menu.name == menuName) {
            menu.items.append(item);
            return;
        }
    }
}

QAction* MenuBar1::item(const QString& name) const
{
    for (const Menu& menu : m_menus)
        for (const Item& it : menu.items)
            if (it.name == name)
                return m_refreshing ? m_standIns.value(it.action, it.action) : it.action;
    return nullptr;
}

QAction* MenuBar1::item(const QString& name, int index) const
{
    for (const Menu& menu : m_menus)
        for (const Item& it : menu.items)
            if (it.name == name && it.index == index)
                return m_refreshing ? m_standIns.value(it.action, it.action) : it.action;
    return nullptr;
}

const MenuBar1::Item* MenuBar1::findItem(const QAction* action) const
{
    for (const Menu& menu : m_menus)
        for (const Item& it : menu.items)
            if (it.action == action)
                return &it;
    return nullptr;
}

QAction* MenuBar1::itemForShortcut(const QKeySequence& keys) const
{
    if (keys.isEmpty())
        return nullptr;
    for (const Menu& menu : m_menus)
        for (const Item& it : menu.items)
            if (it.action->shortcuts().contains(keys))
                return it.action;
    return nullptr;
}

bool MenuBar1::isAutoEnabled(const QAction* action) const
{
    const Item* it = findItem(action);
    return it && it->autoEnabled;
}

QMenuBar* MenuBar1::createMenuBar(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    for (const Menu& menu : m_menus) {
        QMenu* qmenu = bar->addMenu(menu.caption);
        qmenu->setObjectName(menu.name);
        for (const Item& it : menu.items)
            qmenu->addAction(it.action);
        // Enabling must be current whenever a person looks at a menu.
        connect(qmenu, &QMenu::aboutToShow, this, &MenuBar1::refreshForMenu);
    }
    return bar;
}

QKeySequence MenuBar1::keySequence(const QString& notation)
{
    // The stored notation writes some keys in lower case ("Ctrl+o"); the key is
    // the same either way, Shift is only ever given by name.
    QStringList parts = notation.split(QLatin1Char('+'));
    if (!parts.isEmpty())
        parts.last() = parts.last().toUpper();
    return QKeySequence(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
}

QWidget* MenuBar1::frontWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (active && dynamic_cast<MenuReceiver*>(active))
        return active;
    return m_lastFront;
}

bool MenuBar1::route(const QString& itemName)
{
    const QAction* action = item(itemName);
    const Item* it = action ? findItem(action) : nullptr;
    const int index = it ? it->index : -1;

    QWidget* focus = QApplication::focusWidget();
    if (auto* control = dynamic_cast<MenuReceiver*>(focus))
        if (control->handleMenuItem(itemName, index))
            return true;

    QWidget* window = focus ? focus->window() : frontWindow();
    if (!dynamic_cast<MenuReceiver*>(window))
        window = frontWindow();
    if (auto* receiver = dynamic_cast<MenuReceiver*>(window))
        if (receiver->handleMenuItem(itemName, index))
            return true;

    if (m_application && m_application->handleMenuItem(itemName, index))
        return true;

    return standardHandling(itemName);
}

bool MenuBar1::routeToApplication(const QString& itemName, int index)
{
    return m_application && m_application->handleMenuItem(itemName, index);
}

void MenuBar1::addStandardHandling(StandardHandler handler)
{
    m_standard.append(std::move(handler));
}

bool MenuBar1::standardHandling(const QString& itemName)
{
    if (itemName == QLatin1String("FileQuit")) {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
        return true;
    }

    QWidget* focus = QApplication::focusWidget();
    for (const StandardHandler& handler : std::as_const(m_standard))
        if (handler(focus, itemName))
            return true;
    if (auto* edit = qobject_cast<QTextEdit*>(focus)) {
        if (itemName == QLatin1String("EditCut")) edit->cut();
        else if (itemName == QLatin1String("EditCopy")) edit->copy();
        else if (itemName == QLatin1String("EditPaste")) edit->paste();
        else if (itemName == QLatin1String("EditClear")) edit->textCursor().removeSelectedText();
        else if (itemName == QLatin1String("EditSelectAll")) edit->selectAll();
        else return false;
        return true;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
        if (itemName == QLatin1String("EditCut")) edit->cut();
        else if (itemName == QLatin1String("EditCopy")) edit->copy();
        else if (itemName == QLatin1String("EditPaste")) edit->paste();
        else if (itemName == QLatin1String("EditClear")) edit->del();
        else if (itemName == QLatin1String("EditSelectAll")) edit->selectAll();
        else return false;
        return true;
    }
    return false;
}

namespace {
// Posted below the priority of the window's update request, so a paint asked for
// with it goes first.
const QEvent::Type RefreshEvent = QEvent::Type(QEvent::registerEventType());
constexpr int AfterPaintPriority = Qt::LowEventPriority - 1;
} // namespace

void MenuBar1::requestRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QCoreApplication::postEvent(this, new QEvent(RefreshEvent), AfterPaintPriority);
}

bool MenuBar1::event(QEvent* event)
{
    if (event->type() == RefreshEvent) {
        // A refresh run meanwhile (a shortcut's) took this one's place.
        if (m_refreshPending)
            refresh();
        return true;
    }
    return QObject::event(event);
}

void MenuBar1::refreshForMenu()
{
    m_clipboardKnown = false;
    refresh();
}

bool MenuBar1::clipboardHasText()
{
    if (!m_clipboardKnown) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        m_clipboardHasText = data && data->hasText();
        m_clipboardKnown = true;
    }
    return m_clipboardHasText;
}

void MenuBar1::refresh()
{
    if (m_refreshing)
        return;
    m_refreshPending = false;
    QWidget* active = QApplication::activeWindow();
    if (active && dynamic_cast<MenuReceiver*>(active))
        m_lastFront = active;

    // The handlers set stand-ins; the items change only where the outcome
    // differs, so an item is never turned off and on again, nor its buttons repainted.
    for (const Menu& menu : m_menus)
        for (const Item& it : menu.items) {
            if (it.action->isSeparator())
                continue;
            QAction*& standIn = m_standIns[it.action];
            if (!standIn)
                standIn = new QAction(this);
            const QSignalBlocker blocker(standIn);
            standIn->setText(it.action->text());
            standIn->setEnabled(it.autoEnabled);
        }
    m_refreshing = true;
    const auto applied = qScopeGuard([this] {
        m_refreshing = false;
        for (auto at = m_standIns.cbegin(); at != m_standIns.cend(); ++at) {
            auto* action = const_cast<QAction*>(at.key());
            if (action->isEnabled() != at.value()->isEnabled())
                action->setEnabled(at.value()->isEnabled());
            if (action->text() != at.value()->text())
                action->setText(at.value()->text());
        }
    });

    // An open menu holds the focus itself; its items act on the control the window's focus
    // stays with, so that control enables them.
    QWidget* focus = QApplication::focusWidget();
    if (QApplication::activePopupWidget() && active)
        focus = active->focusWidget();
    if (auto* control = dynamic_cast<MenuReceiver*>(focus))
        control->enableMenuItems();
    if (auto* window = dynamic_cast<MenuReceiver*>(frontWindow()))
        window->enableMenuItems();
}

QAction* EditUndo()
{
    return MenuBar1::instance().item(QStringLiteral("EditUndo"));
}

QAction* EditRedo()
{
    return MenuBar1::instance().item(QStringLiteral("EditRedo"));
}

QAction* FileSave()
{
    return MenuBar1::instance().item(QStringLiteral("FileSave"));
}
