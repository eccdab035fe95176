// SPDX-License-Identifier: GPL-3.0-or-later
// Find never leaves its match hidden (under its own window, the Replace window or
// outside the view), and Replace leaves the caret and the view where they were.
#include "FieldDriver.h"
#include "TestMain.h"
#include "Windows.h"

#include "app/App.h"
#include "base/ImplicitInstance.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"
#include "tools/findwindow.h"
#include "tools/replaceWindow.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace {

mainwin* frontWindowWith(const QString& text)
{
    mainwin* window = App::mainwin();
    Windows::activate(window);
    window->move(0, 0);
    window->editarea()->replaceAllUnrecorded(text);
    return window;
}

void placeCaret(StyledEditField* area, int position)
{
    area->setSelStart(position);
}

// Where the selection stands on the screen, in global coordinates.
QRect selectionOnScreen(StyledEditField* area)
{
    const int start = area->SelStart();
    const QRect local =
        area->CaretRectAt(start).united(area->CaretRectAt(start + area->SelLength()));
    return QRect(area->viewport()->mapToGlobal(local.topLeft()), local.size());
}

bool inView(StyledEditField* area)
{
    const QRect view(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
    return view.contains(selectionOnScreen(area));
}

QString lines(int count, int wordAt, const QString& word)
{
    QStringList all;
    for (int i = 0; i < count; ++i)
        all << (i == wordAt ? QStringLiteral("here is the %1 at last").arg(word)
                            : QStringLiteral("line %1 of filler").arg(i));
    return all.join(QLatin1Char('\n'));
}

} // namespace

class KeepingPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::closeAll(); }

    void findMovesAsideAndScrollsItsMatchIntoView_data()
    {
        QTest::addColumn<int>("matchLine");
        QTest::addColumn<bool>("replaceOpen");
        QTest::newRow("match on screen, under Find") << 3 << false;
        QTest::newRow("match far down, scrolled to") << 400 << false;
        QTest::newRow("under Find and Replace") << 5 << true;
    }

    void findMovesAsideAndScrollsItsMatchIntoView()
    {
        QFETCH(int, matchLine);
        QFETCH(bool, replaceOpen);
        mainwin* window = frontWindowWith(lines(500, matchLine, QStringLiteral("needle")));
        StyledEditField* area = window->editarea();
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();

        // Where the match will show: its line, once in view.
        area->setSelStart(area->CharPosAtLineNum(matchLine));
        area->ensureCaretVisible();
        QCoreApplication::processEvents();
        const QRect line(area->viewport()->mapToGlobal(area->CaretRect().topLeft()),
                         QSize(area->viewport()->width(), area->CaretRect().height()));
        placeCaret(area, 0);
        area->verticalScrollBar()->setValue(0);

        QList<QWidget*> covering;
        if (replaceOpen) {
            MenuBar1::instance().item(QStringLiteral("EditFindReplace"))->trigger();
            auto* replace = ImplicitInstance<replaceWindow>::existing();
            QVERIFY(replace);
            replace->move(line.left() + 60, line.top() - 40);
            covering << replace;
        }
        MenuBar1::instance().item(QStringLiteral("EditFind"))->trigger();
        auto* find = ImplicitInstance<findwindow>::existing();
        QVERIFY(find);
        find->move(line.left() + 10, line.top() - 30);
        covering << find;
        for (QWidget* tool : covering)
            QVERIFY(tool->frameGeometry().intersects(line));

        find->Search()->setText(QStringLiteral("needle"));
        find->PushButton1()->click();
        QCoreApplication::processEvents();

        QCOMPARE(area->SelText(), QStringLiteral("needle"));
        QCOMPARE(area->LineNumAtCharPos(area->SelStart()),
                 matchLine);
        QVERIFY(inView(area));
        const QRect match = selectionOnScreen(area);
        for (QWidget* tool : covering) {
            QVERIFY2(!tool->frameGeometry().intersects(match),
                     qPrintable(tool->objectName()));
            QVERIFY2(room.contains(tool->frameGeometry()), qPrintable(tool->objectName()));
        }
    }

    void findLeavesAWindowThatCoversNothingAlone()
    {
        mainwin* window = frontWindowWith(QStringLiteral("the needle is here"));
        MenuBar1::instance().item(QStringLiteral("EditFind"))->trigger();
        auto* find = ImplicitInstance<findwindow>::existing();
        QVERIFY(find);
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint away(room.right() - find->width(), room.bottom() - find->height());
        find->move(away);
        QVERIFY(!find->frameGeometry().intersects(
            QRect(window->editarea()->viewport()->mapToGlobal(QPoint(0, 0)), QSize(300, 40))));
        find->Search()->setText(QStringLiteral("needle"));
        find->PushButton1()->click();
        QCOMPARE(window->editarea()->SelText(), QStringLiteral("needle"));
        QCOMPARE(find->pos(), away);
    }

    void replaceKeepsCaretAndView_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<bool>("scrolled");   // the view is scrolled down before

        const QString many = lines(400, 350, QStringLiteral("cat"));
        const int inLine300 = int(many.indexOf(QStringLiteral("line 300 "))) + 5;
        QTest::newRow("deep in a long text") << many << inLine300 << "filler" << "stuffing"
                                             << inLine300 << true;
        QTest::newRow("caret past the new end") << "aaaaaaaa" << 8 << "a+" << "b" << 1 << false;
        QTest::newRow("never inside a character") << "xxxx" << 3 << "x" << QString::fromUtf8("😀")
                                                  << 2 << false;
    }

    void replaceKeepsCaretAndView()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(int, caretAfter);
        QFETCH(bool, scrolled);
        mainwin* window = frontWindowWith(text);
        StyledEditField* area = window->editarea();
        placeCaret(area, caret);
        area->ensureCaretVisible();
        QCoreApplication::processEvents();
        const int firstShown = area->verticalScrollBar()->value();
        QCOMPARE(firstShown > 0, scrolled);

        MenuBar1::instance().item(QStringLiteral("EditFindReplace"))->trigger();
        auto* replace = ImplicitInstance<replaceWindow>::existing();
        QVERIFY(replace);
        replace->findField()->setText(pattern);
        replace->replaceField()->setText(replacement);
        replace->PushButton1()->click();
        QCoreApplication::processEvents();

        QVERIFY(area->Text() != text);
        QCOMPARE(area->CaretPos(), caretAfter);
        QVERIFY(area->SelLength() == 0);
        QCOMPARE(area->verticalScrollBar()->value(), firstShown);
    }
};

VORLEN_TEST_MAIN(KeepingPlaceTest)
#include "tst_keepingplace.moc"
