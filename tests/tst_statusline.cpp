// SPDX-License-Identifier: GPL-3.0-or-later
// The status line: the column counts characters as a person sees them, stays
// right along a very long line as it is edited, and no label runs into the next.
#include "TestMain.h"
#include "Windows.h"

#include "editor/ColumnCounter.h"
#include "editor/mainwin.h"
#include "styled/StyledEditField.h"

#include <QComboBox>
#include <QLabel>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

namespace {

// The column as Statistics would count it: the grapheme clusters of the line's
// text before position, plus one.
qint64 plainColumn(const QString& text, int position)
{
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
    const QString before = text.mid(lineStart, position - lineStart);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, before);
    qint64 clusters = 0;
    while (finder.toNextBoundary() != -1)
        ++clusters;
    return clusters + 1;
}

QList<QWidget*> statusControls(mainwin* window)
{
    return {window->Linenumber(), window->colnumber(), window->inslabel(), window->tablabel(),
            window->Popuptab()};
}

} // namespace

class StatusLineTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Windows::closeAll(); }

    void columnCountsWhatAPersonSees_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");   // in UTF-16 units
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("column");

        QTest::newRow("plain letters") << "abc" << 3 << "ln: 1" << "col: 4";
        QTest::newRow("emoji with a skin tone") << QString::fromUtf8("👍🏽x") << 4 << "ln: 1" << "col: 2";
        QTest::newRow("family joined by ZWJ") << QString::fromUtf8("👨‍👩‍👧") << 8 << "ln: 1" << "col: 2";
        QTest::newRow("flag") << QString::fromUtf8("🇫🇷🇩🇪") << 8 << "ln: 1" << "col: 3";
        QTest::newRow("e with a combining acute") << QStringLiteral("ce\u0301") << 3 << "ln: 1" << "col: 3";
        QTest::newRow("n with a combining tilde and ñ") << QStringLiteral("n\u0303\u00F1") << 3
                                                        << "ln: 1" << "col: 3";
        // What the report saw: 7 characters, 19 units; "col: 20" before.
        QTest::newRow("the report's line") << QString::fromUtf8("👍🏽👩🏾‍💻e\u0301ñn\u0303a🇫🇷")
                                           << 19 << "ln: 1" << "col: 8";
        QTest::newRow("second line") << QString::fromUtf8("ab👍🏽\n😀x") << 10 << "ln: 2" << "col: 3";
        QTest::newRow("start of a line") << QString::fromUtf8("😀\n😀") << 3 << "ln: 2" << "col: 1";
    }

    void columnCountsWhatAPersonSees()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, line);
        QFETCH(QString, column);
        QCOMPARE(plainColumn(text, caret), column.mid(5).toLongLong());   // the fixture agrees
        mainwin* window = Windows::openMainWindow();
        window->editarea()->replaceAllUnrecorded(text);
        window->editarea()->setSelStart(caret);
        QCOMPARE(window->Linenumber()->text(), line);
        QCOMPARE(window->colnumber()->text(), column);
    }

    void typedCharactersCountOnce()
    {
        mainwin* window = Windows::openMainWindow();
        for (const QString& c : {QStringLiteral("e"), QStringLiteral("\u0301"), QString::fromUtf8("😀"),
                                 QStringLiteral("a"), QStringLiteral("b")})
            QTest::sendKeyEvent(QTest::Click, window->editarea(), Qt::Key_unknown, c, Qt::NoModifier);
        QCOMPARE(window->editarea()->Text(), QString::fromUtf8("e\u0301😀ab"));
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 5"));
        QTest::keyClick(window->editarea(), Qt::Key_Left);
        QTest::keyClick(window->editarea(), Qt::Key_Left);
        QTest::keyClick(window->editarea(), Qt::Key_Left);   // over the emoji at once
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 2"));
    }

    // A typed letter is painted and sent on its own: the status line, which follows
    // it, is painted after it, and still ends showing the caret's column.
    void typedLetterPaintsBeforeTheStatusLine()
    {
        mainwin* window = Windows::openMainWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // Each paint of the window (its update request) paints what was changed
        // by then, and sends it to the screen.
        struct PaintOrder : QObject {
            QStringList events;
            QWidget* window = nullptr;
            QLabel* column = nullptr;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (watched == window && event->type() == QEvent::UpdateRequest)
                    events << QStringLiteral("window paint");
                else if (watched != window && event->type() == QEvent::Paint)
                    events << (watched == column ? column->text() : QStringLiteral("text"));
                return false;
            }
        } order;
        order.window = window->window();
        order.column = window->colnumber();
        order.window->installEventFilter(&order);
        window->editarea()->viewport()->installEventFilter(&order);
        window->colnumber()->installEventFilter(&order);
        QTest::keyClicks(window->editarea(), QStringLiteral("abc"));
        QTRY_VERIFY(order.events.contains(QStringLiteral("col: 4")));   // the labels' held repaint is done
        order.events.clear();
        QTest::keyClick(window->editarea(), 'd');
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 5"));   // the text at once
        QTRY_VERIFY(order.events.contains(QStringLiteral("col: 5")));
        const qsizetype text = order.events.indexOf(QStringLiteral("text"));
        const qsizetype column = order.events.indexOf(QStringLiteral("col: 5"));
        QVERIFY2(text >= 0 && order.events.mid(text, column - text).contains(QStringLiteral("window paint")),
                 qPrintable(order.events.join(u", ")));
        QCOMPARE(order.events.last(), QStringLiteral("col: 5"));
    }

    // A selection that collapses onto its end leaves the caret where it was, so
    // only the selection reports the move: the labels must still follow it.
    void labelsFollowASelectionThatCollapses()
    {
        mainwin* window = Windows::openMainWindow();
        StyledEditField* field = window->editarea();
        field->replaceAllUnrecorded(QStringLiteral("line one\nline two"));
        QTest::keyClick(field, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 1"));   // its start
        QTest::keyClick(field, Qt::Key_Right);
        QCOMPARE(field->SelLength(), 0);
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 5"));

        // As Next does: select, then put the caret after the selection.
        field->setSelStart(9);
        field->setSelLength(4);
        QCOMPARE(window->Linenumber()->text(), QStringLiteral("ln: 2"));
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 1"));
        field->setSelStart(13);
        field->setSelLength(0);
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 5"));
    }

    // A line far longer than the checkpoint step, edited in turn at its end, in its
    // middle and before its start: every column agrees with a count from scratch.
    void longLineColumnsStayRightAsItChanges()
    {
        QRandomGenerator random(15);
        const QStringList pieces = {QStringLiteral("a"), QStringLiteral("e\u0301"),
                                    QString::fromUtf8("👍🏽"), QStringLiteral(" "),
                                    QString::fromUtf8("🇫🇷"), QStringLiteral("\u00F1")};
        QString line;
        while (line.size() < 5 * ColumnCounter::Step)
            line += pieces[random.bounded(int(pieces.size()))];
        StyledEditField field;
        field.replaceAllUnrecorded(QStringLiteral("first line\n") + line);
        ColumnCounter counter;
        QObject::connect(&field, &StyledEditField::textChangedAt,
                         [&](int position, int, int) { counter.textChanged(position); });

        auto check = [&](const char* when) {
            const QString text = field.Text();
            const int size = int(text.size());
            QList<int> probes = {11, size, size - 1, size / 2, 12, size - ColumnCounter::Step - 3};
            for (int i = 0; i < 40; ++i)
                probes << 11 + random.bounded(size - 11);
            for (int position : probes) {
                if (position > 0 && position < size && text[position].isLowSurrogate())
                    --position;   // a caret never stands inside a character
                QVERIFY2(counter.column(field, position) == plainColumn(text, position),
                         qPrintable(QStringLiteral("%1, at %2").arg(QLatin1String(when)).arg(position)));
            }
        };
        check("fresh");
        QVERIFY(counter.checkpoints() >= 4);

        field.setSelStart(field.TextLength());
        field.setSelText(QString::fromUtf8("🏽x"));   // a modifier joining the last emoji, or not
        check("typed at the end");
        field.setSelStart(11 + 2 * ColumnCounter::Step + 1);
        field.setSelText(QStringLiteral("\u0301\u0301z"));
        check("typed in the middle");
        field.removeText(11 + ColumnCounter::Step, 11 + 3 * ColumnCounter::Step);
        check("a stretch deleted");
        field.setSelStart(2);
        field.setSelText(QStringLiteral("longer "));
        check("the line before it changed");
        field.removeText(17, 18);   // the line break: the two lines become one
        check("joined to the line before");
    }

    void labelsNeverOverlap_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("column");
        QTest::newRow("design texts") << "Line: 0" << "Col: 0";
        QTest::newRow("small") << "ln: 1" << "col: 1";
        QTest::newRow("the report's long line") << "ln: 1" << "col: 10485793";
        QTest::newRow("largest") << "ln: 2147483647" << "col: 2147483647";
    }

    void labelsNeverOverlap()
    {
        QFETCH(QString, line);
        QFETCH(QString, column);
        mainwin* window = Windows::openMainWindow();
        window->Linenumber()->setText(line);
        window->colnumber()->setText(column);
        window->layoutStatusLine();
        const QList<QWidget*> controls = statusControls(window);
        for (int i = 0; i < controls.size(); ++i) {
            QWidget* control = controls[i];
            QVERIFY(control->parentWidget()->rect().contains(control->geometry()));
            if (auto* label = qobject_cast<QLabel*>(control))   // the whole text shows
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(!control->geometry().intersects(controls[j]->geometry()),
                         qPrintable(control->objectName() + " " + controls[j]->objectName()));
        }
        // Short texts leave every control at its design position.
        if (column.size() < 8) {
            QCOMPARE(window->colnumber()->x(), 115);
            QCOMPARE(window->inslabel()->x(), 209);
            QCOMPARE(window->Popuptab()->geometry(), QRect(351, 526, 80, 28));
        }
    }
};

VORLEN_TEST_MAIN(StatusLineTest)
#include "tst_statusline.moc"
