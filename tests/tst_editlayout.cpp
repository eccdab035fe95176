// The text area's own layout of an edited line must match what Qt's plain layout
// gives the same text: same wrap points, same line count, same height. A line
// without spaces is laid out in time that grows only with its length.
#include "TestMain.h"

#include "styled/StyledEditField.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

namespace {
// Each visual line of block as "start+length".
QStringList linesOf(const QTextBlock& block)
{
    QStringList lines;
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        lines << QStringLiteral("%1+%2").arg(layout->lineAt(i).textStart()).arg(layout->lineAt(i).textLength());
    return lines;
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
        QPlainTextEdit reference;
        for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&field), &reference}) {
            edit->resize(400, 300);
            edit->setPlainText(text);
            edit->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        QCOMPARE(field.viewport()->width(), reference.viewport()->width());

        for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&field), &reference}) {
            QTextCursor cursor(edit->document()->findBlockByNumber(1));
            cursor.setPosition(cursor.position() + at);
            cursor.insertText(insert);
        }
        const QTextBlock edited = field.document()->findBlockByNumber(1);
        const QTextBlock expected = reference.document()->findBlockByNumber(1);
        QVERIFY(linesOf(edited).size() > 1); // the line really wraps
        QCOMPARE(linesOf(edited), linesOf(expected));
        QCOMPARE(edited.lineCount(), expected.lineCount());
        QCOMPARE(field.document()->lineCount(), reference.document()->lineCount());
        QCOMPARE(field.document()->documentLayout()->blockBoundingRect(edited).height(),
                 reference.document()->documentLayout()->blockBoundingRect(expected).height());
    }

    // A line of a megabyte without a space (base64, minified code) is laid out in
    // linear time: Qt's word wrapping would look ahead for a space from every
    // line it makes, which takes minutes here. Ordinary text keeps word wrapping.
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
        QCOMPARE(field.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

        QElapsedTimer clock;
        clock.start();
        if (arrival == QLatin1String("whole")) {
            field.replaceAllUnrecorded(run);
        } else if (arrival == QLatin1String("pieces")) {
            field.replaceAllUnrecorded([&](const StyledEditField::TextPieces& append) {
                for (qsizetype at = 0; at < run.size(); at += 700) // no piece is a long run
                    append(run.mid(at, 700));
                return true;
            });
        } else if (arrival == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(run);
            field.paste();
        } else {
            field.replaceSelectionUnrecorded(run);
        }
        const QTextBlock block = field.document()->lastBlock();
        const QRectF laidOut = field.document()->documentLayout()->blockBoundingRect(block);
        field.viewport()->repaint();
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(field.wordWrapMode(), QTextOption::WrapAnywhere);
        QVERIFY(block.layout()->lineCount() > 1000);
        QVERIFY(laidOut.height() > 1000);

        // A whole new text without such a run wraps at words again.
        const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(40);
        field.replaceAllUnrecorded(words);
        QCOMPARE(field.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        const QTextBlock prose = field.document()->firstBlock();
        field.document()->documentLayout()->blockBoundingRect(prose);
        QVERIFY(prose.layout()->lineCount() > 1);
        for (int i = 1; i < prose.layout()->lineCount(); ++i)
            QCOMPARE(words.at(prose.layout()->lineAt(i).textStart() - 1), QLatin1Char(' '));
    }
};

VORLEN_TEST_MAIN(EditLayoutTest)
#include "tst_editlayout.moc"
