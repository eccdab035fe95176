// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QBasicTimer>
#include <QObject>
#include <QPoint>
#include <QVariant>

#include <optional>

class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class TextDocument;
class TextView;
class ViewLayoutCache;

// What a person does to a view with keys, the mouse and an input method, made
// into caret moves, selections and edits of the view.
//
// States: with or without an input method's preedit text (drawn at the caret by
// the layout cache, not in the document); and, while the left button is held,
// selecting by characters, words or lines.
class ViewInput : public QObject {
public:
    explicit ViewInput(TextView* view);

    // Answers whether it dealt with the key; one it did not goes on to the widget's own handling.
    bool keyPress(QKeyEvent* event);
    void mousePress(QMouseEvent* event);
    void mouseDoubleClick(QMouseEvent* event);
    void mouseMove(QMouseEvent* event);
    void mouseRelease(QMouseEvent* event);
    void inputMethod(QInputMethodEvent* event);
    // The answer to an input method's query; none for one the widget answers.
    std::optional<QVariant> inputMethodQuery(Qt::InputMethodQuery query) const;

    // A press at point now would be the third click after a double click: it selects the line.
    bool isTripleClick(const QPoint& point) const;
    // Where the caret stands inside the preedit.
    int preeditCursor() const { return m_preeditCursor; }
    void dropPreedit();
    // The column Up, Down, PageUp and PageDown keep is forgotten.
    void forgetColumn() { m_desiredX = -1; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Move {
        NextChar, PreviousChar, NextWord, PreviousWord, RowStart, RowEnd, Up, Down,
        PageUp, PageDown, Start, End,
        Left, Right   // on screen, whatever the direction of the text
    };
    enum class Unit { Character, Word, Line };

    TextDocument& document() const;
    ViewLayoutCache& cache() const;
    qint64 moved(qint64 from, Move move) const;
    void moveCaret(Move move, bool extend);
    // Left and Right as drawn; Ctrl+Left and Ctrl+Right by words the way the line runs.
    Move onScreen(Move move) const;
    // Ctrl++, Ctrl+=, Ctrl+-, Ctrl+0: answers whether the key was one of them.
    bool zoomKey(QKeyEvent* event);
    void wordAt(qint64 offset, qint64* start, qint64* end) const;
    void selectTo(qint64 position);

    TextView* m_view;
    qreal m_desiredX = -1;   // kept by Up, Down, PageUp, PageDown
    int m_preeditCursor = 0;

    Unit m_selectUnit = Unit::Character;
    bool m_selecting = false;
    qint64 m_selectionOrigin = 0;   // anchor of a word or line selection being dragged
    qint64 m_selectionOriginEnd = 0;
    QPoint m_lastMouse;
    QBasicTimer m_autoScroll;
    QBasicTimer m_tripleClick;
    QPoint m_doubleClickPoint;
};
