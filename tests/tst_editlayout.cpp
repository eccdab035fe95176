// SPDX-License-Identifier: GPL-3.0-or-later
// The text area's rows of an edited line must be those Qt's own layout gives the
// same text laid out whole: same wrap points. A line without spaces is laid out
// in time that grows only with its length, and still wraps into rows.
#include "TestMain.h"

#include "styled/StyledEditField.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextLayout>

namespace {
// The text area's rows of the line starting at lineStart, as "start+length" inside it.
QStringList rowsOf(const StyledEditField& field, int lineStart, int lineLength)
{
    QStringList rows;
    qint64 at = lineStart;
    while (true) {
        qint64 start = 0, end = 0;
        field.rowBounds(at, &start, &end);
        rows << QStringLiteral("%1+%2").arg(start - lineStart).arg(end - start);
        if (end >= lineStart + lineLength || end <= at)
            break;
        at = end;
    }
    return rows;
}

// Qt's rows of text laid out whole at width, wrapping as the area wraps.
QStringList qtRowsOf(const QString& text, const QFont& font, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(80);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine())
        row.setLineWidth(width);
    layout.endLayout();
    QStringList rows;
    for (int i = 0; i < layout.lineCount(); ++i)
        rows << QStringLiteral("%1+%2").arg(layout.lineAt(i).textStart()).arg(layout.lineAt(i).textLength());
    return rows;
}
}

class EditLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void editedLineWrapsAsQtWould_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<int>("at"); // offset in the long line
        QTest::newRow("one letter") << "x" << 40;
        QTest::newRow("a word that moves a wrap point") << "wonderfully " << 10;
        QTest::newRow("enough to add a line") << QString(120, QLatin1Char('w')) << 0;
    }

    void editedLineWrapsAsQtWould()
    {
        QFETCH(QString, insert);
        QFETCH(int, at);
        const QString longLine = QString("lorem ipsum dolor sit amet ").repeated(12);
        const QString text = "first line\n" + longLine + "\nlast line";

        StyledEditField field;
        field.resize(400, 300);
        field.replaceAllUnrecorded(text);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        const int lineStart = field.CharPosAtLineNum(1);
        const QStringList before = rowsOf(field, lineStart, int(longLine.size()));

        field.setSelStart(lineStart + at);
        field.setSelText(insert);
        const QString edited = field.LineText(1);
        QCOMPARE(edited, QString(longLine).insert(at, insert));
        const QStringList rows = rowsOf(field, lineStart, int(edited.size()));
        QVERIFY(rows.size() > 1); // the line really wraps
        // The text's width inside the area: the viewport less its margins.
        const QRect first = field.CaretRectAt(0);
        const qreal width = field.viewport()->width() - 2 * first.left();
        QCOMPARE(rows, qtRowsOf(edited, field.font(), width));
        QCOMPARE(before, qtRowsOf(longLine, field.font(), width));
        QCOMPARE(field.LineCount(), 3);
    }

    // A line of a megabyte without a space (base64, minified code) is laid out in
    // time that grows only with its length, and wraps into rows all the same;
    // ordinary text after it wraps at words.
    void longRunsWrapAnywhere_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::newRow("whole text") << "whole";
        QTest::newRow("in pieces, as Open reads") << "pieces";
        QTest::newRow("pasted") << "paste";
        QTest::newRow("put in place of the selection") << "selection";
    }

    void longRunsWrapAnywhere()
    {
        QFETCH(QString, arrival);
        const QString run(1 << 20, QLatin1Char('Q'));
        StyledEditField field;
        field.resize(400, 300);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.replaceAllUnrecorded(QStringLiteral("before "));

        QElapsedTimer clock;
        clock.start();
        if (arrival == QLatin1String("whole")) {
            field.replaceAllUnrecorded(run);
        } else if (arrival == QLatin1String("pieces")) {
            field.replaceAllUnrecorded([&](const StyledEditField::TextPieces& append) {
                for (qsizetype at = 0; at < run.size(); at += 700)
                    append(run.mid(at, 700));
                return true;
            });
        } else if (arrival == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(run);
            field.setSelStart(field.TextLength());
            field.paste();
        } else {
            field.setSelStart(field.TextLength());
            field.replaceSelectionUnrecorded(run);
        }
        field.setSelStart(field.TextLength());
        field.ensureCaretVisible();
        field.viewport()->repaint();
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // The line's rows count on the scroll bar: far more than a screen of them.
        QVERIFY(field.verticalScrollBar()->maximum() > 1000);
        qint64 start = 0, end = 0;
        field.rowBounds(field.TextLength() / 2, &start, &end);
        QVERIFY(end - start > 10);
        QVERIFY(end - start < 200);

        // A whole new text without such a run wraps at words.
        const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(40);
        field.replaceAllUnrecorded(words);
        const QStringList rows = rowsOf(field, 0, int(words.size()));
        QVERIFY(rows.size() > 1);
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(words.at(rows.at(i).section(QLatin1Char('+'), 0, 0).toInt() - 1), QLatin1Char(' '));
    }
};

VORLEN_TEST_MAIN(EditLayoutTest)
#include "tst_editlayout.moc"
