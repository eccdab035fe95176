// SPDX-License-Identifier: GPL-3.0-or-later
// The styled text field: styled ranges, styled selections, style data and the
// clipboard commands.
#include "TestMain.h"

#include "base/RuntimeException.h"
#include "commands/MenuBar1.h"
#include "styled/StyleData.h"
#include "styled/StyledEditField.h"
#include "styled/StyledText.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// The run texts of a styled text, for compact comparisons.
QStringList runTexts(const StyledText& st)
{
    QStringList out;
    for (int i = 0; i < st.StyleRunCount(); ++i)
        out << st.StyleRun(i).Text;
    return out;
}

void select(StyledEditField& field, int from, int to)
{
    field.setSelStart(from);
    field.setSelLength(to - from);
}

// "abc" plain, "def" bold, "ghi" italic.
void fillAbcDefGhi(StyledEditField& field)
{
    field.replaceAllUnrecorded(QStringLiteral("abcdefghi"));
    select(field, 3, 6);
    field.setSelBold(true);
    select(field, 6, 9);
    field.setSelItalic(true);
    field.setSelStart(0);
}

// The range as the whole-text algorithm defines it: every run of the field's whole
// styled text that overlaps the requested characters, cut to them.
StyledText referenceRange(const StyledEditField& field, int start, int length)
{
    const StyledText whole = field.StyledText();
    StyledText result;
    for (int i = 0; i < whole.StyleRunCount(); ++i) {
        const int s = whole.StyleRunRange(i).StartPos + 1;
        const int e = whole.StyleRunRange(i).EndPos + 1;
        if (s < start + length && start < e) {
            StyleRun copy = whole.StyleRun(i);
            const int a = qMax(s, start);
            const int b = qMin(e, start + length);
            copy.Text = whole.Text().mid(a - 1, b - a);
            result.AppendStyleRun(copy);
        }
    }
    return result;
}
} // namespace

class StyledFieldTest : public QObject {
    Q_OBJECT
private slots:
    void styledTextAtPos_data();
    void styledTextAtPos();
    void rangeAcrossLineBreaks();
    void rangesMatchWholeTextRandomly();
    void notStyledGivesOneDefaultRun();
    void selStyledTextReadIsNilWithoutSelection();
    void writingRunsReplacesSelection();
    void writingNothingChangesNothing_data();
    void writingNothingChangesNothing();
    void selTextUsesNewlines();
    void styleDataRoundTrip();
    void styleDataRejectsForeignData_data();
    void styleDataRejectsForeignData();
    void styledTextEditing();
    void copyAndCutPutTextAndStyl_data();
    void copyAndCutPutTextAndStyl();
    void copyAndPasteKeepEveryCharacter();
    void readOnlyRefusesEdits_data();
    void readOnlyRefusesEdits();
    void typedTextTakesTheStyleAskedFor();
    void placingTheCaretShowsIt_data();
    void placingTheCaretShowsIt();
    void tripleClickSelectsTheLine();
};

void StyledFieldTest::styledTextAtPos_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("nil");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("bold");
    QTest::addColumn<QList<bool>>("italic");

    QTest::newRow("across three runs") << 2 << 7 << false << QStringList{"bc", "def", "gh"}
                                       << QList<bool>{false, true, false}
                                       << QList<bool>{false, false, true};
    QTest::newRow("one whole run") << 4 << 3 << false << QStringList{"def"} << QList<bool>{true}
                                   << QList<bool>{false};
    QTest::newRow("inside one run") << 5 << 1 << false << QStringList{"e"} << QList<bool>{true}
                                    << QList<bool>{false};
    QTest::newRow("cut at the end of the text")
        << 8 << 10 << false << QStringList{"hi"} << QList<bool>{false} << QList<bool>{true};
    QTest::newRow("just after the end: no runs, not nil")
        << 10 << 3 << false << QStringList{} << QList<bool>{} << QList<bool>{};
    QTest::newRow("length 0 is nil") << 2 << 0 << true << QStringList{} << QList<bool>{}
                                     << QList<bool>{};
    QTest::newRow("negative length is nil") << 2 << -4 << true << QStringList{} << QList<bool>{}
                                            << QList<bool>{};
}

void StyledFieldTest::styledTextAtPos()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, nil);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, bold);
    QFETCH(QList<bool>, italic);

    StyledEditField field;
    fillAbcDefGhi(field);
    const std::optional<StyledText> st = field.StyledTextAtPos(start, length);
    QCOMPARE(!st.has_value(), nil);
    if (nil)
        return;
    QCOMPARE(runTexts(*st), texts);
    for (int i = 0; i < st->StyleRunCount(); ++i) {
        QCOMPARE(st->StyleRun(i).Bold, bold[i]);
        QCOMPARE(st->StyleRun(i).Italic, italic[i]);
        QCOMPARE(st->StyleRun(i).Font, field.TextFont());
    }
    QCOMPARE(st->Text(), texts.join(QString()));
}

void StyledFieldTest::rangeAcrossLineBreaks()
{
    // A line break is one character and carries a style like any other.
    StyledEditField field;
    field.replaceAllUnrecorded(QStringLiteral("ab\ncd\n\nef"));
    select(field, 1, 4); // "b\nc"
    field.setSelBold(true);
    const std::optional<StyledText> st = field.StyledTextAtPos(1, field.TextLength());
    QVERIFY(st);
    QCOMPARE(runTexts(*st), (QStringList{"a", "b\nc", "d\n\nef"}));
    QVERIFY(!st->StyleRun(0).Bold && st->StyleRun(1).Bold && !st->StyleRun(2).Bold);
    QCOMPARE(*st, field.StyledText());
    QCOMPARE(runTexts(*field.StyledTextAtPos(3, 4)), (QStringList{"\nc", "d\n"}));
}

void StyledFieldTest::rangesMatchWholeTextRandomly()
{
    // The range walk reads only the blocks it needs; it must give exactly what
    // cutting the whole styled text gives.
    const quint32 seed = 4711;
    QRandomGenerator random(seed);
    StyledEditField field;
    QString text;
    for (int i = 0; i < 400; ++i)
        text += random.bounded(8) == 0 ? QChar('\n') : QChar('a' + random.bounded(26));
    field.replaceAllUnrecorded(text);
    for (int i = 0; i < 60; ++i) {
        const int from = random.bounded(text.size());
        select(field, from, qMin(int(text.size()), from + 1 + random.bounded(30)));
        switch (random.bounded(4)) {
        case 0: field.setSelBold(random.bounded(2)); break;
        case 1: field.setSelItalic(random.bounded(2)); break;
        case 2: field.setSelTextColor(QColor::fromRgb(random.generate())); break;
        default: field.setSelTextSize(8 + random.bounded(10)); break;
        }
    }
    for (int i = 0; i < 300; ++i) {
        const int start = 1 + random.bounded(text.size() + 1);
        const int length = 1 + random.bounded(60);
        const std::optional<StyledText> st = field.StyledTextAtPos(start, length);
        QVERIFY2(st && *st == referenceRange(field, start, length),
                 qPrintable(QStringLiteral("seed %1, start %2, length %3").arg(seed).arg(start).arg(length)));
    }
}

void StyledFieldTest::notStyledGivesOneDefaultRun()
{
    StyledEditField field;
    fillAbcDefGhi(field);
    field.setStyled(false);
    const std::optional<StyledText> st = field.StyledTextAtPos(2, 7);
    QVERIFY(st);
    QCOMPARE(st->StyleRunCount(), 1);
    StyleRun expected = field.DefaultStyleRun();
    expected.Text = QStringLiteral("bcdefgh");
    QCOMPARE(st->StyleRun(0), expected);
    // Past the end: still the one default run, with nothing in it.
    const std::optional<StyledText> after = field.StyledTextAtPos(10, 2);
    QVERIFY(after);
    QCOMPARE(after->StyleRunCount(), 1);
    QCOMPARE(after->Text(), QString());
    // Style setters do nothing in a field without styles.
    select(field, 0, 3);
    field.setSelBold(true);
    QVERIFY(!field.StyledTextAtPos(1, 3)->StyleRun(0).Bold);
}

void StyledFieldTest::selStyledTextReadIsNilWithoutSelection()
{
    StyledEditField field;
    fillAbcDefGhi(field);
    field.setSelStart(4);
    QVERIFY(!field.SelStyledText());
    select(field, 2, 4);
    const std::optional<StyledText> st = field.SelStyledText();
    QVERIFY(st);
    QCOMPARE(runTexts(*st), (QStringList{"c", "d"}));
}

void StyledFieldTest::writingRunsReplacesSelection()
{
    StyledEditField field;
    field.replaceAllUnrecorded(QStringLiteral("aXYb"));
    select(field, 1, 3);
    StyleRun bold = field.DefaultStyleRun();
    bold.Bold = true;
    bold.Text = QStringLiteral("12");
    StyleRun red = field.DefaultStyleRun();
    red.TextColor = QColor(200, 0, 0);
    red.Size = 20;
    red.Text = QStringLiteral("3\n4");
    StyledText st;
    st.AppendStyleRun(bold);
    st.AppendStyleRun(red);
    field.setSelStyledText(st);

    QCOMPARE(field.Text(), QStringLiteral("a123\n4b"));
    QCOMPARE(field.SelStart(), 6);
    QCOMPARE(field.SelLength(), 0);
    const StyledText whole = field.StyledText();
    QCOMPARE(runTexts(whole), (QStringList{"a", "12", "3\n4", "b"}));
    QCOMPARE(whole.StyleRun(1), bold);
    QCOMPARE(whole.StyleRun(2), red);
    QVERIFY(whole.StyleRun(3).sameStyle(field.DefaultStyleRun()));
}

void StyledFieldTest::writingNothingChangesNothing_data()
{
    QTest::addColumn<bool>("nil");
    QTest::newRow("nil") << true;
    QTest::newRow("no runs") << false;
}

void StyledFieldTest::writingNothingChangesNothing()
{
    QFETCH(bool, nil);
    StyledEditField field;
    fillAbcDefGhi(field);
    select(field, 2, 5);
    const StyledText before = field.StyledText();
    field.setSelStyledText(nil ? std::nullopt : std::optional<StyledText>(StyledText()));
    QCOMPARE(field.StyledText(), before);
    QCOMPARE(field.SelStart(), 2);
    QCOMPARE(field.SelLength(), 3);
}

void StyledFieldTest::selTextUsesNewlines()
{
    StyledEditField field;
    field.replaceAllUnrecorded(QStringLiteral("one\ntwo"));
    select(field, 2, 5);
    QCOMPARE(field.SelText(), QStringLiteral("e\nt"));
    field.setSelText(QStringLiteral("X\nY"));
    QCOMPARE(field.Text(), QStringLiteral("onX\nYwo"));
    QCOMPARE(field.SelStart(), 5);
    QCOMPARE(field.SelLength(), 0);
}

void StyledFieldTest::styleDataRoundTrip()
{
    StyledEditField source;
    source.replaceAllUnrecorded(QStringLiteral("Plain, bold\n\nunder lined % font\ncolour \u00e9\u2028end"));
    select(source, 7, 11);
    source.setSelBold(true);
    select(source, 13, 24);
    source.setSelUnderline(true);
    select(source, 21, 26);
    source.setSelTextFont(QStringLiteral("Some Font 100%"));
    select(source, 26, 33);
    source.setSelTextColor(QColor::fromRgba64(1, 2, 65535, 40000));
    source.setSelTextSize(13.5);
    select(source, 11, 13); // the empty line's two line breaks
    source.setSelItalic(true);

    const StyledText styled = source.StyledText();
    QVERIFY(styled.StyleRunCount() >= 6);
    const QString data = source.TextStyleData();
    StyledEditField copy;
    copy.SetTextAndStyle(source.Text(), data);
    QCOMPARE(copy.StyledText(), styled);
    QCOMPARE(copy.TextStyleData(), data);
    QCOMPARE(copy.SelStart(), 0);

    // Runs the field would merge or never make (empty ones) survive the codec.
    StyledText odd;
    StyleRun a = source.DefaultStyleRun();
    a.Text = QStringLiteral("x");
    odd.AppendStyleRun(a);
    a.Text.clear();
    a.Font.clear();
    odd.AppendStyleRun(a);
    a.Text = QStringLiteral("y");
    a.TextColor = QColor();
    odd.AppendStyleRun(a);
    const std::optional<StyledText> back = StyleData::decode(odd.Text(), StyleData::encode(odd));
    QVERIFY(back);
    QCOMPARE(*back, odd);
    QCOMPARE(back->StyleRunCount(), 3);
}

void StyledFieldTest::styleDataRejectsForeignData_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("data");
    const QString good = QStringLiteral("VSTYL 1\n1 2 5\n100 12 000000000000ffff Sans\n0:2 0:3\n");
    QTest::newRow("good, as a control") << "hello" << good;
    QTest::newRow("other version") << "hello" << QString(good).replace("VSTYL 1", "VSTYL 2");
    QTest::newRow("text of another length") << "hell" << good;
    QTest::newRow("runs short of the text")
        << "hello" << QString(good).replace("0:2 0:3", "0:2 0:2");
    QTest::newRow("unknown style") << "hello" << QString(good).replace("0:2 0:3", "0:2 1:3");
    QTest::newRow("bad colour") << "hello" << QString(good).replace("0000ffff", "0000zzzz");
    QTest::newRow("empty") << "hello" << QString();
    // Numbers at the edges of what the form parses.
    QTest::newRow("size not a number") << "hello" << QString(good).replace(" 12 ", " nan ");
    QTest::newRow("size infinite") << "hello" << QString(good).replace(" 12 ", " inf ");
    QTest::newRow("style count at the int limit")
        << "hello" << QString(good).replace("1 2 5", "2147483647 2 5");
    // Lengths whose sum wraps round to the text's length: the runs would hold
    // "he", "llo", "" and "hello", twice the text.
    QTest::newRow("run lengths that wrap round")
        << "hello"
        << QString(good).replace("1 2 5", "1 4 5").replace(
               "0:2 0:3", "0:2 0:9223372036854775807 0:9223372036854775807 0:5");
}

void StyledFieldTest::styleDataRejectsForeignData()
{
    QFETCH(QString, text);
    QFETCH(QString, data);
    const bool good = QByteArray(QTest::currentDataTag()).startsWith("good");
    const std::optional<StyledText> st = StyleData::decode(text, data);
    QCOMPARE(st.has_value(), good);
    if (good) {
        QCOMPARE(runTexts(*st), (QStringList{"he", "llo"}));
        QVERIFY(st->StyleRun(0).Bold && !st->StyleRun(0).Italic);
        QCOMPARE(st->StyleRun(1).Font, QStringLiteral("Sans"));
        QCOMPARE(st->StyleRun(1).Size, 12.0);
    }
    // A field handed data that does not fit keeps the text, in its default style.
    StyledEditField field;
    field.SetTextAndStyle(text, data);
    QCOMPARE(field.Text(), text);
    if (!good) {
        QCOMPARE(field.StyledText().StyleRunCount(), text.isEmpty() ? 0 : 1);
        QVERIFY(field.StyledText().StyleRun(0).sameStyle(field.DefaultStyleRun()));
    }
}

void StyledFieldTest::styledTextEditing()
{
    StyleRun a;
    a.Text = QStringLiteral("abc");
    StyleRun b;
    b.Text = QStringLiteral("de");
    b.Bold = true;
    StyledText st;
    st.AppendStyleRun(a);
    st.InsertStyleRun(b, 0);
    QCOMPARE(st.Text(), QStringLiteral("deabc"));
    QCOMPARE(st.StyleRunRange(1).StartPos, 2);
    QCOMPARE(st.StyleRunRange(1).EndPos, 5);
    QCOMPARE(st.StyleRun(1), a);
    st.RemoveStyleRun(0);
    QCOMPARE(st.Text(), QStringLiteral("abc"));
    QCOMPARE(st.StyleRunRange(0).StartPos, 0);
    QVERIFY_THROWS_EXCEPTION(RuntimeException, st.StyleRun(1));
    st.InsertStyleRun(b, 0);
    st.setText(QStringLiteral("xyz"));
    QCOMPARE(st.StyleRunCount(), 1);
    QVERIFY(st.StyleRun(0).Bold); // the first run's style
    QCOMPARE(st.length(), 3);

    // Copies are independent values.
    StyledText other = st;
    other.AppendStyleRun(a);
    QCOMPARE(st.Text(), QStringLiteral("xyz"));
}

void StyledFieldTest::copyAndCutPutTextAndStyl_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("copy") << "EditCopy" << "hello world";
    QTest::newRow("cut") << "EditCut" << "hello ";
}

void StyledFieldTest::copyAndCutPutTextAndStyl()
{
    QFETCH(QString, item);
    QFETCH(QString, textAfter);
    QWidget window;
    auto* field = new StyledEditField(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    field->replaceAllUnrecorded(QStringLiteral("hello world"));
    select(*field, 6, 11);
    field->setSelBold(true);
    const QString wholeData = field->TextStyleData();
    const StyledText wholeStyled = field->StyledText();

    // The handler alone: the whole text and the whole style data, and the command goes on.
    QClipboard* clipboard = QGuiApplication::clipboard();
    QVERIFY(!field->handleMenuItem(item, -1));
    QCOMPARE(clipboard->text(), QStringLiteral("hello world"));
    QCOMPARE(QString::fromUtf8(clipboard->mimeData()->data(StyledEditField::stylMimeType())), wholeData);
    QCoreApplication::processEvents(); // the handler's data is meant for its own command only

    // The menu command: the selection as text, as after any copy, and the style
    // data survives the standard command.
    clipboard->clear();
    MenuBar1::instance().refresh();
    QVERIFY(MenuBar1::instance().item(item)->isEnabled());
    MenuBar1::instance().item(item)->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("world"));
    const QMimeData* data = clipboard->mimeData();
    QVERIFY(data->hasFormat(StyledEditField::stylMimeType()));
    const QString styl = QString::fromUtf8(data->data(StyledEditField::stylMimeType()));
    QCOMPARE(styl, wholeData);
    QCOMPARE(StyleData::decode(QStringLiteral("hello world"), styl), std::optional<StyledText>(wholeStyled));
    QCOMPARE(field->Text(), textAfter);

    // A later copy that does not come through the handler carries no stale style data.
    QCoreApplication::processEvents();
    field->replaceAllUnrecorded(QStringLiteral("other"));
    field->selectAll();
    field->copy();
    QCOMPARE(clipboard->text(), QStringLiteral("other"));
    QVERIFY(!clipboard->mimeData()->hasFormat(StyledEditField::stylMimeType()));
}

void StyledFieldTest::copyAndPasteKeepEveryCharacter()
{
    // Qt's plain text of a selection turns no-break spaces into spaces.
    const QString text = QStringLiteral("no\u00a0break\tand\nlines \U0001F600");
    StyledEditField from;
    StyledEditField to;
    from.replaceAllUnrecorded(text);
    from.selectAll();
    from.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    to.paste();
    QCOMPARE(to.Text(), text);
}

// A read-only field keeps its text whatever reaches it, while the caret still moves.
void StyledFieldTest::readOnlyRefusesEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::newRow("typing") << "type";
    QTest::newRow("Backspace") << "backspace";
    QTest::newRow("Return") << "return";
    QTest::newRow("paste") << "paste";
    QTest::newRow("cut") << "cut";
    QTest::newRow("input method") << "commit";
    QTest::newRow("drop") << "drop";
    QTest::newRow("screen reader") << "accessible";
}

void StyledFieldTest::readOnlyRefusesEdits()
{
    QFETCH(QString, edit);
    StyledEditField field;
    field.resize(300, 200);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.replaceAllUnrecorded(QStringLiteral("keep me"));
    field.setReadOnly(true);
    field.setSelection(2, 4);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    if (edit == QLatin1String("type")) {
        QTest::keyClicks(&field, QStringLiteral("xy"));
    } else if (edit == QLatin1String("backspace")) {
        QTest::keyClick(&field, Qt::Key_Backspace);
    } else if (edit == QLatin1String("return")) {
        QTest::keyClick(&field, Qt::Key_Return);
    } else if (edit == QLatin1String("paste")) {
        field.paste();
    } else if (edit == QLatin1String("cut")) {
        field.cut();
    } else if (edit == QLatin1String("commit")) {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("z"));
        QCoreApplication::sendEvent(&field, &commit);
    } else if (edit == QLatin1String("accessible")) {
        QAccessibleInterface* area = QAccessible::queryAccessibleInterface(&field);
        QVERIFY(area && area->editableTextInterface());
        QVERIFY(area->state().readOnly);
        area->editableTextInterface()->insertText(1, QStringLiteral("z"));
        area->editableTextInterface()->deleteText(0, 2);
        area->editableTextInterface()->replaceText(0, 2, QStringLiteral("z"));
    } else {
        // As a drag brings it: entering, moving over the field, then the drop.
        const QPoint at = field.CaretRectAt(1).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field.viewport(), &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field.viewport(), &dropped);
    }
    QCOMPARE(field.Text(), QStringLiteral("keep me"));
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.CaretPos(), 7);
}

// A style set with nothing selected is what the next typed text takes; moving the
// caret drops it, and text typed then takes the style of the character before.
void StyledFieldTest::typedTextTakesTheStyleAskedFor()
{
    StyledEditField field;
    field.resize(300, 200);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.replaceAllUnrecorded(QStringLiteral("ab"));
    field.setSelStart(1);
    field.setSelBold(true);
    QVERIFY(field.SelBold());
    QTest::keyClicks(&field, QStringLiteral("XY"));
    QCOMPARE(field.Text(), QStringLiteral("aXYb"));
    QCOMPARE(runTexts(field.StyledText()), (QStringList{"a", "XY", "b"}));
    QVERIFY(field.StyledText().StyleRun(1).Bold);

    field.setSelStart(4);
    field.setSelItalic(true);
    QTest::keyClick(&field, Qt::Key_Left);   // the asked-for style goes with the move
    QTest::keyClick(&field, Qt::Key_Right);
    QTest::keyClicks(&field, QStringLiteral("c"));
    QCOMPARE(runTexts(field.StyledText()), (QStringList{"a", "XY", "bc"}));
    QVERIFY(!field.StyledText().StyleRun(2).Italic);

    // A whole new text takes the typing style too, whether whole or in pieces.
    field.setSelStart(2);
    field.replaceAllUnrecorded(QStringLiteral("new"));
    QCOMPARE(field.StyledText().StyleRunCount(), 1);
    QVERIFY(field.StyledText().StyleRun(0).Bold);
    field.setSelStart(0);   // before bold text: typing is bold
    field.replaceAllUnrecorded([](const StyledEditField::TextPieces& append) {
        append(QStringLiteral("one "));
        append(QStringLiteral("two"));
        return true;
    });
    QCOMPARE(field.Text(), QStringLiteral("one two"));
    QCOMPARE(field.StyledText().StyleRunCount(), 1);
    QVERIFY(field.StyledText().StyleRun(0).Bold);
}

// The caret placed by a command (Go to line, Find, a recovered copy's caret) is
// shown: the view scrolls to it.
void StyledFieldTest::placingTheCaretShowsIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("setSelStart") << "start";
    QTest::newRow("setSelLength") << "length";
    QTest::newRow("setSelection") << "selection";
}

void StyledFieldTest::placingTheCaretShowsIt()
{
    QFETCH(QString, how);
    StyledEditField field;
    field.resize(300, 200);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    field.replaceAllUnrecorded(lines.join(u'\n'));
    const int far = field.CharPosAtLineNum(1500);
    QVERIFY(field.CaretRectAt(far).isEmpty()); // not shown yet
    if (how == QLatin1String("start")) {
        field.setSelStart(far);
    } else if (how == QLatin1String("length")) {
        field.setSelStart(0);
        field.setSelLength(far);
    } else {
        field.setSelection(0, far);
    }
    const QRect caret = field.CaretRect();
    QVERIFY(!caret.isEmpty());
    QVERIFY(field.viewport()->rect().contains(caret));
}

VORLEN_TEST_MAIN(StyledFieldTest)
// The third click lands inside the word the double click selected, where a press could
// also begin a drag of the selection: it must select the line.
void StyledFieldTest::tripleClickSelectsTheLine()
{
    StyledEditField field;
    field.resize(300, 200);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.replaceAllUnrecorded(QStringLiteral("hello world\nsecond line"));
    const QRect rect = field.characterRect(8);
    const QPoint inWorld(rect.left() + 1, rect.center().y());

    QTest::mouseDClick(field.viewport(), Qt::LeftButton, {}, inWorld);
    QCOMPARE(field.SelText(), QStringLiteral("world"));
    QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, inWorld);
    QCOMPARE(field.SelText(), QStringLiteral("hello world\n"));
}

#include "tst_styledfield.moc"
