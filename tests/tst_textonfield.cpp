// SPDX-License-Identifier: GPL-3.0-or-later
// Text operations over a real text area: the file codec's text shown and taken
// back, and whole-word search reading the area's stored pieces.
#include "TestFiles.h"
#include "TextFileCases.h"

#include "styled/StyledEditField.h"
#include "text/FSMatchWord.h"
#include "text/TextFile.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(TextFormat::Encoding)
Q_DECLARE_METATYPE(TextFormat::LineEnding)

namespace {

using TestFiles::fileBytes;
using TestFiles::putFile;
using TextFileCases::RoundTrip;
using TextFileCases::roundTrips;

} // namespace

class TextOnFieldTest : public QObject {
    Q_OBJECT
private slots:
    void roundTripsThroughTheTextArea_data();
    void roundTripsThroughTheTextArea();

    // The same through a text area whose text many small edits cut into pieces.
    void piecewiseOverAnEditedField()
    {
        StyledEditField field;
        field.replaceAllUnrecorded(QStringLiteral("cat.cat"));
        QString model = field.Text();
        QRandomGenerator random(7);
        const QStringList bits = {QStringLiteral("cat"), QStringLiteral(" "), QStringLiteral("c"),
                                  QStringLiteral("at"), QStringLiteral("CAT-"), QStringLiteral("x")};
        for (int i = 0; i < 300; ++i) {
            const int at = random.bounded(int(model.size()) + 1);
            const QString bit = bits[random.bounded(int(bits.size()))];
            field.setSelStart(at);
            field.setSelText(bit);
            model.insert(at, bit);
        }
        QCOMPARE(field.Text(), model);
        const auto source = [&field](qint64 from, qint64 to, const FSMatchWord::PieceReader& reader) {
            return field.forEachChunk(int(from), int(to), reader);
        };
        for (qint64 start = 0; start <= model.size() + 1; ++start)
            QVERIFY2(FSMatchWord::MatchWord(model.size(), source, u"cat", start)
                         == FSMatchWord::MatchWord(model, u"cat", start),
                     qPrintable(QString::number(start)));
    }

private:
    QTemporaryDir m_dir;
};

void TextOnFieldTest::roundTripsThroughTheTextArea_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextFormat::Encoding>("encoding");
    QTest::addColumn<TextFormat::LineEnding>("ending");
    QTest::addColumn<QString>("text");

    for (const RoundTrip& file : roundTrips())
        QTest::newRow(file.name) << file.bytes << file.encoding << file.ending << file.text;
}

// Read, show in a real text area, take the text back as Save does, write: the
// bytes come back as they were.
void TextOnFieldTest::roundTripsThroughTheTextArea()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextFormat::Encoding, encoding);
    QFETCH(TextFormat::LineEnding, ending);
    QFETCH(QString, text);

    const QString in = m_dir.filePath("in.txt"), out = m_dir.filePath("out.txt");
    QVERIFY(putFile(in, bytes));

    const TextFileResult read = TextFile::read(in);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.format.encoding, encoding);
    QCOMPARE(read.format.lineEnding, ending);
    QCOMPARE(read.text, text);
    QVERIFY(!read.mixedLineEndings);

    StyledEditField area;
    area.replaceAllUnrecorded(read.text);
    const QString shown = area.Text();
    QCOMPARE(shown, read.text);

    TextFormat format = read.format;
    QString error, notice;
    QVERIFY2(TextFile::write(out, shown, format, &error, &notice), qPrintable(error));
    QVERIFY(notice.isEmpty());
    QCOMPARE(format.encoding, encoding);
    QCOMPARE(fileBytes(out), bytes);
}

QTEST_MAIN(TextOnFieldTest)
#include "tst_textonfield.moc"
