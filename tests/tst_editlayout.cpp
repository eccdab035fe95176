// The text area's own layout of an edited line must match what Qt's plain layout
// gives the same text: same wrap points, same line count, same height.
#include "TestMain.h"

#include "styled/StyledEditField.h"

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
};

VORLEN_TEST_MAIN(EditLayoutTest)
#include "tst_editlayout.moc"
