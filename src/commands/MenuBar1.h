// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QKeySequence;
class QMenuBar;
class QWidget;
class MenuReceiver;

// The program's one menu bar: six menus of named items. Each item is one QAction
// shared by every window, so a caption or enabled change shows in all windows at
// once; each window gets its own QMenuBar built from those actions.
//
// Commands are routed by item name: the focused control, then the front window,
// then the application; when none handles it, the standard handling runs (edit
// commands on the focused text control, quit).
//
// Enabling: refresh() enables every AutoEnabled item, disables the others, then
// lets the focused control and the front window enable what they serve. It works
// on stand-ins of the items and changes an item only when its state differs, so a
// refresh that changes nothing repaints nothing. requestRefresh() coalesces many
// requests into one refresh on the event loop, after the window's paint: a key's
// glyph does not wait for the menus (a menu shortcut refreshes before it fires).
class MenuBar1 : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString name;
        QString caption;      // "-" for a separator
        QString shortcut;     // stored notation, e.g. "Ctrl+o"; empty for none
        bool autoEnabled = true;
        int index = -1;       // -1: not part of an indexed item set
        QAction* action = nullptr;
    };
    struct Menu {
        QString name;
        QString caption;
        bool autoEnabled = false;
        QList<Item> items;
    };

    // The one menu bar, built on first use.
    static MenuBar1& instance();

    const QList<Menu>& menus() const { return m_menus; }
    // The item of that name anywhere in the tree, or nullptr.
    QAction* item(const QString& name) const;
    // The item of that name and index (an indexed item set), or nullptr.
    QAction* item(const QString& name, int index) const;
    bool isAutoEnabled(const QAction* action) const;
    // The item whose shortcut is keys (its own or one of the keys people expect
    // from other editors, which the menu does not show), or nullptr.
    QAction* itemForShortcut(const QKeySequence& keys) const;

    // A new QMenuBar for window holding the shared items.
    QMenuBar* createMenuBar(QWidget* window);

    // The stored shortcut notation mapped onto a key sequence ("Ctrl+o" -> Ctrl+O).
    static QKeySequence keySequence(const QString& notation);

    void setApplicationReceiver(MenuReceiver* receiver) { m_application = receiver; }
    // Offers the command to the application receiver alone (a toolbar button that
    // repeats an application command); false when there is none or it declines.
    bool routeToApplication(const QString& itemName, int index = -1);

    // A standard handling for the focused control that this layer cannot name (a
    // control of a layer above): it does the named edit command on focus and
    // returns true, or returns false when focus is not its kind. Start-up adds
    // them; they run in the order added, before the generic Qt text controls.
    using StandardHandler = std::function<bool(QWidget* focus, const QString& itemName)>;
    void addStandardHandling(StandardHandler handler);

    // Routes the command of the named item; returns true when a receiver or the
    // standard handling did something with it.
    bool route(const QString& itemName);

    void requestRefresh();
    void refresh();
    // A refresh that asks the clipboard again, for a menu about to open.
    void refreshForMenu();
    // Whether the clipboard holds text: asked once after each clipboard change,
    // as asking the X server costs a round trip.
    bool clipboardHasText();

    // The window whose enabling handler runs at a refresh: the active window when
    // it receives menu commands, otherwise the last such window that was active.
    QWidget* frontWindow() const;

private:
    MenuBar1();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    void Untitled4();
    void Untitled5();
    void addHabitKeys();
    void addKey(const QString& itemName, const QString& notation);
    void addMenu(const QString& name, const QString& caption, bool autoEnabled);
    void addItem(const QString& menu, const QString& name, const QString& caption,
                 const QString& shortcut, bool autoEnabled, int index = -1);
    const Item* findItem(const QAction* action) const;
    bool standardHandling(const QString& itemName);
    bool event(QEvent* event) override;

    QList<Menu> m_menus;
    QList<StandardHandler> m_standard;
    MenuReceiver* m_application = nullptr;
    QPointer<QWidget> m_lastFront;
    bool m_refreshPending = false;
    // While a refresh runs, item() answers with stand-ins (real item -> stand-in).
    QHash<const QAction*, QAction*> m_standIns;
    bool m_refreshing = false;
    bool m_clipboardKnown = false;
    bool m_clipboardHasText = false;
};

// The global menu-item accessors (nullptr when the item does not exist).
QAction* EditUndo();
QAction* EditRedo();
QAction* FileSave();
