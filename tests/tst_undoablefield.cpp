// SPDX-License-Identifier: GPL-3.0-or-later
// The undoable text area in a real main window: typing and deletion groups, the
// edit commands, styles, undo and redo, the status line, Tab, the stale-history
// rule, and a long randomised run of edits that must undo and redo exactly.
#include "FieldDriver.h"
#include "ScriptedModal.h"
#include "TestMain.h"
#include "Windows.h"

#include "base/RuntimeException.h"
#include "commands/MenuBar1.h"
#include "editor/mainwin.h"
#include "styled/StyleData.h"
#include "undo/ChangeAction.h"
#include "undo/MoveAction.h"
#include "undo/StyleAction.h"
#include "undo/UndoStack.h"
#include "undo/UndoableEditField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTimer>

#include <new>

namespace {
using FieldDriver::caption;
using FieldDriver::choose;
using FieldDriver::enabled;
using FieldDriver::entries;
using FieldDriver::entry;
using FieldDriver::select;
using FieldDriver::setText;
using FieldDriver::settle;

// The text of contents: a plain string or a styled text.
QString textOf(const Variant& contents)
{
    return contents.toString();
}

void boldBase(UndoableEditField* field, int from, int to)
{
    // The text area's own property, which records nothing: sets up a fixture.
    select(field, from, to);
    field->StyledEditField::setSelBold(true);
    field->setSelStart(0);
}

// Types one character as a key press, also one outside ASCII.
void typeCharacter(QWidget* widget, QChar c)
{
    if (c.unicode() < 128)
        QTest::keyClick(widget, char(c.unicode()));
    else
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// The text a label showed each time it was painted.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            texts << m_label->text();
        return false;
    }

private:
    QLabel* m_label;
};

std::shared_ptr<void> onModified(UndoableEditField* field, std::function<void()> handler)
{
    auto connection = std::make_shared<QMetaObject::Connection>(QObject::connect(
        field, &UndoableEditField::Modified, field,
        [handler](std::shared_ptr<UndoableAction>) { handler(); }));
    return std::shared_ptr<void>(nullptr, [connection](void*) { QObject::disconnect(*connection); });
}
} // namespace

class UndoableFieldTest : public QObject {
    Q_OBJECT
    ScriptedModal modal;

private slots:
    void init()
    {
        // Any change to the text that no recording path announced is a fault.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("unannounced")));
        QGuiApplication::clipboard()->clear();
        modal.clear();
    }
    void cleanup() { Windows::closeAll(); }

    void typingIsOneEntryAndUndoRedoSelect();
    void typingOverSelectionRestoresStyles();
    void deletionGroups_data();
    void deletionGroups();
    void typingThenBackspaceAreTwoEntries();
    void keysAndGroups_data();
    void keysAndGroups();
    void returnKey();
    void tabInsertsTheRowsSpaces_data();
    void tabInsertsTheRowsSpaces();
    void cutAndClearRecordBeforeTheTextGoes_data();
    void cutAndClearRecordBeforeTheTextGoes();
    void pasteOverSelection();
    void pasteRecordsWhatTheDocumentStores();
    void pasteWithoutTextRecordsNothing();
    void styleSetters_data();
    void styleSetters();
    void wholeTextAndStyleActions();
    void undoOfAMove();
    void copyRecordsNothing();
    void contextMenuTakesTheSameRoad_data();
    void contextMenuTakesTheSameRoad();
    void wordDeletionsAreRecorded();
    void inputMethodTextIsTyping();
    void middleClickPasteIsRecorded();
    void staleHistoryRule_data();
    void staleHistoryRule();
    void unannouncedChangesAreCaught();
    void aFailedWholeReplacementChangesNothing_data();
    void aFailedWholeReplacementChangesNothing();
    void windowsKeepTheirOwnHistory();
    void statusLine_data();
    void statusLine();
    void burstOfStepsEndsShownAndPainted_data();
    void burstOfStepsEndsShownAndPainted();
    void errorsCarryTheTrail_data();
    void errorsCarryTheTrail();
    void randomEditsUndoAndRedoExactly();
};

void UndoableFieldTest::typingIsOneEntryAndUndoRedoSelect()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QCOMPARE(caption("EditUndo"), QStringLiteral("Can't Undo"));
    QVERIFY(!enabled("EditUndo") && !enabled("EditRedo") && !enabled("FileSave"));
    QCOMPARE(caption("EditRedo"), QStringLiteral("Can't Redo"));

    QTest::keyClicks(field, QStringLiteral("ab cd")); // the space does not split the group
    settle();
    QCOMPARE(entries(window), 1);
    const auto typed = entry(window, 0);
    QCOMPARE(typed->pos, 0);
    QVERIFY(typed->oldContents.isNil());
    QCOMPARE(typed->newContents.toString(), QStringLiteral("ab cd"));
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Typing"));
    QVERIFY(enabled("EditUndo") && enabled("FileSave") && !enabled("EditRedo"));

    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QString());
    QCOMPARE(field->SelStart(), 0);
    QCOMPARE(field->SelLength(), 0);
    QCOMPARE(caption("EditRedo"), QStringLiteral("Redo Typing"));
    QVERIFY(!enabled("EditUndo") && !enabled("FileSave"));

    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->Text(), QStringLiteral("ab cd"));
    QCOMPARE(field->SelStart(), 0);
    QCOMPARE(field->SelLength(), 5);
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Typing"));
}

void UndoableFieldTest::typingOverSelectionRestoresStyles()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("abcdef"));
    boldBase(field, 2, 4);
    const StyledText before = field->StyledText();
    select(field, 1, 5);
    QTest::keyClicks(field, QStringLiteral("XY"));
    settle();
    QCOMPARE(field->Text(), QStringLiteral("aXYf"));
    QCOMPARE(entries(window), 1);
    const auto payload = entry(window, 0)->oldContents.payload<StyledText>();
    QVERIFY(payload);
    QCOMPARE(payload->StyleRunCount(), 3); // b, bold cd, e
    QVERIFY(payload->StyleRun(1).Bold);

    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->StyledText(), before);
    QCOMPARE(field->SelStart(), 1);
    QCOMPARE(field->SelLength(), 4);
}

void UndoableFieldTest::deletionGroups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<int>("selectedAfterUndo");

    const int bs = Qt::Key_Backspace, del = Qt::Key_Delete;
    QTest::newRow("three backspaces at the end") << "abcdef" << 6 << QList<int>{bs, bs, bs} << 1
                                                 << 3 << "def" << 3;
    QTest::newRow("three deletes at the start") << "abcdef" << 0 << QList<int>{del, del, del} << 1
                                                << 0 << "abc" << 3;
    QTest::newRow("backspace then delete") << "abXcd" << 3 << QList<int>{bs, del} << 1 << 2 << "Xc"
                                           << 2;
    QTest::newRow("across a line break") << "ab\ncd" << 4 << QList<int>{bs, bs, bs} << 1 << 1
                                         << "b\nc" << 3;
    QTest::newRow("backspace at the beginning") << "abc" << 0 << QList<int>{bs} << 0 << 0 << ""
                                                << 0;
    QTest::newRow("delete at the end") << "abc" << 3 << QList<int>{del} << 1 << 3 << "" << 0;
    QTest::newRow("a surrogate pair is one character")
        << QStringLiteral("a\U0001F600b") << 3 << QList<int>{bs} << 1 << 1
        << QStringLiteral("\U0001F600") << 2;
}

void UndoableFieldTest::deletionGroups()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QList<int>, keys);
    QFETCH(int, recorded);
    QFETCH(int, pos);
    QFETCH(QString, removed);
    QFETCH(int, selectedAfterUndo);

    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, text);
    field->setSelStart(caret);
    for (int key : keys)
        QTest::keyClick(field, Qt::Key(key));
    settle();
    QCOMPARE(entries(window), recorded);
    if (!recorded)
        return;
    const auto deleted = entry(window, 0);
    QCOMPARE(deleted->menuText, QStringLiteral("Delete"));
    QCOMPARE(deleted->pos, pos);
    QVERIFY(deleted->oldContents.payload<StyledText>()); // kept as styled text
    QCOMPARE(textOf(deleted->oldContents), removed);

    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), text);
    QCOMPARE(field->SelStart(), pos);
    QCOMPARE(field->SelLength(), selectedAfterUndo);
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->Text(), QString(text).remove(pos, removed.size()));
}

void UndoableFieldTest::typingThenBackspaceAreTwoEntries()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Backspace);
    settle();
    QCOMPARE(entries(window), 2);
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Delete"));
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QStringLiteral("abc"));
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Typing"));
    QCOMPARE(caption("EditRedo"), QStringLiteral("Redo Delete"));
}

void UndoableFieldTest::keysAndGroups_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("recorded");
    QTest::addColumn<QString>("text");

    // Typed: "ab", the key, then "c".
    QTest::newRow("Shift alone splits nothing") << int(Qt::Key_Shift) << int(Qt::NoModifier) << 1
                                                << "abc";
    QTest::newRow("a command key ends the group")
        << int(Qt::Key_B) << int(Qt::ControlModifier) << 2 << "abc";
    QTest::newRow("an arrow ends the group") << int(Qt::Key_Left) << int(Qt::NoModifier) << 2
                                             << "acb";
    QTest::newRow("Escape ends the group") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 2
                                           << "abc";
    QTest::newRow("Alt is not the command key") << int(Qt::Key_X) << int(Qt::AltModifier) << 1
                                                << "abxc";
}

void UndoableFieldTest::keysAndGroups()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, recorded);
    QFETCH(QString, text);

    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QTest::keyClicks(field, QStringLiteral("ab"));
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(field, Qt::Key_C);
    settle();
    QCOMPARE(field->Text(), text);
    QCOMPARE(entries(window), recorded);
    while (choose("EditUndo")) {
    }
    QCOMPARE(field->Text(), QString());
}

void UndoableFieldTest::returnKey()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier); // a paragraph break too
    QTest::keyClick(field, Qt::Key_B);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("a\n\nb"));
    QCOMPARE(field->LineCount(), 3);
    QCOMPARE(entries(window), 1);
    QCOMPARE(entry(window, 0)->newContents.toString(), QStringLiteral("a\r\rb"));
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QString());
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->Text(), QStringLiteral("a\n\nb"));

    // A single-line field: Return reaches neither the window nor the history.
    setText(field, QString());
    field->setMultiLine(false);
    int keyDowns = 0;
    const auto windowKeyDown = field->KeyDown;
    field->KeyDown = [&](const QString& key) {
        ++keyDowns;
        return windowKeyDown(key);
    };
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_B);
    settle();
    QCOMPARE(keyDowns, 2);
    QCOMPARE(field->Text(), QStringLiteral("ab"));
    QCOMPARE(entries(window), 1); // still one group
    field->KeyDown = windowKeyDown;
}

void UndoableFieldTest::tabInsertsTheRowsSpaces_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("spaces");
    // The row is the width, "12" to "14" included.
    for (int width = 4; width <= 14; ++width)
        QTest::addRow("%d", width) << QString::number(width) << width;
}

void UndoableFieldTest::tabInsertsTheRowsSpaces()
{
    QFETCH(QString, row);
    QFETCH(int, spaces);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    window->Popuptab()->setCurrentText(row);
    setText(field, QStringLiteral("xyz!"));
    select(field, 1, 3); // the selection is replaced
    QTest::keyClick(field, Qt::Key_Tab);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("x") + QString(spaces, QLatin1Char(' ')) + QStringLiteral("!"));
    QCOMPARE(field->SelStart(), 1 + spaces);
    QCOMPARE(field->SelLength(), 0);
    QCOMPARE(entries(window), 0); // not an undoable step
    QVERIFY(field->hasFocus());   // typing goes on in the text, not in the popup
    QCOMPARE(window->Popuptab()->currentText(), row);
}

void UndoableFieldTest::cutAndClearRecordBeforeTheTextGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("undoCaption");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("Ctrl+X") << "Ctrl+X" << "Undo Delete" << "world";
    QTest::newRow("Shift+Delete") << "Shift+Delete" << "Undo Delete" << "world";
    QTest::newRow("Edit > Cut") << "EditCut" << "Undo Delete" << "world";
    QTest::newRow("Edit > Clear") << "EditClear" << "Undo Clear" << "";
}

void UndoableFieldTest::cutAndClearRecordBeforeTheTextGoes()
{
    QFETCH(QString, how);
    QFETCH(QString, undoCaption);
    QFETCH(QString, clipboard);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("hello world"));
    boldBase(field, 8, 11);
    const StyledText before = field->StyledText();
    select(field, 6, 11);
    QString textWhenRecorded;
    const auto watch = onModified(field, [&] { textWhenRecorded = field->Text(); });

    if (how == QLatin1String("Ctrl+X"))
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
    else if (how == QLatin1String("Shift+Delete"))
        QTest::keyClick(field, Qt::Key_Delete, Qt::ShiftModifier);
    else
        QVERIFY(choose(qPrintable(how)));
    settle();
    QCOMPARE(textWhenRecorded, QStringLiteral("hello world"));
    QCOMPARE(field->Text(), QStringLiteral("hello "));
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(entries(window), 1);
    QCOMPARE(entry(window, 0)->pos, 6);
    QCOMPARE(textOf(entry(window, 0)->oldContents), QStringLiteral("world"));
    QCOMPARE(caption("EditUndo"), undoCaption);

    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->StyledText(), before);
    QCOMPARE(field->SelStart(), 6);
    QCOMPARE(field->SelLength(), 5);
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->Text(), QStringLiteral("hello "));
}

void UndoableFieldTest::pasteOverSelection()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("abcdef"));
    boldBase(field, 2, 4);
    const StyledText before = field->StyledText();
    QGuiApplication::clipboard()->setText(QStringLiteral("XYZ"));
    select(field, 2, 4);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("abXYZef"));
    QCOMPARE(entries(window), 1);
    const auto pasted = entry(window, 0);
    QCOMPARE(pasted->menuText, QStringLiteral("Paste"));
    QCOMPARE(pasted->pos, 2);
    QCOMPARE(pasted->newContents.toString(), QStringLiteral("XYZ"));
    QVERIFY(pasted->oldContents.payload<StyledText>()->StyleRun(0).Bold);

    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->StyledText(), before);
    QCOMPARE(field->SelStart(), 2);
    QCOMPARE(field->SelLength(), 2);
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->Text(), QStringLiteral("abXYZef"));
    QCOMPARE(field->SelStart(), 2);
    QCOMPARE(field->SelLength(), 3);
}

void UndoableFieldTest::pasteRecordsWhatTheDocumentStores()
{
    // "\r\n" becomes one line break in the document; the entry must say so, or its
    // undo would take away one character too many per line.
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("[]"));
    field->setSelStart(1);
    QGuiApplication::clipboard()->setText(QStringLiteral("p\r\nq\rr"));
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); // the other Paste key
    settle();
    QCOMPARE(field->Text(), QStringLiteral("[p\nq\nr]"));
    QCOMPARE(entry(window, 0)->newContents.toString(), QStringLiteral("p\nq\nr"));
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QStringLiteral("[]"));
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->Text(), QStringLiteral("[p\nq\nr]"));
}

void UndoableFieldTest::pasteWithoutTextRecordsNothing()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QTest::keyClick(field, Qt::Key_A);
    QGuiApplication::clipboard()->clear();
    QVERIFY(!enabled("EditPaste"));
    QVERIFY(!field->handleMenuItem(QStringLiteral("EditPaste"), -1));
    QTest::keyClick(field, Qt::Key_B);
    settle();
    QCOMPARE(entries(window), 1); // nothing recorded, and the group went on
    QCOMPARE(entry(window, 0)->newContents.toString(), QStringLiteral("ab"));
}

void UndoableFieldTest::styleSetters_data()
{
    QTest::addColumn<int>("setter");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const char* names[] = {"SelBold", "SelItalic", "SelUnderline", "SelTextColor", "SelTextFont",
                           "SelTextSize"};
    for (int i = 0; i < 6; ++i)
        QTest::newRow(names[i]) << i << 1 << 5;
    QTest::newRow("nothing selected") << 0 << 3 << 3;
}

void UndoableFieldTest::styleSetters()
{
    QFETCH(int, setter);
    QFETCH(int, from);
    QFETCH(int, to);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("ab\ncdef"));
    boldBase(field, 0, 2);
    const StyledText before = field->StyledText();
    QTest::keyClicks(field, QStringLiteral("x")); // an open typing group, ended by the setter
    settle();
    select(field, from, to);
    const StyledText typed = field->StyledText();
    switch (setter) {
    case 0: field->setSelBold(true); break;
    case 1: field->setSelItalic(true); break;
    case 2: field->setSelUnderline(true); break;
    case 3: field->setSelTextColor(QColor(10, 120, 200)); break;
    case 4: field->setSelTextFont(QStringLiteral("Serif")); break;
    default: field->setSelTextSize(21); break;
    }
    settle();
    const StyledText after = field->StyledText();
    QCOMPARE(entries(window), 2);
    const auto style = entry(window, 1);
    QCOMPARE(style->menuText, QStringLiteral("Style"));
    QCOMPARE(style->pos, from);
    QCOMPARE(style->oldContents.isNil(), from == to);
    QCOMPARE(style->newContents.isNil(), from == to);
    QCOMPARE(after != typed, from != to);

    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->StyledText(), typed);
    QCOMPARE(field->SelStart(), from);
    QCOMPARE(field->SelLength(), to - from);
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->StyledText(), after);
    QVERIFY(choose("EditUndo"));
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->StyledText(), before);
}

void UndoableFieldTest::wholeTextAndStyleActions()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("old text"));
    boldBase(field, 0, 3);
    const StyledText before = field->StyledText();

    StyledEditField source;
    source.replaceAllUnrecorded(QStringLiteral("new\ntext"));
    source.setSelStart(4);
    source.setSelLength(4);
    source.StyledEditField::setSelItalic(true);
    field->SetTextAndStyle(source.Text(), source.TextStyleData());
    settle();
    QCOMPARE(field->StyledText(), source.StyledText());
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Style"));
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->StyledText(), before);
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->StyledText(), source.StyledText());

    // A StyleAction brings back its snapshot, reported as a new "Style" step, and
    // leaves the selection where it was.
    auto snapshot = std::make_shared<StyleAction>(field, Variant(StyleData::encode(before)));
    snapshot->text = before.Text();
    select(field, 1, 3);
    field->Undo(snapshot);
    settle();
    QCOMPARE(field->StyledText(), before);
    QCOMPARE(field->SelStart(), 1);
    QCOMPARE(field->SelLength(), 2);
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Style"));

    // Replacing an empty field is undone to an empty field.
    setText(field, QString());
    field->SetTextAndStyle(QStringLiteral("from nothing"), QString());
    settle();
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QString());
}

void UndoableFieldTest::undoOfAMove()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("abcdef"));
    boldBase(field, 0, 1);
    const StyledText before = field->StyledText();
    // "ab" moved behind "cd", as a drag would leave it and report it.
    field->setSelStart(0);
    field->setSelLength(2);
    const std::optional<StyledText> moved = field->SelStyledText();
    field->replaceAllUnrecorded(QStringLiteral("cdabef"));
    select(field, 2, 4);
    field->StyledEditField::setSelBold(false);
    select(field, 2, 3);
    field->StyledEditField::setSelBold(true);
    field->FireModifiedEvent(std::make_shared<MoveAction>(field, 0, 2, 2), QStringLiteral("Drag"));
    settle();
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Drag"));

    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->StyledText(), before);
    QCOMPARE(field->SelStart(), 0);
    QCOMPARE(field->SelLength(), 2);
    QVERIFY(choose("EditRedo"));
    QCOMPARE(field->Text(), QStringLiteral("cdabef"));
    QCOMPARE(field->SelStart(), 2);
    QCOMPARE(*field->SelStyledText(), *moved);
}

void UndoableFieldTest::copyRecordsNothing()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("hello world"));
    select(field, 6, 11);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    settle();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("world"));
    QCOMPARE(QString::fromUtf8(
                 QGuiApplication::clipboard()->mimeData()->data(StyledEditField::stylMimeType())),
             field->TextStyleData());
    QCOMPARE(entries(window), 0);
}

void UndoableFieldTest::contextMenuTakesTheSameRoad_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("undoCaption");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("Copy") << "Copy" << "hello world" << "Can't Undo" << "world";
    QTest::newRow("Cut") << "Cut" << "hello " << "Undo Delete" << "world";
    QTest::newRow("Paste") << "Paste" << "hello Z" << "Undo Paste" << "Z";
    QTest::newRow("Clear") << "Clear" << "hello " << "Undo Clear" << "Z";
}

void UndoableFieldTest::contextMenuTakesTheSameRoad()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QString, undoCaption);
    QFETCH(QString, clipboard);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("hello world"));
    QGuiApplication::clipboard()->setText(QStringLiteral("Z"));
    select(field, 6, 11);

    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                shown << action->text();
        for (QAction* action : menu->actions())
            if (action->text() == entry)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        if (menu->isVisible())
            menu->close();
    });
    const QPoint at = field->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->viewport()->mapToGlobal(at));
    QApplication::sendEvent(field->viewport(), &event);
    settle();

    QCOMPARE(shown, (QStringList{"Can't Undo", "Can't Redo", "Cut", "Copy", "Paste", "Clear",
                                 "Select All"}));
    QCOMPARE(field->Text(), text);
    QCOMPARE(caption("EditUndo"), undoCaption);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    if (entries(window)) {
        QVERIFY(choose("EditUndo"));
        QCOMPARE(field->Text(), QStringLiteral("hello world"));
    }
}

void UndoableFieldTest::wordDeletionsAreRecorded()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("hello big world"));
    field->setSelStart(15);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("hello big "));
    QCOMPARE(entries(window), 1);
    QCOMPARE(textOf(entry(window, 0)->oldContents), QStringLiteral("world"));
    field->setSelStart(0);
    QTest::keyClick(field, Qt::Key_Delete, Qt::ControlModifier);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("big "));
    QCOMPARE(entries(window), 2);
    QVERIFY(choose("EditUndo"));
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QStringLiteral("hello big world"));
}

void UndoableFieldTest::inputMethodTextIsTyping()
{
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00e9t"));
    QApplication::sendEvent(field, &commit);
    QTest::keyClick(field, Qt::Key_E);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("\u00e9te"));
    QCOMPARE(entries(window), 1); // composed and typed text in one group
    QCOMPARE(entry(window, 0)->newContents.toString(), QStringLiteral("\u00e9te"));

    // Composing over a selection removes it at once; the commit then completes it.
    select(field, 0, 2);
    QInputMethodEvent preedit(QStringLiteral("k"), {});
    QApplication::sendEvent(field, &preedit);
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("ka"));
    QApplication::sendEvent(field, &done);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("kae"));
    QCOMPARE(entries(window), 2);
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QStringLiteral("\u00e9te"));
    QCOMPARE(field->SelLength(), 2);
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QString());
}

void UndoableFieldTest::middleClickPasteIsRecorded()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("this platform has no primary selection (run under X11 to see it)");
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("ab"));
    clipboard->setText(QStringLiteral("XY"), QClipboard::Selection);
    QTest::mouseClick(field->viewport(), Qt::MiddleButton, {},
                      field->CaretRect().center());
    settle();
    QCOMPARE(field->Text().size(), 4);
    QVERIFY(field->Text().contains(QStringLiteral("XY")));
    QCOMPARE(caption("EditUndo"), QStringLiteral("Undo Paste"));
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QStringLiteral("ab"));
}

void UndoableFieldTest::staleHistoryRule_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Tab after what was typed") << "tab at end" << "ab    " << true;
    QTest::newRow("Tab before what was typed") << "tab at start" << "    ab" << false;
    QTest::newRow("Tab inside what was typed") << "tab inside" << "a    b" << false;
    // The date in place of all that was typed ("" for the date of today).
    QTest::newRow("date over what was typed") << "date" << "" << false;
    // Past where the newest step ends, but inside what undoing both steps removes:
    // step ends are offsets of their own time.
    QTest::newRow("Tab between two steps' texts") << "tab after later step" << "XXX    ab" << false;
}

void UndoableFieldTest::staleHistoryRule()
{
    QFETCH(QString, change);
    QFETCH(QString, text);
    QFETCH(bool, kept);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QTest::keyClicks(field, QStringLiteral("ab"));
    settle();
    if (change == QLatin1String("tab at start"))
        QTest::keyClick(field, Qt::Key_Home);
    if (change == QLatin1String("tab inside"))
        QTest::keyClick(field, Qt::Key_Left);
    if (change == QLatin1String("tab after later step")) {
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, QStringLiteral("XXX"));
    }
    if (change.startsWith(QLatin1String("tab"))) {
        QTest::keyClick(field, Qt::Key_Tab);
    } else {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(choose("shortdate"));
        text = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    }
    settle();
    QCOMPARE(field->Text(), text);
    QCOMPARE(enabled("EditUndo"), kept);
    if (kept) {
        // The kept step still names exactly what was typed.
        QVERIFY(choose("EditUndo"));
        QCOMPARE(field->Text(), QStringLiteral("    "));
    } else {
        QCOMPARE(caption("EditUndo"), QStringLiteral("Can't Undo"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral("z")); // recording goes on afresh
        settle();
        QCOMPARE(entries(window), 1);
        QVERIFY(choose("EditUndo"));
        QCOMPARE(field->Text(), text);
    }
}

void UndoableFieldTest::unannouncedChangesAreCaught()
{
    // A change that bypasses every recording path (here two direct removals) is
    // reported, and the history that no longer fits is dropped.
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QTest::keyClicks(field, QStringLiteral("abc"));
    settle();
    QCOMPARE(entries(window), 1);
    const QRegularExpression warning(QStringLiteral("unannounced change at 0"));
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::ignoreMessage(QtWarningMsg, warning);
    field->removeText(0, 1);
    field->removeText(0, 1);
    settle();
    QCOMPARE(entries(window), 0);
    QVERIFY(!enabled("EditUndo"));
}

void UndoableFieldTest::aFailedWholeReplacementChangesNothing_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("the reader gives up (the file changed)") << false;
    QTest::newRow("memory runs out") << true;
}

void UndoableFieldTest::aFailedWholeReplacementChangesNothing()
{
    // A file read into the window that fails half way leaves the text, the caret
    // and the history as they were.
    QFETCH(bool, throws);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Left);
    settle();
    bool thrown = false;
    try {
        const bool complete =
            field->replaceAllUnrecorded([&](const StyledEditField::TextPieces& append) {
                append(QStringLiteral("half of a\nnew text"));
                if (throws)
                    throw std::bad_alloc();
                return false;
            });
        QVERIFY(!complete);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    QCOMPARE(thrown, throws);
    settle();
    QCOMPARE(field->Text(), QStringLiteral("abc"));
    QCOMPARE(field->CaretPos(), 2);
    QCOMPARE(entries(window), 1);
    QVERIFY(choose("EditUndo"));
    QCOMPARE(field->Text(), QString());
}

void UndoableFieldTest::windowsKeepTheirOwnHistory()
{
    mainwin* first = Windows::openMainWindow();
    QTest::keyClicks(first->editarea(), QStringLiteral("one"));
    mainwin* second = Windows::openMainWindow();
    QTest::keyClicks(second->editarea(), QStringLiteral("two"));
    settle();
    QVERIFY(choose("EditUndo"));
    QCOMPARE(second->editarea()->Text(), QString());
    QCOMPARE(first->editarea()->Text(), QStringLiteral("one"));
    QCOMPARE(entries(first), 1);
    QCOMPARE(first->undoStack()->index(), 0);
}

void UndoableFieldTest::statusLine_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("column");
    QTest::newRow("start of text") << 0 << 0 << "ln: 1" << "col: 1";
    QTest::newRow("after three characters") << 3 << 0 << "ln: 1" << "col: 4";
    QTest::newRow("start of line 2") << 4 << 0 << "ln: 2" << "col: 1";
    QTest::newRow("selection starting on line 3") << 9 << 4 << "ln: 3" << "col: 2";
}

void UndoableFieldTest::statusLine()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, line);
    QFETCH(QString, column);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("one\ntwo\nthree"));
    field->setSelStart(13);
    select(field, start, start + length);
    QCOMPARE(window->Linenumber()->text(), line);
    QCOMPARE(window->colnumber()->text(), column);
    QCOMPARE(window->inslabel()->text(), QStringLiteral("INS"));
    QCOMPARE(window->tablabel()->text(), QStringLiteral("TAB Width:"));
    // Moving within a line moves the column only, one per character.
    field->setSelStart(5);
    QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 2"));
    QTest::keyClick(field, Qt::Key_Right);
    QCOMPARE(window->Linenumber()->text(), QStringLiteral("ln: 2"));
    QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 3"));
}

void UndoableFieldTest::burstOfStepsEndsShownAndPainted_data()
{
    QTest::addColumn<bool>("redo");
    QTest::newRow("undo all: the caret goes up") << false;
    QTest::newRow("redo all: the caret goes down") << true;
}

// Undo all and redo all, each step given as a person gives it with the event loop
// run in between: painting and placing waits for the frame, but where the burst
// ends the view shows the caret, the status line names its line, and that is what
// was painted last.
void UndoableFieldTest::burstOfStepsEndsShownAndPainted()
{
    QFETCH(bool, redo);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    QStringList lines;
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString original = lines.join(u'\n');
    setText(field, original);
    field->setSelStart(0);
    constexpr int steps = 120;   // several screens of lines
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(field, 'x');
        QTest::keyClick(field, Qt::Key_Down);   // ends the step
    }
    settle();
    const QString typed = field->Text();
    if (redo) {
        while (choose("EditUndo")) {
        }
    }

    PaintedTexts painted(window->Linenumber());
    int done = 0;
    while (choose(redo ? "EditRedo" : "EditUndo"))
        ++done;
    QCOMPARE(done, steps);
    QCOMPARE(field->Text(), redo ? typed : original);
    const int caretLine = redo ? steps - 1 : 0;
    QCOMPARE(field->LineNumAtCharPos(field->SelStart()), caretLine);
    QCOMPARE(window->Linenumber()->text(), QStringLiteral("ln: %1").arg(caretLine + 1));
    const QRect caret = field->CaretRect();
    QVERIFY(field->viewport()->rect().contains(caret));
    if (redo)
        QVERIFY(caret.bottom() > field->viewport()->height() - 2 * caret.height());   // the bottom row
    else
        QCOMPARE(field->verticalScrollBar()->value(), 0);
    QTRY_VERIFY(!painted.texts.isEmpty() && painted.texts.last() == window->Linenumber()->text());
}

void UndoableFieldTest::errorsCarryTheTrail_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("trail");
    const QString fire = QStringLiteral("\nUndoableEditField.FireModifiedEvent");
    QTest::newRow("window's KeyDown") << "keydown" << "\nUndoableEditField.KeyDown";
    QTest::newRow("typing") << "type" << "\nUndoableEditField.Typed\nUndoableEditField.KeyDown";
    QTest::newRow("deleting") << "delete" << "\nUndoableEditField.Deleted\nUndoableEditField.KeyDown";
    QTest::newRow("paste") << "EditPaste" << fire + "\nUndoableEditField.EditPaste";
    QTest::newRow("cut") << "EditCut" << fire + "\nUndoableEditField.EditCut";
    QTest::newRow("clear") << "EditClear" << fire + "\nUndoableEditField.EditClear";
    QTest::newRow("whole text") << "SetTextAndStyle" << fire + "\nUndoableEditField.SetTextAndStyle";
    for (const char* name : {"SelBold", "SelItalic", "SelUnderline", "SelTextColor", "SelTextFont",
                             "SelTextSize"})
        QTest::newRow(name) << name << fire + "\nUndoableEditField." + name;
    QTest::newRow("undo") << "Undo" << fire + "\nUndoableEditField.Undo";
    QTest::newRow("loss of focus") << "LostFocus" << "\nUndoableEditField.LostFocus";
}

void UndoableFieldTest::errorsCarryTheTrail()
{
    QFETCH(QString, operation);
    QFETCH(QString, trail);
    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("some text"));
    select(field, 0, 4);
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    auto boom = [] { throw NilObjectException(QStringLiteral("boom")); };
    QMetaObject::Connection connection;
    if (operation == QLatin1String("keydown")) {
        field->KeyDown = [boom](const QString&) -> bool { boom(); return false; };
    } else if (operation == QLatin1String("LostFocus")) {
        connection = connect(field, &UndoableEditField::LostFocus, field, boom);
    } else {
        connection = connect(field, &UndoableEditField::Modified, field,
                             [boom](std::shared_ptr<UndoableAction>) { boom(); });
    }

    QString caught;
    auto run = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const RuntimeException& e) {
            caught = e.stackTrace;
        }
    };
    if (operation == QLatin1String("keydown") || operation == QLatin1String("type")
        || operation == QLatin1String("delete") || operation == QLatin1String("LostFocus")) {
        // Events come from Qt: the boundary reports the trail.
        if (operation == QLatin1String("LostFocus"))
            window->Popuptab()->setFocus();
        else
            QTest::keyClick(field, operation == QLatin1String("delete") ? Qt::Key_Delete : Qt::Key_Q);
        QCOMPARE(modal.messages.size(), 1);
        caught = modal.messages[0].mid(modal.messages[0].indexOf(QLatin1String("Trail:")) + 6);
    } else if (operation == QLatin1String("EditPaste")) {
        run([&] { field->EditPaste(); });
    } else if (operation == QLatin1String("EditCut")) {
        run([&] { field->EditCut(); });
    } else if (operation == QLatin1String("EditClear")) {
        run([&] { field->EditClear(); });
    } else if (operation == QLatin1String("SetTextAndStyle")) {
        run([&] { field->SetTextAndStyle(QStringLiteral("x"), QString()); });
    } else if (operation == QLatin1String("SelBold")) {
        run([&] { field->setSelBold(true); });
    } else if (operation == QLatin1String("SelItalic")) {
        run([&] { field->setSelItalic(true); });
    } else if (operation == QLatin1String("SelUnderline")) {
        run([&] { field->setSelUnderline(true); });
    } else if (operation == QLatin1String("SelTextColor")) {
        run([&] { field->setSelTextColor(Qt::red); });
    } else if (operation == QLatin1String("SelTextFont")) {
        run([&] { field->setSelTextFont(QStringLiteral("Serif")); });
    } else if (operation == QLatin1String("SelTextSize")) {
        run([&] { field->setSelTextSize(30); });
    } else if (operation == QLatin1String("Undo")) {
        run([&] {
            field->Undo(std::make_shared<ChangeAction>(field, 0, Variant(QStringLiteral("some")),
                                                       Variant(QStringLiteral("SOME"))));
        });
    }
    disconnect(connection);
    QCOMPARE(caught, trail);
    settle(); // what changed before the error stays; nothing goes unannounced
}

void UndoableFieldTest::randomEditsUndoAndRedoExactly()
{
    bool fromEnvironment = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("VORLEN_SEED", &fromEnvironment));
    const quint32 used = fromEnvironment ? seed : 20240611u;
    const int steps = qEnvironmentVariableIsSet("VORLEN_STEPS") ? qEnvironmentVariableIntValue("VORLEN_STEPS") : 3000;
    QRandomGenerator random(used);
    const QByteArray context = "seed " + QByteArray::number(used) + " (rerun with VORLEN_SEED)";

    // Thousands of undos make the offscreen platform say thousands of times that it
    // cannot raise a window; keep that out, so the field's own warnings stay heard.
    QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });

    mainwin* window = Windows::openMainWindow();
    UndoableEditField* field = window->editarea();
    setText(field, QStringLiteral("The start.\nSecond line\n\nfourth"));
    boldBase(field, 4, 9);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("pasted"));

    // What undoing everything must give back: the text when the history was last empty.
    StyledText baseline = field->StyledText();
    int resets = 0;
    int checked = 0;
    // Undoes everything, which must give the baseline exactly, then redoes as much,
    // which must give the same text again.
    auto undoAndRedoAll = [&]() -> bool {
        const QString current = field->Text();
        int undone = 0;
        while (choose("EditUndo"))
            ++undone;
        if (field->StyledText() != baseline)
            return false;
        for (int n = 0; n < undone; ++n) // what was undone before stays undone
            choose("EditRedo");
        checked += undone;
        return field->Text() == current;
    };
    const QString letters = QStringLiteral("abcxyz \u00e9");
    for (int step = 0; step < steps; ++step) {
        const bool emptyBefore = window->undoStack()->actions().isEmpty();
        const int roll = random.bounded(100);
        const int length = field->TextLength();
        if (roll < 30) {
            for (int n = 1 + random.bounded(3); n > 0; --n)
                typeCharacter(field, letters.at(random.bounded(letters.size())));
        } else if (roll < 34) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (roll < 46) {
            for (int n = 1 + random.bounded(2); n > 0; --n)
                QTest::keyClick(field, Qt::Key_Backspace);
        } else if (roll < 56) {
            for (int n = 1 + random.bounded(2); n > 0; --n)
                QTest::keyClick(field, Qt::Key_Delete);
        } else if (roll < 64) {
            const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                    Qt::Key_Home, Qt::Key_End};
            QTest::keyClick(field, keys[random.bounded(6)],
                            random.bounded(3) == 0 ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (roll < 69) {
            // A place chosen elsewhere (a tool window, a click).
            const int from = random.bounded(length + 1);
            select(field, from, qMin(length, from + random.bounded(6)));
        } else if (roll < 71) {
            QTest::mouseClick(field->viewport(), Qt::LeftButton, {},
                              QPoint(random.bounded(300), random.bounded(200)));
        } else if (roll < 74) {
            QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        } else if (roll < 76) {
            QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        } else if (roll < 80) {
            if (random.bounded(3) == 0)
                clipboard->setText(random.bounded(2) ? QStringLiteral("two\r\nlines")
                                                     : QStringLiteral("Z"));
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else if (roll < 82) {
            choose("EditClear");
        } else if (roll < 88) {
            switch (random.bounded(6)) {
            case 0: field->setSelBold(random.bounded(2)); break;
            case 1: field->setSelItalic(random.bounded(2)); break;
            case 2: field->setSelUnderline(random.bounded(2)); break;
            case 3: field->setSelTextColor(QColor::fromRgb(random.generate() | 0xff000000u)); break;
            case 4: field->setSelTextFont(random.bounded(2) ? QStringLiteral("Serif") : QStringLiteral("Mono")); break;
            default: field->setSelTextSize(8 + random.bounded(12)); break;
            }
        } else if (roll < 90) {
            QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
        } else if (roll < 95) {
            // Tab, at the end or where the caret stands: unrecorded. When the history
            // stays, undoing everything must give the baseline with the same
            // replacement made where it then belongs (all of it beyond every step).
            if (roll < 92)
                QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
            else // this one may well drop the history: check it first
                QVERIFY2(undoAndRedoAll(), context.constData());
            const int at = field->SelStart();
            const int replaced = field->SelLength();
            qint64 there = at;
            const auto& actions = window->undoStack()->actions();
            for (qint64 k = window->undoStack()->index(); k >= 0; --k)
                if (auto change = std::dynamic_pointer_cast<ChangeAction>(actions[k]))
                    there += textOf(change->oldContents).size() - textOf(change->newContents).size();
            QTest::keyClick(field, Qt::Key_Tab);
            field->setFocus();
            if (!window->undoStack()->actions().isEmpty()) {
                StyledEditField model;
                model.SetTextAndStyle(baseline.Text(), StyleData::encode(baseline));
                model.setSelStart(int(there));
                model.setSelLength(replaced);
                model.setSelStyledText(
                    field->StyledTextAtPos(at + 1, field->TextLength() - length + replaced));
                baseline = model.StyledText();
            }
        } else if (roll < 98) {
            choose("EditUndo");
        } else {
            choose("EditRedo");
        }
        settle();
        if (QTest::currentTestFailed())
            QFAIL(context.constData());
        if (window->undoStack()->actions().isEmpty() && !emptyBefore)
            ++resets;
        if (window->undoStack()->actions().isEmpty())
            baseline = field->StyledText();
    }
    QVERIFY2(undoAndRedoAll(), context.constData());
    qInfo("%s: %d edits, %d history resets, %d recorded steps undone and redone",
          context.constData(), steps, resets, checked);
    QVERIFY2(steps < 3000 || checked > 500, context.constData());
}

VORLEN_TEST_MAIN(UndoableFieldTest)
#include "tst_undoablefield.moc"
