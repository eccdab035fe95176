// SPDX-License-Identifier: GPL-3.0-or-later
// The view as people expect it beside other editors: zoom (kept for the next
// start), tab characters at the popup's width, arrows that move the way they
// point on right-to-left lines, and the keys back in the text after a choice in
// the tab-width popup. Driven through the real widgets, offscreen.
#include "TestMain.h"
#include "Windows.h"

#include "editor/mainwin.h"
#include "undo/UndoableEditField.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QWheelEvent>

namespace {

const QString ZoomKey = QStringLiteral("view/zoom");

// The rectangle a screen reader is given for the character at offset.
QRect accessibleCharacterRect(QWidget* field, int offset)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    return iface && iface->textInterface() ? iface->textInterface()->characterRect(offset) : QRect();
}

void ctrlWheel(QWidget* viewport, int delta)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// The width a tab character is drawn at: from where it starts to where the next character does.
int tabDrawnWidth(StyledEditField* field)
{
    return field->characterRect(1).left() - field->characterRect(0).left();
}

} // namespace

class ViewHabitsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings().remove(ZoomKey); }
    void cleanup()
    {
        Windows::closeAll();
        QSettings().remove(ZoomKey);
    }

    // Settings go to the test location, never the person's.
    void settingsArePrivate()
    {
        const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY2(location.contains(QLatin1String(".qttest")), qPrintable(location));
        QVERIFY2(QSettings().fileName().startsWith(location), qPrintable(QSettings().fileName()));
    }

    // Each step makes rows, the caret, the characters a screen reader is told of
    // and the wrapping follow the font; Ctrl+0 brings back exactly the start.
    void zoomStepsAndBack()
    {
        mainwin* window = Windows::openMainWindow();
        UndoableEditField* field = window->editarea();
        // A line that just fits one row as the text starts.
        const int fits = int((field->viewport()->width() - 20) / QFontMetricsF(field->textFont()).horizontalAdvance(u'w'));
        field->replaceAllUnrecorded(QString(fits, QLatin1Char('w')).replace(9, 1, QLatin1Char(' ')) + "\nsecond");
        field->setSelStart(3);
        const int caretHeight = field->caretRect().height();
        const QRect character = accessibleCharacterRect(field, 1);
        qint64 rowStart = 0, rowEnd = 0;
        field->rowBounds(0, &rowStart, &rowEnd);
        QVERIFY(!character.isEmpty());
        QCOMPARE(rowEnd, fits);   // one row at the start

        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int zoom;
        };
        const Step steps[] = {
            {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 1},   // Ctrl++ on most keyboards
            {Qt::Key_Equal, Qt::ControlModifier, 2},
            {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 3},
            {Qt::Key_Minus, Qt::ControlModifier, 2},
        };
        int previousHeight = caretHeight;
        int previousWidth = character.width();
        for (const Step& step : steps) {
            QTest::keyClick(field, step.key, step.modifiers);
            QCOMPARE(field->zoom(), step.zoom);
            const int height = field->caretRect().height();
            const QRect zoomed = accessibleCharacterRect(field, 1);
            QVERIFY2(step.zoom > 0 ? height > caretHeight : height == caretHeight, qPrintable(QString::number(height)));
            QVERIFY(height != previousHeight);
            QVERIFY(zoomed.width() != previousWidth);
            QCOMPARE(zoomed.height(), height);   // a character's rectangle is its row's height
            QCOMPARE(field->Text().size(), fits + 7);   // nothing typed
            previousHeight = height;
            previousWidth = zoomed.width();
        }
        QVERIFY(previousHeight > caretHeight && previousWidth > character.width());
        QCOMPARE(QSettings().value(ZoomKey).toInt(), 2);
        // Larger letters: the long line no longer fits one row, and wraps at its space.
        field->rowBounds(0, &rowStart, &rowEnd);
        QCOMPARE(rowEnd, 10);
        // The status line still tells where the caret is.
        QCOMPARE(window->colnumber()->text(), QStringLiteral("col: 4"));

        QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(field->zoom(), 0);
        QCOMPARE(field->caretRect().height(), caretHeight);
        QCOMPARE(accessibleCharacterRect(field, 1), character);
        field->rowBounds(0, &rowStart, &rowEnd);
        QCOMPARE(rowEnd, fits);
        QCOMPARE(QSettings().value(ZoomKey).toInt(), 0);
    }

    // Ctrl+wheel zooms a step a notch, a fine wheel when its turns add up to one;
    // the zoom chosen last is the one the next window (and the next start) opens with.
    void wheelZoomIsKept()
    {
        mainwin* window = Windows::openMainWindow();
        UndoableEditField* field = window->editarea();
        field->replaceAllUnrecorded(QStringLiteral("text\n"));
        const int height = field->caretRect().height();
        ctrlWheel(field->viewport(), 120);
        QCOMPARE(field->zoom(), 1);
        ctrlWheel(field->viewport(), 60);
        QCOMPARE(field->zoom(), 1);
        ctrlWheel(field->viewport(), 60);
        QCOMPARE(field->zoom(), 2);
        QCOMPARE(field->topLine(), 0);   // it zoomed, it did not scroll
        const int zoomedHeight = field->caretRect().height();
        QVERIFY(zoomedHeight > height);
        QCOMPARE(QSettings().value(ZoomKey).toInt(), 2);

        mainwin* next = Windows::openMainWindow();
        QCOMPARE(next->editarea()->zoom(), 2);
        QCOMPARE(next->editarea()->caretRect().height(), zoomedHeight);
        ctrlWheel(next->editarea()->viewport(), -240);
        QCOMPARE(next->editarea()->zoom(), 0);
        QCOMPARE(next->editarea()->caretRect().height(), height);
    }

    // A tab is drawn to the next multiple of the popup's width in spaces of the
    // font as drawn; choosing another width draws it again.
    void tabStopsFollowThePopup()
    {
        mainwin* window = Windows::openMainWindow();
        UndoableEditField* field = window->editarea();
        field->replaceAllUnrecorded(QStringLiteral("\tx\n"));
        struct Case {
            QString popup;
            int zoom;
        };
        for (const Case& c : {Case {"4", 0}, Case {"12", 0}, Case {"8", 0}, Case {"8", 3}}) {
            window->Popuptab()->setCurrentText(c.popup);
            field->setZoom(c.zoom);
            const qreal space = QFontMetricsF(field->textFont()).horizontalAdvance(QLatin1Char(' '));
            const qreal expected = c.popup.toInt() * space;
            const QString what = QStringLiteral("popup %1 zoom %2: drawn %3, %4 expected")
                                     .arg(c.popup).arg(c.zoom).arg(tabDrawnWidth(field)).arg(expected);
            QVERIFY2(std::abs(tabDrawnWidth(field) - expected) <= 1.5, qPrintable(what));
        }
        // A tab after text goes to the next stop, not a whole width further.
        field->replaceAllUnrecorded(QStringLiteral("ab\tx"));
        window->Popuptab()->setCurrentText(QStringLiteral("6"));
        field->setZoom(0);
        const qreal space = QFontMetricsF(field->textFont()).horizontalAdvance(QLatin1Char(' '));
        const int x = field->characterRect(3).left() - field->characterRect(0).left();
        QVERIFY2(std::abs(x - 6 * space) <= 1.5, qPrintable(QString::number(x)));
    }

    // After a choice in the popup the next keys go to the text, whether the
    // choice was a click in its list, Return in its list, or Return on the popup.
    // An arrow on the closed popup changes the width and leaves the keys there.
    void focusReturnsAfterAPopupChoice()
    {
        mainwin* window = Windows::openMainWindow();
        UndoableEditField* field = window->editarea();
        QComboBox* popup = window->Popuptab();
        auto focusPopup = [&] {
            popup->setFocus();
            QTRY_VERIFY(popup->hasFocus());
        };

        focusPopup();
        popup->showPopup();
        QAbstractItemView* list = popup->view();
        QTRY_VERIFY(list->isVisible());
        const QModelIndex six = popup->model()->index(2, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(six).center());
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(popup->currentText(), QStringLiteral("6"));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
        QCOMPARE(field->Text(), QStringLiteral("z"));
        QCOMPARE(popup->currentText(), QStringLiteral("6"));

        focusPopup();
        popup->showPopup();
        QTRY_VERIFY(list->isVisible());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(popup->currentText(), QStringLiteral("7"));
        QTRY_VERIFY(field->hasFocus());

        focusPopup();
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(popup->currentText(), QStringLiteral("8"));
        QVERIFY(popup->hasFocus());
        QTest::keyClick(popup, Qt::Key_Down);
        QCOMPARE(popup->currentText(), QStringLiteral("9"));
        QTest::keyClick(popup, Qt::Key_Return);
        QVERIFY(field->hasFocus());
        QCOMPARE(field->tabWidth(), 9);

        // Closed with Escape, no choice was made: the keys stay with the popup.
        focusPopup();
        popup->showPopup();
        QTRY_VERIFY(list->isVisible());
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!list->isVisible());
        QTest::keyClick(popup, Qt::Key_Down);
        QVERIFY(popup->hasFocus());
    }

    // Left and Right move the caret the way they point, Shift with them extends
    // the same way, Home and End go to the line's logical start and end.
    void arrowsOnRightToLeftLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("keys");      // L, R, SL, SR (Shift), H (Home), E (End)
        QTest::addColumn<QList<int>>("after");   // the caret after each key
        QTest::addColumn<int>("anchor");         // at the end

        const QString hebrew = QStringLiteral("\u05D0\u05D1\u05D2 \u05D3\u05D4");   // 6 units, right to left
        QTest::newRow("right to left, Left goes on in the text") << hebrew << 0 << "L,L,L,L,L,L,L"
                                                                 << QList<int> {1, 2, 3, 4, 5, 6, 6} << 6;
        QTest::newRow("right to left, Right goes back") << hebrew << 6 << "R,R,R,R,R,R,R"
                                                        << QList<int> {5, 4, 3, 2, 1, 0, 0} << 0;
        QTest::newRow("right to left, Shift+Left selects on") << hebrew << 1 << "SL,SL"
                                                              << QList<int> {2, 3} << 1;
        QTest::newRow("right to left, Left ends a selection at its left") << hebrew << 1 << "SL,SL,L"
                                                                           << QList<int> {2, 3, 3} << 3;
        QTest::newRow("right to left, Right ends a selection at its right") << hebrew << 1 << "SL,SL,R"
                                                                            << QList<int> {2, 3, 1} << 1;
        QTest::newRow("right to left, Home and End are logical") << hebrew << 3 << "H,E"
                                                                 << QList<int> {0, 6} << 6;
        QTest::newRow("left to right unchanged") << QStringLiteral("abc") << 0 << "R,R,L,SR"
                                                 << QList<int> {1, 2, 1, 2} << 1;
        // Left from a right-to-left line's left end goes on to the next line's start;
        // Left from a left-to-right line's start back to the line before's end.
        QTest::newRow("on to the next line") << hebrew + "\nabc" << 5 << "L,L,R"
                                             << QList<int> {6, 7, 8} << 8;
        QTest::newRow("back to the line before") << hebrew + "\nabc" << 7 << "L,R,R"
                                                 << QList<int> {6, 5, 4} << 4;
        // Mixed lines, as Qt's own text widgets move in their visual mode: through
        // a run of the other direction from its near end on screen.
        const QString mixed = QStringLiteral("ab \u05D0\u05D1\u05D2 cd");
        QTest::newRow("mixed, Right") << mixed << 0 << "R,R,R,R,R,R,R,R,R"
                                      << QList<int> {1, 2, 5, 4, 3, 6, 7, 8, 9} << 9;
        QTest::newRow("mixed, Left") << mixed << 9 << "L,L,L,L,L,L,L,L,L"
                                     << QList<int> {8, 7, 6, 3, 4, 5, 2, 1, 0} << 0;
        const QString mixedRtl = QStringLiteral("\u05D0\u05D1 abc \u05D2\u05D3");
        QTest::newRow("mixed right to left, Left") << mixedRtl << 0 << "L,L,L,L,L,L,L,L,L"
                                                   << QList<int> {1, 2, 5, 4, 3, 6, 7, 8, 9} << 9;
        QTest::newRow("mixed right to left, Shift+Right") << mixedRtl << 9 << "SR,SR,SR,SR"
                                                          << QList<int> {8, 7, 6, 3} << 9;
    }

    void arrowsOnRightToLeftLines()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(QList<int>, after);
        QFETCH(int, anchor);
        mainwin* window = Windows::openMainWindow();
        UndoableEditField* field = window->editarea();
        field->replaceAllUnrecorded(text);
        field->setSelStart(start);
        const QStringList names = keys.split(u',');
        QCOMPARE(names.size(), after.size());
        for (int i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            const Qt::KeyboardModifiers modifiers = name.startsWith(u'S') ? Qt::ShiftModifier : Qt::NoModifier;
            const QChar key = name.back();
            QTest::keyClick(field, key == u'L' ? Qt::Key_Left : key == u'R' ? Qt::Key_Right
                                   : key == u'H' ? Qt::Key_Home : Qt::Key_End, modifiers);
            QVERIFY2(field->caretPosition() == after[i],
                     qPrintable(QStringLiteral("key %1 (%2): caret %3, %4 expected")
                                    .arg(i + 1).arg(name).arg(field->caretPosition()).arg(after[i])));
        }
        QCOMPARE(int(field->selectionAnchor()), anchor);
    }

    // A line of both directions walked from its left end to its right end and
    // back: each walk passes every place in the line once, and Left retraces Right.
    void arrowsOnAMixedLineVisitEveryPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("left to right with a right-to-left word")
            << QStringLiteral("ab \u05D0\u05D1\u05D2 cd ef");
        QTest::newRow("right to left with a left-to-right word")
            << QStringLiteral("\u05D0\u05D1 abc \u05D2\u05D3 de \u05D4");
    }

    void arrowsOnAMixedLineVisitEveryPlace()
    {
        QFETCH(QString, text);
        mainwin* window = Windows::openMainWindow();
        UndoableEditField* field = window->editarea();
        field->replaceAllUnrecorded(text);
        for (int i = 0; i < text.size() + 2; ++i)   // to the left end first
            QTest::keyClick(field, Qt::Key_Left);
        QList<int> rightwards {int(field->caretPosition())};
        for (int i = 0; i < text.size(); ++i) {
            QTest::keyClick(field, Qt::Key_Right);
            rightwards << int(field->caretPosition());
        }
        QTest::keyClick(field, Qt::Key_Right);   // the right end: no further
        QCOMPARE(int(field->caretPosition()), rightwards.back());
        QList<int> leftwards {int(field->caretPosition())};
        for (int i = 0; i < text.size(); ++i) {
            QTest::keyClick(field, Qt::Key_Left);
            leftwards.prepend(int(field->caretPosition()));
        }
        QCOMPARE(leftwards, rightwards);
        QList<int> sorted = rightwards;
        std::sort(sorted.begin(), sorted.end());
        QList<int> all;
        for (int i = 0; i <= text.size(); ++i)
            all << i;
        QCOMPARE(sorted, all);
    }
};

VORLEN_TEST_MAIN(ViewHabitsTest)
#include "tst_viewhabits.moc"
