// SPDX-License-Identifier: GPL-3.0-or-later
// Tool windows beside the editor as people expect them: each stays with the
// main window it acts on and opens next to it; Find marks every whole-word
// occurrence of its term on screen while it is open; the Statistics window's
// captions label their numbers for a screen reader.
#include "TestMain.h"
#include "Windows.h"
#include "XServer.h"

#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/Window1.h"
#include "tools/aboutWindow.h"
#include "tools/findwindow.h"
#include "tools/replaceWindow.h"
#include "tools/statswindow.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

namespace {

void trigger(const char* item)
{
    MenuBar1::instance().item(QLatin1String(item))->trigger();
}

QWidget* openTool(mainwin* window, const char* item, const char* objectName)
{
    Windows::activate(window);
    trigger(item);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == QLatin1String(objectName))
            return widget;
    return nullptr;
}

QString marked(StyledEditField* area)
{
    QStringList words;
    for (const auto& [start, end] : area->shownMarks())
        words << area->Text().mid(int(start), int(end - start));
    return words.join(u' ');
}

} // namespace

class ToolHabitsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::closeAll(); }

    // Every tool window is transient for the main window it acts on, the window
    // in front when it was asked for, and follows when another one asks for it.
    // Read from the X server: the window manager keeps the tool window above the
    // window WM_TRANSIENT_FOR names, and ignores it on a window of the normal type.
    void toolWindowsAreTransientForTheirMainWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("Find") << "EditFind" << "findwindow";
        QTest::newRow("Replace") << "EditFindReplace" << "replaceWindow";
        QTest::newRow("Go to") << "EditGotoLine" << "Window1";
        QTest::newRow("Statistics") << "statmenu" << "statswindow";
        QTest::newRow("About") << "AboutAbout" << "aboutWindow";
    }

    void toolWindowsAreTransientForTheirMainWindow()
    {
        if (!XServer::present())
            QSKIP("reads the window's properties from an X server: run as tst_toolhabits_x11");
        QFETCH(QString, item);
        QFETCH(QString, objectName);
        mainwin* first = Windows::openMainWindow();
        mainwin* second = Windows::openMainWindow();
        QWidget* tool = openTool(first, qPrintable(item), qPrintable(objectName));
        QVERIFY(tool);
        QCOMPARE(XServer::transientFor(tool), XServer::idOf(first));
        QCOMPARE(XServer::windowTypes(tool).value(0), QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));

        const QRect place = tool->frameGeometry();
        QWidget* again = openTool(second, qPrintable(item), qPrintable(objectName));
        QCOMPARE(again, tool);   // one window of the class, now with the second
        QTRY_COMPARE(XServer::transientFor(tool), XServer::idOf(second));
        QTRY_VERIFY(tool->isActiveWindow());
        QCOMPARE(tool->frameGeometry(), place);   // where the person left it

        // Merely activated, it stays with the window it was opened for.
        QVERIFY(Windows::activate(first));
        tool->activateWindow();
        QTRY_VERIFY(tool->isActiveWindow());
        QCOMPARE(XServer::transientFor(tool), XServer::idOf(second));
    }

    // Go to, Statistics and About open next to the main window, not in a corner
    // of the screen: beside it where the screen has room, else over its corner.
    void toolWindowsOpenNextToTheMainWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("objectName");
        QTest::newRow("Go to") << "EditGotoLine" << "Window1";
        QTest::newRow("Statistics") << "statmenu" << "statswindow";
        QTest::newRow("About") << "AboutAbout" << "aboutWindow";
    }

    void toolWindowsOpenNextToTheMainWindow()
    {
        QFETCH(QString, item);
        QFETCH(QString, objectName);
        mainwin* window = Windows::openMainWindow();
        const QRect room = window->screen()->availableGeometry();
        for (const QPoint& at : {room.topLeft() + QPoint(10, 10), room.topLeft() + QPoint(300, 200)}) {
            window->move(at);
            QWidget* tool = openTool(window, qPrintable(item), qPrintable(objectName));
            QVERIFY(tool);
            const QRect main = window->frameGeometry();
            const QRect placed = tool->frameGeometry();
            QVERIFY2(room.contains(placed), qPrintable(QStringLiteral("%1 on %2").arg(placed.x()).arg(placed.y())));
            const bool fitsBeside = room.contains(QRect(main.topRight() + QPoint(9, 0), placed.size()));
            if (fitsBeside)
                QCOMPARE(placed.topLeft(), main.topRight() + QPoint(9, 0));
            else   // left of it, below, above, or over its corner: touching it
                QVERIFY2(main.adjusted(-9, -9, 9, 9).intersects(placed),
                         qPrintable(QStringLiteral("%1 on %2").arg(placed.x()).arg(placed.y())));
            tool->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // While Find is open the occurrences of its term on screen are marked: whole
    // words only (as Find selects them), none below the rows shown, following the
    // scrolling, the editing and the term; gone when Find closes.
    void findMarksTheWholeWordsOnScreen()
    {
        mainwin* window = Windows::openMainWindow();
        StyledEditField* area = window->editarea();
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("%1 Cat concat cat-like #cat cats (cat)\n").arg(i);
        area->replaceAllUnrecorded(text);
        area->setSelStart(0);
        QVERIFY(area->shownMarks().empty());

        auto* find = qobject_cast<findwindow*>(openTool(window, "EditFind", "findwindow"));
        QVERIFY(find);
        find->Search()->setText(QStringLiteral("cat"));
        QVERIFY(area->hasMarkFinder());
        qint64 shownStart = 0, last = 0;
        area->rowBounds(area->lineStart(area->topLine()), &shownStart, &last);
        const auto marks = area->shownMarks();
        QVERIFY(!marks.empty());
        const int lines = int(marks.size()) / 3;
        QCOMPARE(int(marks.size()), 3 * lines);   // Cat, cat of cat-like, (cat): three a line
        QVERIFY(lines >= 10);
        QCOMPARE(marked(area).toLower(), QStringList(3 * lines, QStringLiteral("cat")).join(u' '));
        for (const auto& [start, end] : marks) {
            QVERIFY(start >= shownStart);
            QVERIFY(area->characterRect(int(start)).bottom() <= area->viewport()->height() + 30);
        }
        QVERIFY(area->lineAt(int(marks.back().first)) < 60);   // nothing marked far below the screen
        // The whole words are those Find selects.
        find->PushButton1()->click();
        QCOMPARE(area->SelStart(), int(marks.front().first));
        find->PushButton2()->click();
        QCOMPARE(area->SelStart(), int(marks[1].first));

        // Scrolled down: the marks are those of the rows shown now.
        area->verticalScrollBar()->setValue(200);
        QCOMPARE(area->topLine(), 200);
        const auto scrolled = area->shownMarks();
        QVERIFY(!scrolled.empty());
        QCOMPARE(area->lineAt(int(scrolled.front().first)), 200);
        QCOMPARE(int(scrolled.size()), int(marks.size()));

        // Typed into: "concat" becomes "con cat", one occurrence more on screen.
        const int concat = int(area->lineStart(201)) + text.section(u'\n', 201, 201).indexOf(QLatin1String("concat"));
        area->setSelStart(concat + 3);
        area->setSelText(QStringLiteral(" "));
        QCOMPARE(int(area->shownMarks().size()), int(scrolled.size()) + 1);

        // Another term, marks of it only.
        find->Search()->setText(QStringLiteral("cats"));
        QCOMPARE(marked(area), QStringList(lines, QStringLiteral("cats")).join(u' '));

        find->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!area->hasMarkFinder());
        QVERIFY(area->shownMarks().empty());
    }

    // Each number of the Statistics window is labelled by its caption, and the
    // caption comes first in the window's accessible tree.
    void statisticsCaptionsLabelTheirNumbers()
    {
        mainwin* window = Windows::openMainWindow();
        window->editarea()->replaceAllUnrecorded(QStringLiteral("one two\nthree"));
        auto* stats = qobject_cast<statswindow*>(openTool(window, "statmenu", "statswindow"));
        QVERIFY(stats);
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(stats);
        QVERIFY(tree);
        QStringList order;
        for (int i = 0; i < tree->childCount(); ++i)
            order << tree->child(i)->text(QAccessible::Name);
        QCOMPARE(order, (QStringList {"Words: ", "2", "Lines: ", "2", "Characters: ", "13", "Close"}));

        const std::pair<QLabel*, QLabel*> pairs[] = {
            {stats->Label2(), stats->statwords()}, {stats->linecount(), stats->statlines()},
            {stats->Label4(), stats->statchars()}};
        for (const auto& [caption, number] : pairs) {
            QAccessibleInterface* numberIface = QAccessible::queryAccessibleInterface(number);
            QAccessibleInterface* captionIface = QAccessible::queryAccessibleInterface(caption);
            const auto labels = numberIface->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first->object(), caption);
            const auto labelled = captionIface->relations(QAccessible::Labelled);
            QCOMPARE(labelled.size(), 1);
            QCOMPARE(labelled.first().first->object(), number);
        }
    }
};

VORLEN_TEST_MAIN(ToolHabitsTest)
#include "tst_toolhabits.moc"
