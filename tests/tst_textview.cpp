// SPDX-License-Identifier: GPL-3.0-or-later
// The text engine's view driven as a person would (keys and clicks on the real
// widget, offscreen): moves and selection, edits against a plain string, the
// mouse, and that it lays out only what it shows, counted as layouts and units
// laid out (never as time). Also what screen readers and input methods see.
#include "engine/SegmentedLine.h"
#include "engine/TextDocument.h"
#include "engine/view/TextView.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct Change {
    qint64 position;
    qint64 removed;
    qint64 added;
};

// A shown, focused view of a fixed-pitch font, holding text.
std::unique_ptr<TextView> makeView(const QString& text, QSize size = QSize(400, 300))
{
    auto view = std::make_unique<TextView>();
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->resize(size);
    view->document()->setText(text);
    view->show();
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    view->viewport()->repaint();
    return view;
}

// Keys written as "Right", "S+Right" (Shift), "C+Right" (Ctrl), "CS+End", comma-separated.
void press(QWidget* widget, const QString& keys)
{
    static const QHash<QString, Qt::Key> names = {
        {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down},
        {"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"PgDown", Qt::Key_PageDown},
        {"PgUp", Qt::Key_PageUp}, {"A", Qt::Key_A}, {"Backspace", Qt::Key_Backspace},
        {"Delete", Qt::Key_Delete}, {"Return", Qt::Key_Return}};
    for (const QString& key : keys.split(u',', Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers modifiers;
        QString name = key;
        if (key.contains(u'+')) {
            const QString prefix = key.section(u'+', 0, 0);
            name = key.section(u'+', 1);
            if (prefix.contains(u'S'))
                modifiers |= Qt::ShiftModifier;
            if (prefix.contains(u'C'))
                modifiers |= Qt::ControlModifier;
        }
        QVERIFY2(names.contains(name), qPrintable(name));
        QTest::keyClick(widget, names.value(name), modifiers);
    }
}

QString bigLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("line %1 of the text\n").arg(i);
    return text;
}

// Words and punctuation without line breaks, length units long.
QString oneLine(qsizetype length)
{
    QRandomGenerator random(7);
    QString text;
    text.reserve(length + 16);
    while (text.size() < length) {
        const int size = 1 + int(random.bounded(10));
        for (int i = 0; i < size; ++i)
            text += QChar(u'a' + random.bounded(26));
        text += random.bounded(12) == 0 ? QStringLiteral("\": ") : QStringLiteral(" ");
    }
    text.truncate(length);
    return text;
}

// How many rows the view shows whole.
int shownRows(const TextView& view)
{
    return int((view.viewport()->height() - 4) / std::ceil(QFontMetricsF(view.font()).lineSpacing()));
}

// Paint events of a widget, by their rectangles.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget* widget) { widget->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

// Runs the event loop until paints has seen a paint.
bool waitForPaint(PaintWatcher& paints)
{
    QElapsedTimer waited;
    waited.start();
    while (paints.rects.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !paints.rects.isEmpty();
}

// Runs the event loop until the next caret blink is painted: the last paint before
// a key typed after a pause.
bool waitForBlinkPaint(PaintWatcher& paints)
{
    paints.rects.clear();
    QElapsedTimer waited;
    waited.start();
    while (paints.rects.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !paints.rects.isEmpty();
}

QRect unite(const QList<QRect>& rects)
{
    QRect all;
    for (const QRect& rect : rects)
        all |= rect;
    return all;
}

// What the screen holds of a view's text area: its window's backing store as the
// paints so far (whole or partial) left it, not a fresh paint as grab() makes.
QImage onScreen(const TextView& view)
{
    QWidget* window = view.window();
    const QPoint at = view.viewport()->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), view.viewport()->width(), view.viewport()->height())
        .toImage();
}

// The first and last rows of image inked (anything but base) inside box.
struct Ink {
    int top = -1;
    int bottom = -1;
    bool isEmpty() const { return top < 0; }
};

Ink inkIn(const QImage& image, const QRect& box, QRgb base)
{
    Ink ink;
    for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y) {
        for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
            if (image.pixel(x, y) != base) {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                break;
            }
        }
    }
    return ink;
}

} // namespace

class TextViewTest : public QObject {
    Q_OBJECT
private slots:
    void keyboardMoves_data();
    void keyboardMoves();
    void wrappedRows();
    void pageDown();
    void documentChanges_data();
    void documentChanges();
    void cacheFollowsLines();
    void edits_data();
    void edits();
    void changesDescribeEveryEdit();
    void mouse();
    void dragAutoscrolls();
    void laysOutOnlyWhatIsShown();
    void caretBurstLaysOutOnlyWhereItEnds_data();
    void caretBurstLaysOutOnlyWhereItEnds();
    void caretBlinkLaysOutNothing();
    void keyAfterBlinkPaintsAtOnce();
    void keyRepaintsOnlyWhatChanged_data();
    void keyRepaintsOnlyWhatChanged();
    void paintsSelectionAndCaret();
    void longLineKeysAreBounded();
    void longLineShowsAtOnceAndEndsAtItsEnd();
    void aTallLineDrawsOnlyItsRows();
    void glyphsDrawnWholeOnEveryRow_data();
    void glyphsDrawnWholeOnEveryRow();
    void tabNeverThinnerThanSpace_data();
    void tabNeverThinnerThanSpace();
    void rightToLeftParagraphAlignsRight();
    void accessibility();
    void inputMethod();
};

void TextViewTest::keyboardMoves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");

    const QString pair = QStringLiteral("a\U0001F600b");
    QTest::newRow("right over a pair") << pair << 1 << "Right" << 3 << 3;
    QTest::newRow("left over a pair") << pair << 3 << "Left" << 1 << 1;
    QTest::newRow("shift right over a pair") << pair << 0 << "S+Right,S+Right" << 0 << 3;
    const QString combining = QStringLiteral("e\u0301x");
    QTest::newRow("right over a combining mark") << combining << 0 << "Right" << 2 << 2;
    QTest::newRow("left over a combining mark") << combining << 2 << "Left" << 0 << 0;
    const QString words = QStringLiteral("alpha beta gamma");
    QTest::newRow("ctrl right") << words << 0 << "C+Right" << 6 << 6;
    QTest::newRow("ctrl right twice") << words << 0 << "C+Right,C+Right" << 11 << 11;
    QTest::newRow("ctrl left from the end") << words << 16 << "C+Left" << 11 << 11;
    QTest::newRow("ctrl shift left") << words << 16 << "CS+Left,CS+Left" << 16 << 6;
    QTest::newRow("left collapses a selection to its start")
        << words << 2 << "S+Right,S+Right,Left" << 2 << 2;
    QTest::newRow("right collapses a selection to its end") << words << 4 << "S+Left,S+Left,Right" << 4 << 4;
    const QString lines = QStringLiteral("ab\ncd");
    QTest::newRow("right across a line break") << lines << 2 << "Right" << 3 << 3;
    QTest::newRow("left across a line break") << lines << 3 << "Left" << 2 << 2;
    QTest::newRow("ctrl right at a line end") << lines << 2 << "C+Right" << 3 << 3;
    QTest::newRow("ctrl end") << lines << 1 << "C+End" << 5 << 5;
    QTest::newRow("ctrl home") << lines << 4 << "C+Home" << 0 << 0;
    QTest::newRow("ctrl shift end") << lines << 1 << "CS+End" << 1 << 5;
    QTest::newRow("home and end") << lines << 4 << "Home" << 3 << 3;
    QTest::newRow("shift end") << lines << 3 << "S+End" << 3 << 5;
    QTest::newRow("select all") << lines << 1 << "C+A" << 0 << 5;
    QTest::newRow("right at the end stays") << lines << 5 << "Right" << 5 << 5;
    const QString columns = QStringLiteral("abcdef\nab\nabcdef");
    QTest::newRow("down keeps the column") << columns << 5 << "Down,Down" << 15 << 15;
    QTest::newRow("up keeps the column") << columns << 15 << "Up,Up" << 5 << 5;
    QTest::newRow("shift down") << columns << 1 << "S+Down" << 1 << 8;
    QTest::newRow("up on the first row stays") << columns << 2 << "Up" << 2 << 2;
    QTest::newRow("down on the last row stays") << columns << 12 << "Down" << 12 << 12;
}

void TextViewTest::keyboardMoves()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QString, keys);
    QFETCH(int, anchor);
    QFETCH(int, position);
    const auto view = makeView(text);
    QVERIFY(view);
    view->setCaretPosition(start);
    press(view.get(), keys);
    QCOMPARE(view->selectionAnchor(), anchor);
    QCOMPARE(view->selectionPosition(), position);
    QCOMPARE(view->document()->text(), text);
}

void TextViewTest::wrappedRows()
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("word%1 ").arg(i);
    text += QStringLiteral("\nnext");
    const auto view = makeView(text, QSize(250, 300));
    QVERIFY(view);
    const qint64 lineEnd = text.indexOf(u'\n');

    QVERIFY(!view->horizontalScrollBar()->isVisible());
    // End stays on the first row, before the space it wrapped at.
    press(view.get(), "End");
    const qint64 firstEnd = view->caretPosition();
    QVERIFY(firstEnd > 0 && firstEnd < lineEnd);
    QCOMPARE(text.at(firstEnd), u' ');
    // Down from the start reaches the second row's start, one row lower.
    const QRect firstRow = view->characterRect(0);
    press(view.get(), "Home,Down");
    const qint64 secondStart = view->caretPosition();
    QCOMPARE(secondStart, firstEnd + 1);
    const qreal rowHeight = QFontMetricsF(view->font()).lineSpacing();
    QVERIFY(qAbs(view->caretRect().top() - (firstRow.top() + rowHeight)) <= 1);
    // Home inside the second row goes to its start, Up back to the first row.
    press(view.get(), "Right,Right,Home");
    QCOMPARE(view->caretPosition(), secondStart);
    press(view.get(), "Up");
    QCOMPARE(view->caretPosition(), 0);
    // End on the last row of the paragraph reaches its end.
    view->setCaretPosition(lineEnd - 2);
    press(view.get(), "End");
    QCOMPARE(view->caretPosition(), lineEnd);
    // Down from the paragraph's last row goes to the next line.
    press(view.get(), "Down");
    QCOMPARE(view->document()->lineAt(view->caretPosition()), 1);
}

void TextViewTest::pageDown()
{
    const QString text = bigLines(300);
    const auto view = makeView(text);
    QVERIFY(view);
    const int rows = shownRows(*view);
    QVERIFY(rows > 3);
    press(view.get(), "PgDown");
    QCOMPARE(view->document()->lineAt(view->caretPosition()), rows);
    QVERIFY(view->topLine() > 0);
    QVERIFY(view->viewport()->rect().contains(view->caretRect()));
    press(view.get(), "S+PgDown");
    QCOMPARE(view->selectionAnchor(), view->document()->lineStart(rows));
    QCOMPARE(view->document()->lineAt(view->caretPosition()), 2 * rows);
    press(view.get(), "PgUp,PgUp");
    QCOMPARE(view->caretPosition(), 0);
    QCOMPARE(view->topLine(), 0);

    // A wheel notch scrolls as many rows as the platform says, the caret stays.
    const auto wheel = [&](int delta) {
        const QPointF at(20, 20);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    wheel(-120);
    QCOMPARE(view->topLine(), QApplication::wheelScrollLines());
    wheel(120);
    QCOMPARE(view->topLine(), 0);
    QCOMPARE(view->caretPosition(), 0);
}

void TextViewTest::documentChanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QList<qint64>>("change");   // position, removed, added, line, feeds removed, feeds added

    using C = QList<qint64>;
    QTest::newRow("insert in a line") << "ab\ncd" << 4 << 0 << "x" << C {4, 0, 1, 1, 0, 0};
    QTest::newRow("insert line breaks") << "ab\ncd" << 1 << 0 << "\n\n" << C {1, 0, 2, 0, 0, 2};
    QTest::newRow("remove a line break") << "ab\ncd\nef" << 2 << 1 << "" << C {2, 1, 0, 0, 1, 0};
    QTest::newRow("remove up to a line break") << "ab\ncd" << 0 << 2 << "" << C {0, 2, 0, 0, 0, 0};
    QTest::newRow("replace across lines") << "ab\ncd\nef" << 1 << 6 << "X\nY" << C {1, 6, 3, 0, 2, 1};
    QTest::newRow("remove cut at the end") << "ab\ncd" << 3 << 10 << "" << C {3, 2, 0, 1, 0, 0};
    QTest::newRow("outside the text: nothing") << "ab" << 3 << 0 << "x" << C {};
    QTest::newRow("nothing for nothing") << "ab" << 1 << 0 << "" << C {};
}

void TextViewTest::documentChanges()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, added);
    QFETCH(QList<qint64>, change);
    TextDocument document;
    document.setText(text);
    QList<qint64> seen;
    QList<qint64> announced;
    connect(&document, &TextDocument::changed, &document, [&](const TextDocument::Change& c) {
        seen = {c.position, c.removed, c.added, c.firstLine, c.lineFeedsRemoved, c.lineFeedsAdded};
    });
    connect(&document, &TextDocument::contentsChanged, &document,
            [&](qint64 at, qint64 gone, qint64 come) { announced = {at, gone, come}; });
    QString model = text;
    const bool changed = document.replace(position, removed, added);
    QCOMPARE(changed, !change.isEmpty());
    if (changed)
        model.replace(position, removed, added);
    QCOMPARE(document.text(), model);
    QCOMPARE(seen, change);
    QCOMPARE(announced, change.mid(0, 3));
    QCOMPARE(document.lineCount(), model.count(u'\n') + 1);
}

void TextViewTest::cacheFollowsLines()
{
    // Lines laid out and cached, then lines added and removed above, below and
    // inside them: every line shown still has its own text's length.
    QString text = bigLines(60);
    text.insert(text.indexOf(QStringLiteral("line 5 ")), oneLine(20000) + u'\n');
    const auto view = makeView(text, QSize(400, 900));
    QVERIFY(view);
    TextDocument* document = view->document();
    const auto checkLines = [&](const char* when) {
        view->viewport()->repaint();
        for (qint64 line = 0; line < document->lineCount(); line += 3) {
            const qint64 start = document->lineStart(line);
            const qint64 end = start + document->lineLength(line);
            qint64 rowStart = 0, rowEnd = 0;
            view->rowBounds(end, &rowStart, &rowEnd);
            QVERIFY2(rowEnd == end, qPrintable(QStringLiteral("%1: line %2").arg(when).arg(line)));
            view->rowBounds(start, &rowStart, &rowEnd);
            QVERIFY2(rowStart == start, qPrintable(QStringLiteral("%1: line %2").arg(when).arg(line)));
        }
    };
    checkLines("shown");
    document->insert(document->lineStart(2), QStringLiteral("new\nlines\n"));
    checkLines("lines added above");
    document->remove(document->lineStart(1), document->lineStart(3) - document->lineStart(1));
    checkLines("lines removed above");
    qint64 longLine = 0;
    while (longLine < document->lineCount() && document->lineLength(longLine) <= TextView::LongLineUnits)
        ++longLine;
    QCOMPARE(longLine, 5);
    document->insert(document->lineStart(longLine) + 100, QStringLiteral("inside the long line "));
    document->remove(document->lineStart(longLine) + 15000, 300);
    checkLines("the long line edited");
    document->replace(document->lineStart(longLine) + 10, 0, QStringLiteral("broken\nin two"));
    checkLines("the long line broken");
    document->insert(document->length(), QStringLiteral("\nlast"));
    checkLines("a line added at the end");

    // Every value of the scroll bar names one top row, in order, and back.
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(bar->maximum() > document->lineCount() + 100);   // the long line's rows count
    qint64 lastLine = -1;
    int lastRow = -1;
    for (int value = 0; value <= bar->maximum(); value += 7) {
        bar->setValue(value);
        QCOMPARE(bar->value(), value);
        QVERIFY(view->topLine() > lastLine || (view->topLine() == lastLine && view->topRow() > lastRow));
        lastLine = view->topLine();
        lastRow = view->topRow();
    }
}

void TextViewTest::edits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("keys");   // "type:..." types text, otherwise keys
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QList<qint64>>("change");   // the last (position, removed, added)

    using C = QList<qint64>;
    QTest::newRow("typing") << "abc" << 1 << 1 << "type:xy" << "axybc" << 3 << C {2, 0, 1};
    QTest::newRow("typing replaces the selection") << "abcd" << 1 << 3 << "type:Z" << "aZd" << 2 << C {1, 2, 1};
    QTest::newRow("return") << "ab" << 1 << 1 << "Return" << "a\nb" << 2 << C {1, 0, 1};
    QTest::newRow("backspace joins lines") << "a\nb" << 2 << 2 << "Backspace" << "ab" << 1 << C {1, 1, 0};
    QTest::newRow("backspace takes a pair whole")
        << "a\U0001F600" << 3 << 3 << "Backspace" << "a" << 1 << C {1, 2, 0};
    QTest::newRow("backspace takes one code point of a grapheme")
        << "e\u0301" << 2 << 2 << "Backspace" << "e" << 1 << C {1, 1, 0};
    QTest::newRow("delete takes a whole grapheme") << "e\u0301x" << 0 << 0 << "Delete" << "x" << 0 << C {0, 2, 0};
    QTest::newRow("delete takes a pair whole") << "\U0001F600b" << 0 << 0 << "Delete" << "b" << 0 << C {0, 2, 0};
    QTest::newRow("delete joins lines") << "a\nb" << 1 << 1 << "Delete" << "ab" << 1 << C {1, 1, 0};
    QTest::newRow("delete removes the selection") << "abcd" << 3 << 1 << "Delete" << "ad" << 1 << C {1, 2, 0};
    QTest::newRow("backspace removes the selection") << "abcd" << 0 << 2 << "Backspace" << "cd" << 0 << C {0, 2, 0};
    QTest::newRow("backspace at the start does nothing") << "ab" << 0 << 0 << "Backspace" << "ab" << 0 << C {};
    QTest::newRow("delete at the end does nothing") << "ab" << 2 << 2 << "Delete" << "ab" << 2 << C {};
}

void TextViewTest::edits()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    QFETCH(QList<qint64>, change);
    const auto view = makeView(text);
    QVERIFY(view);
    view->setSelection(anchor, position);
    QList<qint64> last;
    connect(view->document(), &TextDocument::contentsChanged, view.get(),
            [&last](qint64 at, qint64 removed, qint64 added) { last = {at, removed, added}; });
    if (keys.startsWith(QLatin1String("type:")))
        QTest::keyClicks(view.get(), keys.mid(5));
    else
        press(view.get(), keys);
    QCOMPARE(view->document()->text(), expected);
    QCOMPARE(view->caretPosition(), caret);
    QVERIFY(!view->hasSelection());
    QCOMPARE(last, change);
}

void TextViewTest::changesDescribeEveryEdit()
{
    // A string kept only from the signal's figures stays equal to the document
    // through seeded typing, deleting, line breaks and moves.
    const QString start = QStringLiteral("first line\nsecond \u00e9\u0301 line\n\u4e2d\u6587\n");
    const auto view = makeView(start);
    QVERIFY(view);
    QString model = start;
    connect(view->document(), &TextDocument::contentsChanged, view.get(),
            [&](qint64 at, qint64 removed, qint64 added) {
                model.replace(at, removed, view->document()->text(at, added));
            });
    QRandomGenerator random(11);
    const QStringList keys = {"Right", "Left", "Down", "Up", "End", "Home", "Backspace", "Delete",
                              "Return", "S+Right", "C+Right", "S+Up"};
    for (int step = 0; step < 400; ++step) {
        if (random.bounded(3) == 0)
            QTest::keyClicks(view.get(), QStringLiteral("xz "));
        else
            press(view.get(), keys[random.bounded(int(keys.size()))]);
        QVERIFY2(view->document()->text() == model, qPrintable(QStringLiteral("step %1").arg(step)));
        QVERIFY(view->caretPosition() <= view->document()->length());
    }
}

void TextViewTest::mouse()
{
    const QString text = QStringLiteral("hello world\nsecond line");
    const auto view = makeView(text);
    QVERIFY(view);
    QWidget* viewport = view->viewport();
    const auto pointAt = [&](qint64 offset) {
        const QRect rect = view->characterRect(offset);
        return QPoint(rect.left() + 1, rect.center().y());
    };

    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(7));
    QCOMPARE(view->caretPosition(), 7);
    QVERIFY(!view->hasSelection());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(15));
    QCOMPARE(view->caretPosition(), 15);

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointAt(3));
    QCOMPARE(view->selectionAnchor(), 15);
    QCOMPARE(view->selectionPosition(), 3);

    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pointAt(8));
    QCOMPARE(view->selectedText(), QStringLiteral("world"));
    // A third click soon after selects the whole line with its line break.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pointAt(8));
    QCOMPARE(view->selectedText(), QStringLiteral("hello world\n"));

    // Drag from one character to another.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointAt(1));
    QMouseEvent move(QEvent::MouseMove, pointAt(14), viewport->mapToGlobal(pointAt(14)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointAt(14));
    QCOMPARE(view->selectionAnchor(), 1);
    QCOMPARE(view->selectionPosition(), 14);
}

void TextViewTest::dragAutoscrolls()
{
    const auto view = makeView(bigLines(200));
    QVERIFY(view);
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(1, 10));
    const QPoint below(10, viewport->height() + 30);
    QMouseEvent move(QEvent::MouseMove, below, viewport->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTRY_VERIFY(view->topLine() > 3);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
    const qint64 top = view->topLine();
    // The selection runs from the press to the bottom of what is shown now.
    QCOMPARE(view->selectionAnchor(), 0);
    QVERIFY(view->document()->lineAt(view->caretPosition()) >= top + shownRows(*view) - 1);
    QTest::qWait(200);
    QCOMPARE(view->topLine(), top);   // released: no more scrolling
}

void TextViewTest::laysOutOnlyWhatIsShown()
{
    const auto view = makeView(bigLines(200000));
    QVERIFY(view);
    const qint64 rows = shownRows(*view);
    // Shown: the rows on screen, and the last screen, which bounds the scroll bar.
    QVERIFY2(view->layoutsBuilt() <= 2 * rows + 4, qPrintable(QString::number(view->layoutsBuilt())));
    QCOMPARE(view->verticalScrollBar()->maximum(), 200000 - rows + 1);

    qint64 before = view->layoutsBuilt();
    press(view.get(), "PgDown");
    view->viewport()->repaint();
    QVERIFY2(view->layoutsBuilt() - before <= rows + 4,
             qPrintable(QString::number(view->layoutsBuilt() - before)));

    before = view->layoutsBuilt();
    press(view.get(), "C+End");
    view->viewport()->repaint();
    QCOMPARE(view->document()->lineAt(view->caretPosition()), 200000);
    QVERIFY(view->topLine() > 199000);
    QVERIFY2(view->layoutsBuilt() - before <= 2 * rows + 4,
             qPrintable(QString::number(view->layoutsBuilt() - before)));

    // Dragging the scroll bar to the middle lays out one screen there.
    before = view->layoutsBuilt();
    view->verticalScrollBar()->setValue(100000);
    view->viewport()->repaint();
    QCOMPARE(view->topLine(), 100000);
    QVERIFY(view->layoutsBuilt() - before <= rows + 4);
    QVERIFY(view->cachedLines() <= 4 * rows + 128);
}

void TextViewTest::caretBurstLaysOutOnlyWhereItEnds_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("lineLength");   // 20: a row each; 150: wrapped into several
    QTest::newRow("up, one row a line") << false << 20;
    QTest::newRow("down, one row a line") << true << 20;
    QTest::newRow("up, wrapped lines") << false << 150;
    QTest::newRow("down, wrapped lines") << true << 150;
}

// Undo all, as the history does it: an edit on each line in turn, the caret put
// there and shown. The lines passed on the way are never laid out; where the burst
// ends, the caret's row is shown exactly, at the top going up, at the bottom going down.
void TextViewTest::caretBurstLaysOutOnlyWhereItEnds()
{
    QFETCH(bool, down);
    QFETCH(int, lineLength);
    QString text;
    for (int i = 0; i < 600; ++i)
        text += oneLine(lineLength) + u'\n';
    const auto view = makeView(text);
    QVERIFY(view);
    TextDocument* document = view->document();
    const int rows = shownRows(*view);
    constexpr int steps = 200;
    const qint64 first = down ? 10 : 400;
    view->setCaretPosition(document->lineStart(first));
    view->ensureCaretVisible();
    view->viewport()->repaint();
    const qint64 before = view->layoutsBuilt();
    qint64 line = first;
    for (int i = 0; i < steps; ++i) {
        line += down ? 1 : -1;
        // The caret at the end of the line: on its last row when it wraps.
        const qint64 end = document->lineStart(line) + document->lineLength(line);
        document->insert(end, QStringLiteral("x"));
        view->setCaretPosition(end + 1);
        view->ensureCaretVisible();
    }
    // At most the one settling a first repaint request may do: far fewer than a line a step.
    QVERIFY2(view->layoutsBuilt() - before <= rows + 2,
             qPrintable(QString::number(view->layoutsBuilt() - before)));

    const QRect caret = view->caretRect();
    QVERIFY(view->viewport()->rect().contains(caret));
    const qreal rowHeight = QFontMetricsF(view->font()).lineSpacing();
    if (down) {
        QVERIFY2(caret.bottom() > view->viewport()->height() - 2 * rowHeight, qPrintable(QString::number(caret.bottom())));
    } else {
        QCOMPARE(view->topLine(), line);
        QVERIFY2(caret.top() < rowHeight, qPrintable(QString::number(caret.top())));
        QVERIFY(lineLength < 100 || view->topRow() > 0);   // a wrapped line's last row
    }
    QCOMPARE(view->verticalScrollBar()->value(), view->topLine());
}

void TextViewTest::caretBlinkLaysOutNothing()
{
    const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (period <= 0)
        QSKIP("the platform does not blink the caret");
    const auto view = makeView(bigLines(100));
    QVERIFY(view);
    QTRY_VERIFY(view->hasFocus());
    view->setCaretPosition(view->document()->lineStart(5) + 3);
    view->viewport()->repaint();
    const QRect caret = view->caretRect();
    const qint64 before = view->layoutsBuilt();
    PaintWatcher paints(view->viewport());
    QTest::qWait(period * 4 + period / 2);
    QCOMPARE(view->layoutsBuilt(), before);
    QVERIFY2(paints.rects.size() >= 3, qPrintable(QString::number(paints.rects.size())));
    for (const QRect& rect : paints.rects)
        QVERIFY(caret.adjusted(-2, 0, 2, 0).contains(rect));
}

// A caret blink painted just before a key must not make the key's paint wait for
// the frame: the key is painted when the event loop next comes round.
void TextViewTest::keyAfterBlinkPaintsAtOnce()
{
    if (QGuiApplication::styleHints()->cursorFlashTime() / 2 <= 0)
        QSKIP("the platform does not blink the caret");
    const auto view = makeView(QStringLiteral("abc\ndef"));
    QVERIFY(view);
    QTRY_VERIFY(view->hasFocus());
    view->setCaretPosition(3);
    PaintWatcher paints(view->viewport());
    for (int key = 0; key < 3; ++key) {
        QVERIFY(waitForBlinkPaint(paints));
        paints.rects.clear();
        QTest::keyClick(view.get(), Qt::Key_X);
        QCoreApplication::processEvents();
        const QRect glyph = view->characterRect(3 + key);
        QVERIFY2(unite(paints.rects).contains(glyph), qPrintable(QString::number(key)));
    }
    QCOMPARE(view->document()->text(), QStringLiteral("abcxxx\ndef"));
}

void TextViewTest::keyRepaintsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("caret");       // a column of line 5
    QTest::addColumn<int>("firstLine");   // the lines whose rows may be repainted
    QTest::addColumn<int>("lastLine");    // -1: to the bottom of the view
    QTest::newRow("a letter") << "A" << 6 << 5 << 5;
    QTest::newRow("Backspace") << "Backspace" << 6 << 5 << 5;
    QTest::newRow("a caret move") << "Right" << 3 << 5 << 5;
    QTest::newRow("a caret move down") << "Down" << 3 << 5 << 6;
    QTest::newRow("selecting") << "S+Right,S+Right" << 3 << 5 << 5;
    QTest::newRow("Return: the lines below move") << "Return" << 6 << 5 << -1;
    QTest::newRow("Backspace joining lines") << "Backspace" << 0 << 4 << -1;
}

// A key repaints the rows it changed, not the whole view: the row typed in, the
// caret's old and new places, what the selection gained; all rows below only when
// lines came or went.
void TextViewTest::keyRepaintsOnlyWhatChanged()
{
    QFETCH(QString, keys);
    QFETCH(int, caret);
    QFETCH(int, firstLine);
    QFETCH(int, lastLine);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const auto view = makeView(lines.join(u'\n'));
    QVERIFY(view);
    QTRY_VERIFY(view->hasFocus());
    TextDocument* document = view->document();
    view->setCaretPosition(document->lineStart(5) + caret);
    QTest::qWait(50);
    view->viewport()->repaint();
    const auto rowOf = [&](int line) {
        const QRect glyph = view->characterRect(document->lineStart(line));
        return QRect(0, glyph.top(), view->viewport()->width(), glyph.height());
    };
    const QRect first = rowOf(firstLine);
    const QRect last = lastLine < 0 ? rowOf(shownRows(*view) - 1) : rowOf(lastLine);

    PaintWatcher paints(view->viewport());
    press(view.get(), keys);
    // What a key asks for late is painted with the next frame.
    const QRect changed = first | last;
    QTRY_VERIFY2(unite(paints.rects).contains(changed.adjusted(0, 1, 0, -1)),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(unite(paints.rects).x()).arg(unite(paints.rects).y())
                                .arg(unite(paints.rects).width()).arg(unite(paints.rects).height())));
    const QRect painted = unite(paints.rects);
    // With the ink a row may have beyond it, a quarter of a row.
    const int reach = (first.height() + 3) / 4 + 1;
    QVERIFY2(painted.top() >= first.top() - reach && (lastLine < 0 || painted.bottom() <= last.bottom() + reach),
             qPrintable(QStringLiteral("%1..%2, rows %3..%4").arg(painted.top()).arg(painted.bottom()).arg(first.top()).arg(last.bottom())));
}

void TextViewTest::paintsSelectionAndCaret()
{
    const auto view = makeView(QStringLiteral("hello world\nsecond"));
    QVERIFY(view);
    QTRY_VERIFY(view->hasFocus());
    const QPalette& palette = view->palette();
    const auto share = [&](const QImage& image, const QRect& rect, const QColor& colour) {
        int hits = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                hits += image.pixelColor(x, y).rgb() == colour.rgb();
        return double(hits) / (rect.width() * rect.height());
    };
    view->setSelection(0, 5);
    QImage image = view->viewport()->grab().toImage();
    const QRect selected = view->characterRect(1).united(view->characterRect(3));
    const QRect unselected = view->characterRect(7).united(view->characterRect(9));
    QVERIFY(share(image, selected, palette.color(QPalette::Highlight)) > 0.3);
    QCOMPARE(share(image, unselected, palette.color(QPalette::Highlight)), 0.0);
    QVERIFY(share(image, unselected, palette.color(QPalette::Base)) > 0.3);

    // The caret, just placed, is drawn in the text colour.
    view->setCaretPosition(8);
    image = view->viewport()->grab().toImage();
    QCOMPARE(share(image, view->caretRect(), palette.color(QPalette::Text)), 1.0);
}

void TextViewTest::longLineKeysAreBounded()
{
    const qint64 length = 10 * 1000 * 1000;
    QString text = oneLine(length);
    const auto view = makeView(text);
    QVERIFY(view);
    // One segment and its neighbour laid out again, and the segments on screen.
    const qint64 bound = 6 * SegmentedLine::MaxUnits;
    const auto perKey = [&](const QString& keys) {
        const qint64 before = view->unitsLaidOut();
        if (keys.startsWith(QLatin1String("type:")))
            QTest::keyClicks(view.get(), keys.mid(5));
        else
            press(view.get(), keys);
        view->viewport()->repaint();
        return view->unitsLaidOut() - before;
    };
    perKey("C+End");
    qint64 units = perKey("type:x");
    QVERIFY2(units <= bound, qPrintable(QString::number(units)));
    text += u'x';
    units = perKey("Backspace");
    QVERIFY2(units <= bound, qPrintable(QString::number(units)));
    text.chop(1);

    view->setCaretPosition(length / 2);
    view->ensureCaretVisible();
    view->viewport()->repaint();
    units = perKey("type:y");
    QVERIFY2(units <= bound, qPrintable(QString::number(units)));
    text.insert(length / 2, u'y');
    units = perKey("Down,Right");
    QVERIFY2(units <= bound, qPrintable(QString::number(units)));
    QCOMPARE(view->document()->length(), text.size());
    QCOMPARE(view->document()->text(length / 2 - 100, 200), text.mid(length / 2 - 100, 200));
    QVERIFY(view->viewport()->rect().contains(view->caretRect()));

    // The scroll bar counts the line's rows: dragging it moves through the line,
    // laying out only the segments it shows.
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY2(bar->maximum() > 10000, qPrintable(QString::number(bar->maximum())));
    QCOMPARE(bar->value(), view->topRow());
    const qint64 before = view->unitsLaidOut();
    bar->setValue(bar->maximum() / 4);
    view->viewport()->repaint();
    QCOMPARE(view->topLine(), 0);
    QCOMPARE(view->topRow(), bar->maximum() / 4);
    QVERIFY2(view->unitsLaidOut() - before <= bound, qPrintable(QString::number(view->unitsLaidOut() - before)));
    const qint64 shown = view->positionAt(QPoint(5, 5));
    QVERIFY(shown > length / 5 && shown < length / 3);
    bar->setValue(bar->maximum());
    view->viewport()->repaint();
    qint64 rowStart = 0, rowEnd = 0;
    view->rowBounds(view->document()->length(), &rowStart, &rowEnd);
    QVERIFY(view->characterRect(rowStart).bottom() <= view->viewport()->height());
}

// A line of megabytes is shown laying out only what is on screen; its other rows
// are estimated until seen, yet Ctrl+End and the scroll bar's end reach its true end.
// A row whose glyphs are taller than a row (a bigger style, a fallback font's)
// scrolled above the top: nothing of it shows in the margin above the first row.
void TextViewTest::aTallLineDrawsOnlyItsRows()
{
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("WORD%1").arg(i);
    auto view = makeView(words.join(u' '));
    QVERIFY(view);
    QTextCharFormat big;
    big.setFontPointSize(view->font().pointSizeF() * 3);
    view->setStyleFormats({QTextCharFormat(), big});
    view->document()->setStyle(0, view->document()->length(), 1);
    view->viewport()->repaint();
    press(view.get(), "PgDown");   // the view goes down by rows of the one paragraph
    QVERIFY(view->topRow() > 0);
    view->viewport()->repaint();
    const QImage shown = view->viewport()->grab().toImage();
    const QRgb base = view->palette().color(QPalette::Base).rgb();
    int inked = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < shown.width(); ++x)
            inked += shown.pixel(x, y) != base;
    QCOMPARE(inked, 0);
}

void TextViewTest::glyphsDrawnWholeOnEveryRow_data()
{
    QTest::addColumn<bool>("fixedPitch");
    QTest::addColumn<int>("zoom");
    for (const int zoom : {-1, 0, 2, 3, 8})
        QTest::addRow("proportional, zoom %d", zoom) << false << zoom;
    for (const int zoom : {0, 4})
        QTest::addRow("fixed pitch, zoom %d", zoom) << true << zoom;
}

// The ink of a glyph below the baseline (an underscore, a descender) and above the
// capitals (the dots of a capital) is on screen whole on every row, at every zoom:
// after a whole paint, after a key on the row above or below, after a scroll by a
// line; and whatever part is repainted (strips, a row typed in, a row selected)
// shows what a whole paint shows.
void TextViewTest::glyphsDrawnWholeOnEveryRow()
{
    QFETCH(bool, fixedPitch);
    QFETCH(int, zoom);
    // Two kinds of line by turns, their glyphs in different columns, so that no
    // glyph's ink meets its neighbours'. H marks the baseline; the caret stands
    // at the end, away from them.
    const QStringList kinds = {QStringLiteral("H _ g \u00dc") + QString(24, u' ') + u';',
                               QStringLiteral("H") + QString(20, u' ') + QStringLiteral("_ g \u00dc   ;")};
    const QList<int> glyphs[] = {{2, 4, 6}, {21, 23, 25}};   // _, g, Ü
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << kinds.at(i % 2);
    auto view = std::make_unique<TextView>();
    if (fixedPitch)
        view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->resize(400, 720);
    view->document()->setText(lines.join(u'\n'));
    view->show();
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QTRY_VERIFY(view->hasFocus());
    view->setZoom(zoom);
    QCOMPARE(view->zoom(), zoom);
    const TextDocument* document = view->document();
    view->setCaretPosition(kinds.at(0).size());
    const QRgb base = view->palette().color(QPalette::Base).rgb();
    view->viewport()->repaint();
    // The rows shown whole.
    int rows = 0;
    while (view->characterRect(document->lineStart(rows)).bottom() < view->viewport()->height())
        ++rows;
    QVERIFY(rows > 20);
    const int rowHeight = view->characterRect(0).height();
    QVERIFY(view->characterRect(glyphs[0].last()).right() < view->characterRect(document->lineStart(1) + glyphs[1].first()).left());

    // Each glyph's ink drawn whole, from its top to its bottom row counted from
    // H's lowest, as the font draws it with nothing in the way.
    QList<QList<QPair<int, int>>> whole;
    for (int kind = 0; kind < 2; ++kind) {
        QTextLayout layout(kinds.at(kind), view->textFont());
        layout.beginLayout();
        const QTextLine row = layout.createLine();
        layout.endLayout();
        QImage image(view->viewport()->width(), 4 * rowHeight, QImage::Format_RGB32);
        image.fill(base);
        QPainter painter(&image);
        painter.setPen(view->palette().color(QPalette::Text));
        layout.draw(&painter, QPointF(4, rowHeight));
        painter.end();
        const auto box = [&](int column) {
            const qreal left = 4 + row.cursorToX(column);
            return QRect(int(std::floor(left)), 0, int(std::ceil(4 + row.cursorToX(column + 1) - left)) + 1,
                         image.height());
        };
        const Ink h = inkIn(image, box(0), base);
        whole.append(QList<QPair<int, int>>());
        for (const int column : glyphs[kind]) {
            const Ink ink = inkIn(image, box(column), base);
            QVERIFY(!ink.isEmpty() && !h.isEmpty());
            whole.last().append(qMakePair(ink.top - h.bottom, ink.bottom - h.bottom));
        }
    }

    // An empty answer when the glyphs of the line shown at screen row stand whole.
    const auto wholeAt = [&](const QImage& shown, int row) -> QString {
        const qint64 lineNumber = view->topLine() + row;
        const int kind = int(lineNumber % 2);
        const qint64 start = document->lineStart(lineNumber);
        // A row's ink may reach a quarter of a row beyond it.
        const int reach = (rowHeight + 3) / 4;
        const Ink h = inkIn(shown, view->characterRect(start), base);
        if (h.isEmpty())
            return QStringLiteral("screen row %1: no H").arg(row);
        for (int i = 0; i < 3; ++i) {
            const QRect box = view->characterRect(start + glyphs[kind].at(i)).adjusted(0, -reach, 0, reach);
            const Ink ink = inkIn(shown, box, base);
            const QPair<int, int> drawn(ink.top - h.bottom, ink.bottom - h.bottom);
            if (ink.isEmpty() || drawn != whole.at(kind).at(i))
                return QStringLiteral("screen row %1, %2: ink rows %3..%4 from H's lowest, whole %5..%6")
                    .arg(row).arg(kinds.at(kind).at(glyphs[kind].at(i)))
                    .arg(drawn.first).arg(drawn.second).arg(whole.at(kind).at(i).first).arg(whole.at(kind).at(i).second);
        }
        return QString();
    };
    // The first fault on screen rows first to last, after when.
    const auto faultIn = [&](int first, int last, const QString& when) -> QString {
        const QImage shown = onScreen(*view);
        if (shown.isNull())
            return QStringLiteral("nothing on screen");
        for (int row = std::max(0, first); row <= std::min(rows - 1, last); ++row) {
            const QString fault = wholeAt(shown, row);
            if (!fault.isEmpty())
                return when + QStringLiteral(", ") + fault;
        }
        return QString();
    };
    QString fault;
    PaintWatcher paints(view->viewport());
    view->viewport()->repaint();
    QVERIFY2((fault = faultIn(0, rows - 1, QStringLiteral("a whole paint"))).isEmpty(), qPrintable(fault));

    // What a part repainted shows is what a whole paint shows (but for the caret's blink).
    const auto sameAsWholePaint = [&](const QString& when) -> QString {
        const QImage partial = onScreen(*view);
        view->viewport()->repaint();
        const QImage full = onScreen(*view);
        const QRect caret = view->caretRect().adjusted(-2, 0, 2, 0);
        if (partial.size() != full.size() || partial.format() != full.format())
            return when + QStringLiteral(": no picture");
        for (int y = 0; y < full.height(); ++y) {
            if (std::memcmp(partial.constScanLine(y), full.constScanLine(y), size_t(full.bytesPerLine())) == 0)
                continue;
            for (int x = 0; x < full.width(); ++x) {
                if (!caret.contains(x, y) && partial.pixel(x, y) != full.pixel(x, y))
                    return when + QStringLiteral(": %1,%2 is not as a whole paint draws it").arg(x).arg(y);
            }
        }
        return QString();
    };

    // Thin strips along the rows' edges painted again, as when a window over the
    // view goes away: each shows the ink of every row that reaches into it.
    for (int row = 1; row < rows; ++row) {
        const int edge = view->characterRect(document->lineStart(view->topLine() + row)).top();
        view->viewport()->repaint(0, edge - 3, view->viewport()->width(), 2);
        view->viewport()->repaint(0, edge + 1, view->viewport()->width(), 2);
    }
    QVERIFY2((fault = sameAsWholePaint(QStringLiteral("strips painted"))).isEmpty(), qPrintable(fault));

    // Keys on every other row in turn repaint that row: its neighbours keep their
    // ink, and the ink a glyph put on them goes with it.
    for (int row = 0; row < rows; row += 2) {
        const qint64 lineNumber = view->topLine() + row;
        view->setCaretPosition(document->lineStart(lineNumber) + document->lineLength(lineNumber));
        view->viewport()->repaint();
        for (const QString& key : {QStringLiteral("\u00dc"), QStringLiteral("\b"), QStringLiteral("x")}) {
            paints.rects.clear();
            if (key == u'\b')
                QTest::keyClick(view.get(), Qt::Key_Backspace);
            else
                QTest::keyClicks(view.get(), key);
            QVERIFY(waitForPaint(paints));
            QVERIFY(!unite(paints.rects).contains(view->viewport()->rect()));
            const QString when = QStringLiteral("a key on screen row %1").arg(row);
            QVERIFY2((fault = sameAsWholePaint(when)).isEmpty(), qPrintable(fault));
            QVERIFY2((fault = faultIn(row - 1, row + 1, when)).isEmpty(), qPrintable(fault));
        }
        // Selecting repaints the row's band alone: what its neighbours' glyphs put on it stays.
        paints.rects.clear();
        press(view.get(), "S+Home");
        QVERIFY(waitForPaint(paints));
        QVERIFY2((fault = sameAsWholePaint(QStringLiteral("selecting on screen row %1").arg(row))).isEmpty(),
                 qPrintable(fault));
        paints.rects.clear();
        press(view.get(), "End");
        QVERIFY(waitForPaint(paints));
    }
    QVERIFY2((fault = faultIn(0, rows - 1, QStringLiteral("a key on every row"))).isEmpty(), qPrintable(fault));

    // The lines move a row under the screen's rows.
    for (int step = 0; step < 3; ++step) {
        const qint64 top = view->topLine();
        paints.rects.clear();
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QVERIFY(waitForPaint(paints));
        QCOMPARE(view->topLine(), top + 1);
        const QString when = QStringLiteral("a scroll to line %1").arg(top + 1);
        QVERIFY2((fault = faultIn(0, rows - 1, when)).isEmpty(), qPrintable(fault));
        QVERIFY2((fault = sameAsWholePaint(when)).isEmpty(), qPrintable(fault));
    }
}

void TextViewTest::tabNeverThinnerThanSpace_data()
{
    QTest::addColumn<int>("tabWidth");
    QTest::newRow("2 spaces") << 2;
    QTest::newRow("4 spaces") << 4;
}

// In a proportional font, text may end a hair before a tab stop: the tab then
// runs to the stop after it. Every column starts on a stop, so columns line up,
// and a tab leaves at least the room a space leaves, on screen.
void TextViewTest::tabNeverThinnerThanSpace()
{
    QFETCH(int, tabWidth);
    const QStringList lines = {QStringLiteral("ab\tcd\tef"), QStringLiteral("\tcd\tef"), QStringLiteral("w\tcd\tef"),
                               QStringLiteral("abcd\tcd\tef"), QStringLiteral("ab cd")};
    auto view = std::make_unique<TextView>();   // the system's proportional font
    view->resize(500, 300);
    view->document()->setText(lines.join(u'\n'));
    view->setTabWidth(tabWidth);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    const QFontMetricsF metrics(view->textFont());
    const qreal space = metrics.horizontalAdvance(u' ');
    const qreal stop = tabWidth * space;
    // The case at hand: some text before a tab ends less than a space before a stop.
    bool closeToStop = false;
    for (const QString& before : {QStringLiteral("ab"), QStringLiteral("w"), QStringLiteral("abcd")}) {
        const qreal width = metrics.horizontalAdvance(before);
        closeToStop |= std::ceil(width / stop) * stop - width < space;
    }
    QVERIFY(closeToStop);

    const TextDocument* document = view->document();
    // Where the caret stands before offset, as drawn: the left edge of the character there.
    const auto caretX = [&](qint64 offset) {
        view->setCaretPosition(offset);
        return view->caretRect().left() - 4;
    };
    // The blank pixel columns on screen left of the character at offset, to the ink before it.
    const QImage shown = view->viewport()->grab().toImage();
    const QRgb base = view->palette().color(QPalette::Base).rgb();
    const auto blankBefore = [&](qint64 offset) {
        const QRect box = view->characterRect(offset);
        const auto inked = [&](int x) {
            for (int y = box.top(); y <= box.bottom(); ++y)
                if (shown.pixel(x, y) != base)
                    return true;
            return false;
        };
        int x = box.center().x();
        while (x > 0 && inked(x))
            --x;
        int blank = 0;
        while (x > 0 && !inked(x)) {
            --x;
            ++blank;
        }
        return blank;
    };
    const qint64 spaced = document->lineStart(4) + 3;
    const int spaceGap = blankBefore(spaced);
    QVERIFY(spaceGap >= 2);
    for (int line = 0; line < 4; ++line) {
        const qint64 start = document->lineStart(line);
        for (qsizetype tab = lines.at(line).indexOf(u'\t'); tab >= 0; tab = lines.at(line).indexOf(u'\t', tab + 1)) {
            const qint64 after = start + tab + 1;
            const QString where = QStringLiteral("line %1, the tab at %2").arg(line).arg(tab);
            // On a stop (the caret's x is whole pixels).
            const int x = caretX(after);
            const qreal stops = x / stop;
            QVERIFY2(std::abs(x - std::round(stops) * stop) <= 1, qPrintable(where + QStringLiteral(": x %1").arg(x)));
            if (tab > 0) {
                QVERIFY2(x - caretX(after - 1) >= std::floor(space) - 1, qPrintable(where));
                QVERIFY2(blankBefore(after) >= spaceGap - 1,
                         qPrintable(where + QStringLiteral(": %1 blank columns, a space leaves %2")
                                                .arg(blankBefore(after)).arg(spaceGap)));
            }
        }
    }
}

void TextViewTest::longLineShowsAtOnceAndEndsAtItsEnd()
{
    const qint64 length = 10 * 1000 * 1000;
    const auto view = makeView(oneLine(length));
    QVERIFY(view);
    QVERIFY2(view->layoutsBuilt() < 40, qPrintable(QString::number(view->layoutsBuilt())));
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY2(bar->maximum() > 10000, qPrintable(QString::number(bar->maximum())));
    const QPoint bottomRight(view->viewport()->width() - 1, view->viewport()->height() - 1);

    press(view.get(), "C+End");
    view->viewport()->repaint();
    QCOMPARE(view->caretPosition(), length);
    QVERIFY(view->viewport()->rect().contains(view->caretRect()));
    QCOMPARE(view->positionAt(bottomRight), length);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY2(view->layoutsBuilt() < 80, qPrintable(QString::number(view->layoutsBuilt())));

    press(view.get(), "C+Home");
    view->viewport()->repaint();
    QCOMPARE(view->topRow(), 0);
    QCOMPARE(view->positionAt(QPoint(0, 0)), 0);
    bar->setValue(bar->maximum() / 2);
    view->viewport()->repaint();
    bar->setValue(bar->maximum());
    view->viewport()->repaint();
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(view->positionAt(bottomRight), length);
    // Back up two screens, laying out the rows above, and to the end again: the
    // rows counted on the way may move the end, and the view follows it.
    press(view.get(), "C+End,PgUp,PgUp,C+End");
    view->viewport()->repaint();
    QCOMPARE(view->caretPosition(), length);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(view->positionAt(bottomRight), length);

    // A screen of more segments than are kept beside it paints again without laying out.
    QFont small = view->font();
    small.setPixelSize(6);
    view->setFont(small);
    view->resize(1200, 1000);
    view->viewport()->repaint();
    QVERIFY2(view->positionAt(QPoint(1100, 900)) - view->positionAt(QPoint(0, 0)) > 12 * SegmentedLine::MaxUnits,
             "the screen shows more segments than are kept beside it");
    const qint64 laidOut = view->layoutsBuilt();
    view->viewport()->repaint();
    QCOMPARE(view->layoutsBuilt(), laidOut);
}

void TextViewTest::rightToLeftParagraphAlignsRight()
{
    const QString text = QStringLiteral("left to right\n\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd\nabc");
    const auto view = makeView(text);
    QVERIFY(view);
    const int middle = view->viewport()->width() / 2;
    QVERIFY(view->characterRect(0).left() < middle);
    // The Hebrew line's first character stands at the right edge.
    const qint64 hebrew = view->document()->lineStart(1);
    QVERIFY2(view->characterRect(hebrew).right() > middle, qPrintable(QString::number(view->characterRect(hebrew).right())));
    QVERIFY(view->characterRect(hebrew + 1).right() < view->characterRect(hebrew).right());
    // Clicking at the right edge of that row puts the caret at the line's start.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(view->viewport()->width() - 5, view->characterRect(hebrew).center().y()));
    QCOMPARE(view->caretPosition(), hebrew);
}

void TextViewTest::accessibility()
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("line %1 has words\n").arg(i);
    const auto view = makeView(text);
    QVERIFY(view);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Text"));
    view->setAccessibleName(QStringLiteral("Document"));
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Document"));
    QVERIFY(accessible->state().multiLine);
    QVERIFY(accessible->state().editable);
    QVERIFY(accessible->state().focusable);

    QAccessibleTextInterface* textInterface = accessible->textInterface();
    QVERIFY(textInterface);
    QCOMPARE(textInterface->characterCount(), text.size());
    QCOMPARE(textInterface->text(0, int(text.size())), text);
    view->setSelection(2, 9);
    QCOMPARE(textInterface->cursorPosition(), 9);
    QCOMPARE(textInterface->selectionCount(), 1);
    int start = -1, end = -1;
    textInterface->selection(0, &start, &end);
    QCOMPARE(start, 2);
    QCOMPARE(end, 9);
    textInterface->setSelection(0, 4, 1);
    QCOMPARE(view->selectionAnchor(), 4);
    QCOMPARE(view->selectionPosition(), 1);

    const qint64 line1 = view->document()->lineStart(1);
    QCOMPARE(textInterface->textAtOffset(int(line1) + 8, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("has"));
    QCOMPARE(textInterface->textAtOffset(int(line1) + 2, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("line 1 has words\n"));
    QCOMPARE(textInterface->textAfterOffset(int(line1) + 2, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("line 2 has words\n"));
    QCOMPARE(textInterface->textBeforeOffset(int(line1) + 2, QAccessible::ParagraphBoundary, &start, &end),
             QStringLiteral("line 0 has words\n"));
    QCOMPARE(textInterface->textAtOffset(int(line1) + 2, QAccessible::CharBoundary, &start, &end),
             QStringLiteral("n"));

    // Rectangles come from the layout: line 10 stands below line 1.
    const QRect first = textInterface->characterRect(int(line1));
    const QRect tenth = textInterface->characterRect(int(view->document()->lineStart(10)));
    QVERIFY(!first.isEmpty() && !tenth.isEmpty());
    QVERIFY(tenth.top() > first.bottom());
    QCOMPARE(tenth.left(), first.left());
    QCOMPARE(textInterface->offsetAtPoint(tenth.center() - QPoint(tenth.width() / 4, 0)),
             int(view->document()->lineStart(10)));

    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    QVERIFY(editable);
    editable->insertText(0, QStringLiteral("New "));
    QVERIFY(view->document()->text().startsWith(QStringLiteral("New line 0")));
    editable->replaceText(0, 3, QStringLiteral("Old"));
    editable->deleteText(3, 4);
    QVERIFY(view->document()->text().startsWith(QStringLiteral("Oldline 0")));
}

void TextViewTest::inputMethod()
{
    const auto view = makeView(QStringLiteral("ab"));
    QVERIFY(view);
    QVERIFY(view->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(view->inputMethodQuery(Qt::ImEnabled).toBool());
    view->setCaretPosition(1);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00fc"));
    QApplication::sendEvent(view.get(), &commit);
    QCOMPARE(view->document()->text(), QStringLiteral("a\u00fcb"));
    QCOMPARE(view->caretPosition(), 2);

    // A preedit is drawn at the caret without entering the document.
    const QRect caretBefore = view->caretRect();
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent preedit(QStringLiteral("ka"), {{QInputMethodEvent::TextFormat, 0, 2, underline},
                                                     {QInputMethodEvent::Cursor, 2, 1, QVariant()}});
    QApplication::sendEvent(view.get(), &preedit);
    view->viewport()->repaint();
    QCOMPARE(view->document()->text(), QStringLiteral("a\u00fcb"));
    QCOMPARE(view->preeditText(), QStringLiteral("ka"));
    QVERIFY(view->caretRect().left() > caretBefore.left());
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("\u304b"));
    QApplication::sendEvent(view.get(), &done);
    QCOMPARE(view->document()->text(), QStringLiteral("a\u00fc\u304bb"));
    QVERIFY(view->preeditText().isEmpty());
    QCOMPARE(view->caretRect().left() > caretBefore.left(), true);

    // The surrounding text of a 1 MB line is a window around the caret.
    const QString line = oneLine(1000 * 1000);
    view->document()->setText(line);

    // A preedit inside a line laid out in segments: drawn in the caret's segment,
    // the document untouched until the commit.
    view->setCaretPosition(300000);
    view->ensureCaretVisible();
    view->viewport()->repaint();
    const QRect segmentCaret = view->caretRect();
    const qint64 laidOut = view->unitsLaidOut();
    const QImage withoutPreedit = view->viewport()->grab().toImage();
    QInputMethodEvent longPreedit(QStringLiteral("WWW"), {});
    QApplication::sendEvent(view.get(), &longPreedit);
    view->viewport()->repaint();
    QCOMPARE(view->document()->length(), line.size());
    QVERIFY(view->caretRect().left() > segmentCaret.left() || view->caretRect().top() > segmentCaret.top());
    QVERIFY(view->unitsLaidOut() > laidOut);
    QVERIFY(view->unitsLaidOut() - laidOut <= 4 * SegmentedLine::MaxUnits);
    // The preedit's letters stand where the text after the caret stood.
    const QImage withPreedit = view->viewport()->grab().toImage();
    const QRect caretsAround = segmentCaret.united(view->caretRect()).adjusted(-2, 0, 2, 0);
    int changed = 0;
    for (int y = segmentCaret.top(); y <= segmentCaret.bottom(); ++y)
        for (int x = segmentCaret.right() + 2; x < withPreedit.width(); ++x)
            changed += !caretsAround.contains(x, y) && withPreedit.pixel(x, y) != withoutPreedit.pixel(x, y);
    QVERIFY2(changed > 50, qPrintable(QString::number(changed)));
    QInputMethodEvent longCommit;
    longCommit.setCommitString(QStringLiteral("W"));
    QApplication::sendEvent(view.get(), &longCommit);
    QCOMPARE(view->document()->text(299999, 3), line.mid(299999, 1) + u'W' + line.mid(300000, 1));
    view->document()->setText(line);
    view->setSelection(500000 - 3, 500000);
    view->ensureCaretVisible();
    const QString surrounding = view->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int cursor = view->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = view->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    QVERIFY(surrounding.size() <= 4096);
    QVERIFY(surrounding.size() > 100);
    QCOMPARE(surrounding.mid(cursor, 50), line.mid(500000, 50));
    QCOMPARE(cursor - anchor, 3);
    QCOMPARE(view->inputMethodQuery(Qt::ImCurrentSelection).toString(), line.mid(500000 - 3, 3));
    const QRect rect = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(view->rect().contains(rect));
}

QTEST_MAIN(TextViewTest)
#include "tst_textview.moc"
