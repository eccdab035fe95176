// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds: each window's accessible tree, read through
// QAccessible as an assistive technology reads it.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/PictureCanvas.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/findwindow.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>

namespace {

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window: return QStringLiteral("window");
    case QAccessible::Button: return QStringLiteral("button");
    case QAccessible::EditableText: return QStringLiteral("text");
    case QAccessible::StaticText: return QStringLiteral("label");
    case QAccessible::ComboBox: return QStringLiteral("combo");
    default: return QString::number(int(role), 16);
    }
}

// "role name" of every button, text field, label and combo box below iface, in
// tree order; scroll bars and other parts of a control are not descended into.
void collect(QAccessibleInterface* iface, QStringList& out)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        const QAccessible::Role role = child->role();
        if (role == QAccessible::Button || role == QAccessible::EditableText
            || role == QAccessible::StaticText || role == QAccessible::ComboBox) {
            out << roleName(role) + QLatin1Char(' ') + child->text(QAccessible::Name);
            continue;
        }
        collect(child, out);
    }
}

QAccessibleInterface* findByName(QAccessibleInterface* iface, QAccessible::Role role,
                                 const QString& name)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        if (child->role() == role && child->text(QAccessible::Name) == name)
            return child;
        if (QAccessibleInterface* found = findByName(child, role, name))
            return found;
    }
    return nullptr;
}

QWidget* visibleWindow(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == objectName)
            return widget;
    return nullptr;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::closeAll(); }

    void toolWindowsAreWindowsWithNamedControls_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("Find") << "EditFind" << "findwindow" << "Find"
                              << QStringList{"button Find", "text Search", "button Next", "button OK"};
        QTest::newRow("Replace") << "EditFindReplace" << "replaceWindow" << "Replace"
                                 << QStringList{"label Find:", "label Replace:", "text Find:",
                                                "text Replace:", "button Replace", "button OK"};
        QTest::newRow("Go to") << "EditGotoLine" << "Window1" << "Go to"
                               << QStringList{"button Go", "text Goto  line number", "button Close",
                                              "label Goto  line number"};
        QTest::newRow("Statistics") << "statmenu" << "statswindow" << "Statistics"
                                    << QStringList{"label Words: ", "label 2", "label Lines: ",
                                                   "label 1", "label Characters: ", "label 9",
                                                   "button Close"};
        QTest::newRow("About") << "AboutAbout" << "aboutWindow" << "Untitled"
                               << QStringList{"button Close", "label Vorlen Text Editor 1.0"};
    }

    void toolWindowsAreWindowsWithNamedControls()
    {
        QFETCH(QString, item);
        QFETCH(QString, objectName);
        QFETCH(QString, title);
        QFETCH(QStringList, controls);
        mainwin* window = App::mainwin();
        Windows::activate(window);
        window->editarea()->replaceAllUnrecorded(QStringLiteral("two words"));
        MenuBar1::instance().item(item)->trigger();
        QWidget* tool = visibleWindow(objectName);
        QVERIFY(tool);

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tool);
        QVERIFY(iface);
        QCOMPARE(roleName(iface->role()), QStringLiteral("window"));
        QCOMPARE(iface->text(QAccessible::Name), title);
        QStringList found;
        collect(iface, found);
        QCOMPARE(found, controls);
    }

    void mainWindowTextAndPictureButtons()
    {
        mainwin* window = Windows::openMainWindow();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
        QVERIFY(iface);
        QCOMPARE(roleName(iface->role()), QStringLiteral("window"));
        QStringList found;
        collect(iface, found);
        const QStringList buttons = {"button New Window", "button Open", "button Save",
                                     "button Save As", "button Print", "button Undo",
                                     "button Redo", "button Find", "button Replace"};
        for (const QString& button : buttons)
            QVERIFY2(found.contains(button), qPrintable(found.join(" | ")));
        QVERIFY2(found.contains(QStringLiteral("text Text")), qPrintable(found.join(" | ")));

        // The picture buttons stay out of the Tab order, for screen readers too.
        for (int number = 1; number <= 9; ++number) {
            PictureCanvas* canvas = window->Canvas(number);
            QCOMPARE(canvas->focusPolicy(), Qt::NoFocus);
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(canvas);
            QCOMPARE(roleName(button->role()), QStringLiteral("button"));
            QVERIFY(!button->state().focusable);
            QVERIFY(button->actionInterface());
            QCOMPARE(button->actionInterface()->actionNames(),
                     QStringList{QAccessibleActionInterface::pressAction()});
        }
        QWidget* from = window->editarea();
        for (int step = 0; step < 12; ++step) {
            from = from->nextInFocusChain();
            QVERIFY(!qobject_cast<PictureCanvas*>(from) || !from->focusPolicy());
        }
    }

    void pressActionsReallyPress()
    {
        ScriptedModal modal;
        mainwin* window = App::mainwin();
        Windows::activate(window);
        window->editarea()->replaceAllUnrecorded(QString());
        QTest::keyClicks(window->editarea(), QStringLiteral("typed"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);

        auto press = [&](const char* name) {
            QAccessibleInterface* button = findByName(iface, QAccessible::Button, QLatin1String(name));
            QVERIFY2(button, name);
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            FieldDriver::settle();
        };
        press("Undo");
        QCOMPARE(window->editarea()->Text(), QString());
        press("Redo");
        QCOMPARE(window->editarea()->Text(), QStringLiteral("typed"));
        press("Save As");
        QCOMPARE(modal.dialogs.size(), 1);
        QCOMPARE(modal.dialogs[0].kind, QStringLiteral("save"));
        press("Find");
        QVERIFY(ImplicitInstance<findwindow>::existing());
        // A press of a button nothing else would press with a stray action name does nothing.
        QAccessibleInterface* newWindow = findByName(iface, QAccessible::Button, QStringLiteral("New Window"));
        const int windows = Windows::mainWindows().size();
        newWindow->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(Windows::mainWindows().size(), windows);
        newWindow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(Windows::mainWindows().size(), windows + 1);
    }

    void tabWidthPopupIsLabelled()
    {
        mainwin* window = Windows::openMainWindow();
        QCOMPARE(window->tablabel()->buddy(), window->Popuptab());
        QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(window->Popuptab());
        QVERIFY(popup);
        const auto labels = popup->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].first->text(QAccessible::Name), QStringLiteral("TAB Width:"));
        QCOMPARE(popup->text(QAccessible::Value), QStringLiteral("4"));
    }
};

VORLEN_TEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
