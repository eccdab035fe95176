// SPDX-License-Identifier: GPL-3.0-or-later
// The text tools (dates, case) and the tool windows: Find, Replace, Go to line,
// Statistics, About.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "TextCuts.h"
#include "Windows.h"
#include "XServer.h"

#include "app/App.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "text/RegexReplace.h"
#include "text/TextCount.h"
#include "tools/Window1.h"
#include "tools/findwindow.h"
#include "tools/replaceWindow.h"
#include "tools/statswindow.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QToolTip>
#include <QElapsedTimer>

namespace {

void trigger(const char* item)
{
    MenuBar1::instance().item(QLatin1String(item))->trigger();
}

// The implicit main window, in front, holding text.
mainwin* mainWindowWith(const QString& text)
{
    mainwin* window = App::mainwin();
    Windows::activate(window);
    window->editarea()->replaceAllUnrecorded(text);
    return window;
}

void select(StyledEditField* area, int anchor, int position)
{
    area->setSelection(anchor, position);
}

// "anchor,position" of the area's cursor; "start,length" reads the same for
// forward selections, which is what the Find window makes.
QString selectionOf(StyledEditField* area)
{
    return QStringLiteral("%1,%2").arg(area->AnchorPos()).arg(area->CaretPos());
}

QList<QWidget*> visibleTopLevels(const QString& objectName)
{
    QList<QWidget*> result;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == objectName)
            result << widget;
    return result;
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

class ToolsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::closeAll(); }

    // --- Text tools -------------------------------------------------------

    void caseConversions_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("selectionAfter"); // "anchor,position"

        QTest::newRow("upper") << "toolsuppercae" << "hello World" << 0 << 11 << "HELLO WORLD" << "0,11";
        QTest::newRow("lower") << "toolslowercase" << "hello World" << 0 << 11 << "hello world" << "0,11";
        QTest::newRow("capitalize") << "toolscapitalize" << "tHe quick fOX" << 0 << 13
                                    << "The Quick Fox" << "0,13";
        QTest::newRow("capitalize keeps inner apostrophes") << "toolscapitalize" << "don't 'QUOTE' rock'n'roll"
                                    << 0 << 25 << "Don't 'Quote' Rock'n'roll" << "0,25";
        QTest::newRow("capitalize across lines and digits") << "toolscapitalize" << "1st STEP\nsecond-half"
                                    << 0 << 20 << "1st Step\nSecond-Half" << "0,20";
        QTest::newRow("only the selection") << "toolsuppercae" << "abc def ghi" << 4 << 7 << "abc DEF ghi" << "4,7";
        QTest::newRow("backward selection stays backward") << "toolsuppercae" << "abc def" << 7 << 4
                                    << "abc DEF" << "7,4";
        QTest::newRow("selection grows with the text") << "toolsuppercae" << QString::fromUtf8("x straße")
                                    << 2 << 8 << "x STRASSE" << "2,9";
        QTest::newRow("nothing selected") << "toolsuppercae" << "abc" << 1 << 1 << "abc" << "1,1";
    }

    void caseConversions()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, expected);
        QFETCH(QString, selectionAfter);

        mainwin* window = mainWindowWith(text);
        StyledEditField* area = window->editarea();
        // Typing before the conversion: its step stays below the conversion's.
        select(area, 0, 0);
        QTest::keyClicks(area, QStringLiteral("#"));
        select(area, anchor + 1, position + 1);
        QVERIFY(MenuBar1::instance().route(command));
        FieldDriver::settle();
        QCOMPARE(area->Text(), QLatin1Char('#') + expected);
        const QStringList after = selectionAfter.split(u',');
        QCOMPARE(selectionOf(area), QStringLiteral("%1,%2").arg(after[0].toInt() + 1).arg(after[1].toInt() + 1));

        // A conversion that changed the text is one step, "Case", that Undo and
        // Redo take back and give again; the typing before it is still there.
        if (expected == text) {
            QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Typing"));
            return;
        }
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Case"));
        QVERIFY(FieldDriver::choose("EditUndo"));
        QCOMPARE(area->Text(), QLatin1Char('#') + text);
        QCOMPARE(FieldDriver::caption("EditRedo"), QStringLiteral("Redo Case"));
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Typing"));
        QVERIFY(FieldDriver::choose("EditRedo"));
        QCOMPARE(area->Text(), QLatin1Char('#') + expected);
        QVERIFY(FieldDriver::choose("EditUndo"));
        QVERIFY(FieldDriver::choose("EditUndo"));
        QCOMPARE(area->Text(), text);
    }

    void datesAndTime_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("form"); // 0 short date, 1 long date, 2 short time
        QTest::newRow("short date") << "shortdate" << 0;
        QTest::newRow("long date") << "longdate" << 1;
        QTest::newRow("time") << "inserttime" << 2;
    }

    void datesAndTime()
    {
        QFETCH(QString, command);
        QFETCH(int, form);
        auto now = [form] {
            const QLocale locale = QLocale::system();
            if (form == 2)
                return locale.toString(QTime::currentTime(), QLocale::ShortFormat);
            return locale.toString(QDate::currentDate(),
                                   form == 0 ? QLocale::ShortFormat : QLocale::LongFormat);
        };

        mainwin* window = mainWindowWith("aXXb");
        StyledEditField* area = window->editarea();
        QSignalSpy unrecorded(area, &StyledEditField::unrecordedChange);

        // With a selection, the date replaces it.
        select(area, 1, 3);
        const QString before = now();
        QVERIFY(MenuBar1::instance().route(command));
        const QString after = now();
        const QString text = area->Text();
        QVERIFY2(text == "a" + before + "b" || text == "a" + after + "b", qPrintable(text));
        QVERIFY(!before.isEmpty());
        QCOMPARE(unrecorded.count(), 1);

        // With nothing selected, it goes in at the caret.
        area->replaceAllUnrecorded("ab");
        select(area, 1, 1);
        unrecorded.clear();
        QVERIFY(MenuBar1::instance().route(command));
        QVERIFY(area->Text().startsWith("a") && area->Text().endsWith("b"));
        QVERIFY(area->Text().size() == before.size() + 2
                || area->Text().size() == after.size() + 2);
        QCOMPARE(unrecorded.count(), 1);
    }

    void textToolsActOnTheWindowThatGaveTheCommand()
    {
        mainwin* implicit = mainWindowWith("first");
        mainwin* second = Windows::openMainWindow();
        QVERIFY(second != implicit);
        second->editarea()->replaceAllUnrecorded("second");
        second->editarea()->selectAll();
        trigger("toolsuppercae");
        QCOMPARE(second->editarea()->Text(), QStringLiteral("SECOND"));
        QCOMPARE(implicit->editarea()->Text(), QStringLiteral("first"));
        FieldDriver::toEnd(second->editarea());
        trigger("inserttime");
        QVERIFY(second->editarea()->Text().size() > 6);
        QCOMPARE(implicit->editarea()->Text(), QStringLiteral("first"));
    }

    // --- Tool windows: instances and design ---------------------------------

    void oneWindowPerClass_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<QString>("field"); // a field whose text must survive, or ""

        QTest::newRow("find") << "EditFind" << "findwindow" << "Find" << QSize(400, 140) << false << "Search";
        QTest::newRow("replace") << "EditFindReplace" << "replaceWindow" << "Replace" << QSize(400, 180)
                                 << false << "findField";
        QTest::newRow("go to line") << "EditGotoLine" << "Window1" << "Go to" << QSize(400, 140) << true
                                    << "gotolinenumber";
        QTest::newRow("statistics") << "statmenu" << "statswindow" << "Statistics" << QSize(288, 170)
                                    << true << "";
        QTest::newRow("about") << "AboutAbout" << "aboutWindow" << "Untitled" << QSize(300, 142) << true << "";
    }

    void oneWindowPerClass()
    {
        QFETCH(QString, command);
        QFETCH(QString, className);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(bool, resizable);
        QFETCH(QString, field);

        mainWindowWith("text");
        QVERIFY(MenuBar1::instance().route(command));
        QList<QWidget*> windows = visibleTopLevels(className);
        QCOMPARE(windows.size(), 1);
        QPointer<QWidget> window = windows.first();
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->size(), size);
        if (XServer::present()) {
            // What the window manager is told: the size fixed or its bounds, and
            // the buttons offered (close and minimise; maximise where it resizes).
            const XServer::SizeHints hints = XServer::sizeHints(window);
            QCOMPARE(hints.minimum, resizable ? QSize(64, 64) : size);
            QCOMPARE(hints.maximum, resizable ? QSize(32000, 32000) : size);
            const XServer::Offers offers = XServer::offers(window);
            QVERIFY(offers.close && offers.title);
            QVERIFY(offers.minimize && offers.minimizeButton);
            QCOMPARE(offers.maximize, resizable);
            QCOMPARE(offers.maximizeButton, resizable);
        }
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QLineEdit* edit = field.isEmpty() ? nullptr : window->findChild<QLineEdit*>(field);
        if (!field.isEmpty()) {
            QVERIFY(edit);
            const QString longText(40000, u'x'); // past QLineEdit's default limit
            edit->setText(longText);
            QCOMPARE(edit->text(), longText);
            edit->setText("kept");
        }

        // Asked again while open: the same window, fields intact, in front.
        Windows::activate(App::mainwin());
        QVERIFY(MenuBar1::instance().route(command));
        QCOMPARE(visibleTopLevels(className), QList<QWidget*>{window.data()});
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (edit)
            QCOMPARE(edit->text(), QStringLiteral("kept"));

        // Closed: discarded; asked again: a fresh window.
        window->close();
        flushDeletes();
        QVERIFY(window.isNull());
        QVERIFY(MenuBar1::instance().route(command));
        windows = visibleTopLevels(className);
        QCOMPARE(windows.size(), 1);
        if (!field.isEmpty())
            QVERIFY(windows.first()->findChild<QLineEdit*>(field)->text().isEmpty());
    }

    // Find, Replace, Go to and Statistics chosen in a second window act on it, not
    // on the start-up window; a tool window already open acts on the main window
    // in front of it.
    void toolWindowsActOnTheWindowInFront()
    {
        mainwin* implicit = mainWindowWith("one cat\ntwo");
        mainwin* second = Windows::openMainWindow();
        second->editarea()->replaceAllUnrecorded("cat a b c\nx\ny");
        QCOMPARE(App::mainwin(), implicit);

        QVERIFY(Windows::activate(second));
        trigger("EditFind");
        auto* find = ImplicitInstance<findwindow>::existing();
        find->Search()->setText("cat");
        find->PushButton1()->click();
        QCOMPARE(selectionOf(second->editarea()), QStringLiteral("0,3"));
        QVERIFY(implicit->editarea()->SelLength() == 0);
        // The start-up window brought in front of the open Find window: Find acts there.
        QVERIFY(Windows::activate(implicit));
        find->PushButton1()->click();
        QCOMPARE(selectionOf(implicit->editarea()), QStringLiteral("4,7"));
        QCOMPARE(selectionOf(second->editarea()), QStringLiteral("0,3"));

        QVERIFY(Windows::activate(second));
        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        replace->findField()->setText("c\\b");
        replace->replaceField()->setText("C");
        replace->PushButton1()->click();
        QCOMPARE(second->editarea()->Text(), QStringLiteral("cat a b C\nx\ny"));
        QCOMPARE(implicit->editarea()->Text(), QStringLiteral("one cat\ntwo"));

        QVERIFY(Windows::activate(second));
        trigger("EditGotoLine");
        auto* goTo = ImplicitInstance<Window1>::existing();
        goTo->gotolinenumber()->setText("3");
        goTo->PushButton1()->click();
        QCOMPARE(second->editarea()->CaretPos(), 12);
        QCOMPARE(implicit->editarea()->CaretPos(), 7);

        QVERIFY(Windows::activate(second));
        trigger("statmenu");
        QPointer<statswindow> stats = ImplicitInstance<statswindow>::existing();
        QCOMPARE(stats->statwords()->text(), QStringLiteral("4"));
        QCOMPARE(stats->statlines()->text(), QStringLiteral("3"));
        // Asked for again from the other window while open: that window's counts.
        QVERIFY(Windows::activate(implicit));
        trigger("statmenu");
        QCOMPARE(ImplicitInstance<statswindow>::existing(), stats.data());
        QCOMPARE(stats->statwords()->text(), QStringLiteral("2"));
        QCOMPARE(stats->statlines()->text(), QStringLiteral("2"));
    }

    // Replace in a second window changes only that window's text, and the rule for
    // unrecorded changes keeps that window's history truthful as in the first: a
    // replacement rewrites the whole text, so the history goes; no match, no
    // change, and Undo still takes back the typing. The first window's history
    // is untouched either way.
    void replaceInASecondWindowKeepsItsHistoryTruthful_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replaced");   // the second window's text after Replace
        QTest::addColumn<QString>("undone");     // after Undo there, or "" when the history is gone

        QTest::newRow("a match: one more step") << "z" << "abcQ xyQ" << "abcQ xyz";
        QTest::newRow("no match: no step") << "k" << "abcQ xyz" << "abc xyz";
    }

    void replaceInASecondWindowKeepsItsHistoryTruthful()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replaced);
        QFETCH(QString, undone);

        mainwin* implicit = mainWindowWith("a");
        FieldDriver::toEnd(implicit->editarea());
        QTest::keyClicks(implicit->editarea(), QStringLiteral("aa"));
        mainwin* second = Windows::openMainWindow();
        second->editarea()->replaceAllUnrecorded("abc xyz");
        select(second->editarea(), 3, 3);
        QTest::keyClicks(second->editarea(), QStringLiteral("Q"));
        QCOMPARE(FieldDriver::entries(second), 1);

        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        replace->findField()->setText(pattern);
        replace->replaceField()->setText("Q");
        replace->PushButton1()->click();
        FieldDriver::settle();
        QCOMPARE(second->editarea()->Text(), replaced);
        QCOMPARE(implicit->editarea()->Text(), QStringLiteral("aaa"));

        QVERIFY(Windows::activate(second));
        QCOMPARE(FieldDriver::entries(second), replaced.endsWith(u'Q') ? 2 : 1);
        QVERIFY(FieldDriver::choose("EditUndo"));
        QCOMPARE(second->editarea()->Text(), undone);
        QVERIFY(Windows::activate(implicit));
        QVERIFY(FieldDriver::choose("EditUndo"));
        QCOMPARE(implicit->editarea()->Text(), QStringLiteral("a"));
    }

    void returnPressesOk_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("field");
        QTest::newRow("find, Search") << "EditFind" << "Search";
        QTest::newRow("replace, findField") << "EditFindReplace" << "findField";
        QTest::newRow("replace, replaceField") << "EditFindReplace" << "replaceField";
    }

    void returnPressesOk()
    {
        QFETCH(QString, command);
        QFETCH(QString, field);
        mainwin* window = mainWindowWith("cat cat");
        FieldDriver::toEnd(window->editarea());
        QVERIFY(MenuBar1::instance().route(command));
        QTRY_VERIFY(QApplication::activeWindow() != window);
        QPointer<QWidget> tool = QApplication::activeWindow();
        QVERIFY(tool);
        // A search or replacement, if one ran, would change the text or selection.
        for (QLineEdit* edit : tool->findChildren<QLineEdit*>())
            edit->setText("cat");
        auto* edit = tool->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        QTest::keyClick(edit, Qt::Key_Return);
        flushDeletes();
        QVERIFY(tool.isNull());
        QCOMPARE(window->editarea()->Text(), QStringLiteral("cat cat"));
        QCOMPARE(selectionOf(window->editarea()), QStringLiteral("7,7"));
    }

    // --- Find --------------------------------------------------------------

    void findAndNext_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("clicks");   // F: Find, N: Next
        QTest::addColumn<QString>("selections"); // "start,end" after each click

        QTest::newRow("each in turn, then nothing") << "a a a" << "a" << "FNNNF" << "0,1 2,3 4,5 5,5 0,1";
        QTest::newRow("skips the inner occurrence") << "concat cat" << "cat" << "F" << "7,10";
        QTest::newRow("after an occurrence rejected twice") << "a concat cat" << "cat" << "F" << "9,12";
        QTest::newRow("selects the text's own case") << "x CAT" << "cat" << "F" << "2,5";
        QTest::newRow("not found") << "cats" << "cat" << "F" << "0,0";
        QTest::newRow("empty term") << "a b" << "" << "FN" << "0,0 0,0";
        QTest::newRow("across lines") << "cat\ncat\n(cat)" << "CAT" << "FNNN" << "0,3 4,7 9,12 12,12";
    }

    void findAndNext()
    {
        QFETCH(QString, text);
        QFETCH(QString, term);
        QFETCH(QString, clicks);
        QFETCH(QString, selections);

        mainwin* window = mainWindowWith(text);
        FieldDriver::toEnd(window->editarea());
        trigger("EditFind");
        auto* find = ImplicitInstance<findwindow>::existing();
        QVERIFY(find);
        find->Search()->setText(term);
        QStringList seen;
        for (QChar click : clicks) {
            (click == u'F' ? find->PushButton1() : find->PushButton2())->click();
            seen << selectionOf(window->editarea());
        }
        QCOMPARE(seen.join(' '), selections);
        QCOMPARE(find->Search()->text(), term);
    }

    void nextGoesOnFromWhereThePersonPutTheCaret()
    {
        mainwin* window = mainWindowWith("cat cat cat");
        trigger("EditFind");
        auto* find = ImplicitInstance<findwindow>::existing();
        find->Search()->setText("cat");
        select(window->editarea(), 5, 5);
        find->PushButton2()->click();
        QCOMPARE(selectionOf(window->editarea()), QStringLiteral("8,11"));
        find->PushButton4()->click();
        flushDeletes();
        QVERIFY(!ImplicitInstance<findwindow>::existing());
    }

    // --- Replace -------------------------------------------------------------

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message"); // start of the message shown, or ""

        QTest::newRow("every match, any case") << "cat concat Cat" << "cat" << "dog" << "dog condog dog" << "";
        QTest::newRow("dot is a wildcard") << "abc a-c a.c ac" << "a.c" << "X" << "X X X ac" << "";
        QTest::newRow("group references") << "Smith, John\nDoe, Jane" << "(\\w+), (\\w+)" << "\\2 \\1"
                                          << "John Smith\nJane Doe" << "";
        QTest::newRow("group references, dollar") << "Smith, John\nDoe, Jane" << "(\\w+), (\\w+)" << "$2 ${1}"
                                                  << "John Smith\nJane Doe" << "";
        QTest::newRow("a backslash and a dollar sign") << "cost 5" << "(\\d)" << "\\\\$$$1"
                                                       << "cost \\$5" << "";
        QTest::newRow("no match leaves the text") << "abc" << "z+" << "y" << "abc" << "";
        QTest::newRow("whole text, not the selection") << "aaa\naaa" << "(?m)^a" << "b" << "baa\nbaa" << "";
        QTest::newRow("no-break space survives") << QString::fromUtf8("a\u00A0b c") << "c" << "d"
                                                 << QString::fromUtf8("a\u00A0b d") << "";
        QTest::newRow("empty pattern") << "abc" << "" << "x" << "abc" << "The search pattern is empty.";
        QTest::newRow("invalid pattern") << "abc" << "(ab" << "x" << "abc"
                                         << "The search pattern is not valid: missing closing parenthesis at position 3.";
        const QString runaway = QString(100000, u'a') + QStringLiteral("b");
        QTest::newRow("runaway pattern") << runaway << "(a+)+$" << "x" << runaway << "The search was stopped";
        // The engine gives up after the first 'x' has matched: nothing may be replaced.
        const QString late = QStringLiteral("x ") + runaway;
        QTest::newRow("runaway after a match") << late << "x|(a+)+$" << "y" << late << "The search was stopped";
    }

    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QFETCH(QString, message);

        ScriptedModal modal;
        mainwin* window = mainWindowWith(text);
        select(window->editarea(), 0, 1);
        QSignalSpy unrecorded(window->editarea(), &StyledEditField::unrecordedChange);
        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        replace->findField()->setText(pattern);
        replace->replaceField()->setText(replacement);
        replace->PushButton1()->click();

        QCOMPARE(window->editarea()->Text(), expected);
        // A Replace that changed the text is one step of the history, not a
        // change behind its back; one that changed nothing is no step at all.
        QCOMPARE(unrecorded.count(), 0);
        QCOMPARE(FieldDriver::entries(window), expected == text ? 0 : 1);
        if (message.isEmpty()) {
            QCOMPARE(modal.messages, QStringList());
        } else {
            QCOMPARE(modal.messages.size(), 1);
            QVERIFY2(modal.messages.first().startsWith(message), qPrintable(modal.messages.first()));
        }
        QVERIFY(replace->isVisible()); // stays open
    }

    // Replace is one step, "Replace": Undo gives back the text as it was and Redo
    // the replaced one, with the history before it kept, on a text typed in and on
    // a file read in many chunks. The caret keeps its place throughout.
    void replaceIsOneStepTakenBackAndGivenAgain_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("short text") << 3 << false;
        QTest::newRow("file of many chunks") << 60000 << true;
    }

    void replaceIsOneStepTakenBackAndGivenAgain()
    {
        QFETCH(int, lines);
        QFETCH(bool, fromFile);

        QString original;
        for (int i = 0; i < lines; ++i)
            original += QStringLiteral("line%1 snake_Case__x__\n").arg(i);
        ScriptedModal modal;
        mainwin* window = App::mainwin();
        QVERIFY(Windows::activate(window));
        QTemporaryDir dir;
        if (fromFile) {
            const QString file = dir.filePath(QStringLiteral("lines.txt"));
            QVERIFY(TestFiles::putFile(file, original.toLatin1()));
            modal.openAnswers << file;
            QVERIFY(FieldDriver::choose("FileOpen"));
            QTRY_COMPARE(window->editarea()->TextLength(), int(original.size()));
        } else {
            window->editarea()->replaceAllUnrecorded(original);
        }
        StyledEditField* area = window->editarea();
        select(area, 0, 0);
        QTest::keyClicks(area, QStringLiteral("#"));
        original.prepend(u'#');
        select(area, 9, 9);

        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        replace->findField()->setText(QStringLiteral("(\\w+)_case"));
        replace->replaceField()->setText(QStringLiteral("\\1-CASE"));
        replace->PushButton1()->click();
        FieldDriver::settle();
        QString replaced = original;
        replaced.replace(QStringLiteral("snake_Case"), QStringLiteral("snake-CASE"));
        QCOMPARE(area->Text(), replaced);
        QCOMPARE(area->CaretPos(), 9);
        QVERIFY(modal.messages.isEmpty());

        QVERIFY(Windows::activate(window));
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Replace"));
        QVERIFY(FieldDriver::choose("EditUndo"));
        QCOMPARE(area->Text(), original);
        QCOMPARE(area->CaretPos(), 9);
        QCOMPARE(FieldDriver::caption("EditRedo"), QStringLiteral("Redo Replace"));
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Typing"));

        QVERIFY(FieldDriver::choose("EditRedo"));
        QCOMPARE(area->Text(), replaced);
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Replace"));
        // Twice round, so the text handed back by the first Undo serves again.
        QVERIFY(FieldDriver::choose("EditUndo"));
        QVERIFY(FieldDriver::choose("EditRedo"));
        QCOMPARE(area->Text(), replaced);
        QVERIFY(FieldDriver::choose("EditUndo"));
        QVERIFY(FieldDriver::choose("EditUndo"));
        QCOMPARE(area->Text(), original.mid(1));
    }

    // Undoing Replace puts the whole old text back, so a change the history does
    // not record drops the history wherever it lands, even after the end: else
    // Undo would silently take that change away too.
    void unrecordedChangeAfterReplaceDropsTheHistory()
    {
        ScriptedModal modal;
        mainwin* window = mainWindowWith(QStringLiteral("one two"));
        StyledEditField* area = window->editarea();
        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        replace->findField()->setText(QStringLiteral("two"));
        replace->replaceField()->setText(QStringLiteral("2"));
        replace->PushButton1()->click();
        QVERIFY(Windows::activate(window));
        FieldDriver::toEnd(area);
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Undo Replace"));
        QTest::keyClick(area, Qt::Key_Tab);   // spaces, outside the history
        FieldDriver::settle();
        const QString tabbed = area->Text();
        QVERIFY2(tabbed.startsWith(QStringLiteral("one 2 ")), qPrintable(tabbed));
        QCOMPARE(FieldDriver::caption("EditUndo"), QStringLiteral("Can't Undo"));
        QVERIFY(!FieldDriver::choose("EditUndo"));
        QCOMPARE(area->Text(), tabbed);
    }

    // Resting the pointer on the replacement field shows how to name a group.
    void replacementFieldTellsHowToNameAGroup()
    {
        mainwin* window = mainWindowWith(QStringLiteral("text"));
        QVERIFY(window);
        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        QVERIFY(replace);
        QLineEdit* field = replace->replaceField();
        QHelpEvent hover(QEvent::ToolTip, QPoint(10, 10), field->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(field, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        for (const char* spelling : {"\\1", "$1", "${1}", "\\\\", "$$"})
            QVERIFY2(QToolTip::text().contains(QLatin1String(spelling)), qPrintable(QToolTip::text()));
        QToolTip::hideText();
    }

    // A runaway pattern on a text of a few megabytes: the search runs beside the
    // interface, whose event loop goes on; after half a second a progress dialog
    // offers Cancel. Cancelled, or given up by the engine, the text and its
    // history are as they were. Each try at the first lines stays within the
    // engine's limits (only the person can stop those); the run of a's at the end
    // is more than the engine allows.
    void runawayReplaceKeepsTheEditorRunning_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("engine gives up") << false;
    }

    void runawayReplaceKeepsTheEditorRunning()
    {
        QFETCH(bool, cancel);
        QString text = (QString(22, u'a') + QStringLiteral("b\n")).repeated(60);
        const QString filler = QStringLiteral("lorem ipsum dolor sit\n");
        text += filler.repeated((4 << 20) / filler.size());
        text += QString(60, u'a') + QStringLiteral("b\n");
        ScriptedModal modal;
        mainwin* window = mainWindowWith(text);
        FieldDriver::toEnd(window->editarea());
        QTest::keyClick(window->editarea(), Qt::Key_Z);
        text += u'z';
        const int entries = FieldDriver::entries(window);
        QCOMPARE(entries, 1);
        QSignalSpy unrecorded(window->editarea(), &StyledEditField::unrecordedChange);
        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        replace->findField()->setText("(a+)+$");
        replace->replaceField()->setText("x");

        // The event loop turns while the search runs: the progress dialog shows,
        // and its Cancel is pressed as a person would, once it is there. Should
        // Cancel not stop the search, the engine gives up on the last line and says so.
        QElapsedTimer clock;
        int ticks = 0;
        bool progressShown = false;
        bool cancelled = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                    if (progress->isVisible()) {
                        progressShown = true;
                        if (cancel && !cancelled) {
                            cancelled = true;
                            progress->findChild<QPushButton*>()->click();
                        }
                    }
        });
        tick.start(20);
        clock.start();
        replace->PushButton1()->click();
        const qint64 took = clock.elapsed();
        tick.stop();

        QVERIFY(progressShown);
        if (cancel) {
            QVERIFY(cancelled);
            QVERIFY2(modal.messages.isEmpty(), qPrintable(modal.messages.join('|')));
        } else {
            QCOMPARE(modal.messages.size(), 1);
            QVERIFY2(modal.messages[0].startsWith("The search was stopped"), qPrintable(modal.messages[0]));
        }
        QVERIFY(window->editarea()->Text() == text);
        QCOMPARE(unrecorded.count(), 0);
        QCOMPARE(FieldDriver::entries(window), entries);
        QVERIFY(replace->isVisible());
        qInfo("%s after %lld ms on %lld characters, %d ticks of the event loop meanwhile",
              cancel ? "cancelled" : "gave up", took, qint64(text.size()), ticks);
    }

    // A person who types while the search runs (before the progress dialog
    // blocks the windows) keeps what they typed: the search reads no more of the
    // changed text, and what it found in the text as it was is dropped.
    void typingDuringReplaceKeepsTheTyping()
    {
        QString text = (QString(22, u'a') + QStringLiteral("b\n")).repeated(60);
        const QString filler = QStringLiteral("lorem ipsum dolor sit\n");
        text += filler.repeated(qsizetype(RegexReplace::DefaultWindow) / filler.size() + 1000);
        ScriptedModal modal;
        mainwin* window = mainWindowWith(text);
        FieldDriver::toEnd(window->editarea());
        trigger("EditFindReplace");
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        replace->findField()->setText("(a+)+$|lorem");
        replace->replaceField()->setText("x");
        QTimer::singleShot(100, window->editarea(),
                           [window] { QTest::keyClick(window->editarea(), Qt::Key_Z); });
        replace->PushButton1()->click();
        QVERIFY(window->editarea()->Text() == text + u'z');
        QCOMPARE(modal.messages, QStringList());
        QVERIFY(replace->isVisible());
    }

    // --- Go to line ------------------------------------------------------------

    void goToLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        // Fifteen lines "xx": line n starts at 3 * (n - 1).
        QTest::newRow("first line") << "1" << 0;
        QTest::newRow("third line") << "3" << 6;
        QTest::newRow("fraction truncated") << "2.9" << 3;
        QTest::newRow("below one but not below zero") << "0.5" << 0;
        QTest::newRow("trailing text") << "12abc" << 33;
        QTest::newRow("leading blanks and sign") << " +4" << 9;
        QTest::newRow("exponent") << "1e1" << 27;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("no number") << "abc" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("negative") << "-3" << 0;
        QTest::newRow("last line") << "15" << 42;
        QTest::newRow("past the end") << "99" << 42;
        QTest::newRow("far past the end") << "1e400" << 42;
    }

    void goToLine()
    {
        QFETCH(QString, typed);
        QFETCH(int, caret);
        QString text;
        for (int line = 0; line < 15; ++line)
            text += line ? QStringLiteral("\nxx") : QStringLiteral("xx");
        mainwin* window = mainWindowWith(text);
        select(window->editarea(), 20, 25);
        trigger("EditGotoLine");
        QPointer<Window1> goTo = ImplicitInstance<Window1>::existing();
        goTo->gotolinenumber()->setText(typed);
        goTo->PushButton1()->click();
        QCOMPARE(selectionOf(window->editarea()), QStringLiteral("%1,%1").arg(caret));
        flushDeletes();
        QVERIFY(goTo.isNull());
    }

    void goToLineCloseOnlyCloses()
    {
        mainwin* window = mainWindowWith("a\nb\nc");
        select(window->editarea(), 1, 1);
        trigger("EditGotoLine");
        QPointer<Window1> goTo = ImplicitInstance<Window1>::existing();
        goTo->gotolinenumber()->setText("3");
        goTo->PushButton2()->click();
        flushDeletes();
        QVERIFY(goTo.isNull());
        QCOMPARE(window->editarea()->CaretPos(), 1);
    }

    // --- Statistics ----------------------------------------------------------

    void statistics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("counts"); // words lines characters

        QTest::newRow("empty") << "" << "0 0 0";
        QTest::newRow("three words") << "one two three" << "3 1 13";
        QTest::newRow("two spaces") << "one  two" << "3 1 8";
        QTest::newRow("leading space") << " one" << "2 1 4";
        QTest::newRow("tab does not separate") << "one\ttwo" << "1 1 7";
        QTest::newRow("two lines") << "ab\ncd" << "1 2 5";
        QTest::newRow("final line feed") << "ab\ncd\n" << "1 3 6";
        QTest::newRow("lines and an emoji") << QString::fromUtf8("ab\n\xF0\x9F\x98\x80\nc") << "1 3 6";
        QTest::newRow("emoji") << QString::fromUtf8("a \xF0\x9F\x98\x80 b") << "3 1 5";
        QTest::newRow("family emoji") << QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7")
                                      << "1 1 1";
        QTest::newRow("combining accent") << QString::fromUtf8("e\xCC\x81t\xC3\xA9") << "1 1 3";
        QTest::newRow("two flags") << QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")
                                   << "1 1 2";
    }

    void statistics()
    {
        QFETCH(QString, text);
        QFETCH(QString, counts);
        mainWindowWith(text);
        trigger("statmenu");
        auto* stats = ImplicitInstance<statswindow>::existing();
        QCOMPARE(QStringList({stats->statwords()->text(), stats->statlines()->text(),
                              stats->statchars()->text()}).join(' '),
                 counts);
    }

    void statisticsKeepTheirCountsUntilReopened()
    {
        mainwin* window = mainWindowWith("one two");
        trigger("statmenu");
        QPointer<statswindow> stats = ImplicitInstance<statswindow>::existing();
        window->editarea()->replaceAllUnrecorded("one two three four");
        trigger("statmenu");
        QCOMPARE(ImplicitInstance<statswindow>::existing(), stats.data());
        QCOMPARE(stats->statwords()->text(), QStringLiteral("2"));
        stats->PushButton1()->click();
        flushDeletes();
        QVERIFY(stats.isNull());
        trigger("statmenu");
        QCOMPARE(ImplicitInstance<statswindow>::existing()->statwords()->text(), QStringLiteral("4"));
    }

    // The window reads the text area in its stored pieces: a text built by many
    // small insertions, each a piece of its own, counts as the same text whole.
    void statisticsCountTheAreaInPieces()
    {
        QRandomGenerator random(7);
        for (const QString& text : piecewiseTexts()) {
            mainwin* window = mainWindowWith(QString());
            StyledEditField* area = window->editarea();
            // Inserted from the end backwards, one to three units at a time, so that
            // no piece joins the one before it.
            for (qsizetype end = text.size(); end > 0;) {
                const qsizetype size = qMin<qsizetype>(end, random.bounded(1, 4));
                area->setSelStart(0);
                area->replaceSelectionUnrecorded(text.mid(end - size, size));
                end -= size;
            }
            trigger("statmenu");
            auto* stats = ImplicitInstance<statswindow>::existing();
            stats->countAgain();
            const TextCount::Counts whole = TextCount::count(area->Text());
            QCOMPARE(QStringList({stats->statwords()->text(), stats->statlines()->text(),
                                  stats->statchars()->text()}),
                     QStringList({QString::number(whole.words), QString::number(whole.lines),
                                  QString::number(whole.characters)}));
        }
    }

    // --- About -----------------------------------------------------------------

    void aboutShowsTheProductLine()
    {
        mainWindowWith("");
        trigger("AboutAbout");
        QTRY_VERIFY(QApplication::activeWindow() != App::mainwin());
        QWidget* about = QApplication::activeWindow();
        QVERIFY(about && about->objectName() == "aboutWindow");
        auto* label = about->findChild<QLabel*>("Label1");
        QCOMPARE(label->text(), QStringLiteral("Vorlen Text Editor 1.0"));
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QPointer<QWidget> guard = about;
        about->findChild<QPushButton*>("PushButton1")->click();
        flushDeletes();
        QVERIFY(guard.isNull());
    }
};

VORLEN_TEST_MAIN(ToolsTest)
#include "tst_tools.moc"
