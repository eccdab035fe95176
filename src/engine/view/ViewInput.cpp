// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/view/ViewInput.h"

#include "engine/TextDocument.h"
#include "engine/view/TextView.h"
#include "engine/view/ViewLayoutCache.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The most text handed to an input method at once.
constexpr qint64 SurroundingUnits = 512;
constexpr qint64 SelectionUnits = qint64(1) << 16;
// How far around an offset a word is looked for.
constexpr qint64 WordWindow = 256;

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// Whether a key's text is something to type, as Qt's text areas decide.
bool isTypable(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t')
        return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

} // namespace

ViewInput::ViewInput(TextView* view) : QObject(view), m_view(view) {}

TextDocument& ViewInput::document() const
{
    return *m_view->m_document;
}

ViewLayoutCache& ViewInput::cache() const
{
    return *m_view->m_cache;
}

void ViewInput::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_autoScroll.timerId()) {
        const int height = m_view->viewport()->height();
        const int y = m_lastMouse.y();
        const qint64 distance = y < 0 ? y : y - height;
        const int rowHeight = int(cache().rowHeight());
        m_view->scrollRows(distance < 0 ? std::min<qint64>(-1, distance / rowHeight)
                                        : std::max<qint64>(1, distance / rowHeight));
        selectTo(m_view->positionAt(QPoint(m_lastMouse.x(), std::clamp(y, 0, height - 1))));
    } else if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
    } else {
        QObject::timerEvent(event);
    }
}

qint64 ViewInput::moved(qint64 from, Move move) const
{
    switch (move) {
    case Move::NextChar: return m_view->nextChar(from);
    case Move::PreviousChar: return m_view->previousChar(from);
    case Move::NextWord: return m_view->nextWord(from);
    case Move::PreviousWord: return m_view->previousWord(from);
    case Move::RowStart:
    case Move::RowEnd: {
        const ViewLayoutCache::RowPos row = cache().rowOf(from);
        qint64 start = 0, end = 0;
        cache().rowRange(row, &start, &end);
        if (move == Move::RowStart)
            return start;
        // A wrapped row ends before the space it wrapped at, so End stays on the row.
        if (row.row + 1 < cache().line(row.line).rows && end > start
            && document().at(end - 1).isSpace())
            --end;
        return end;
    }
    case Move::Left: return cache().visualStep(from, false);
    case Move::Right: return cache().visualStep(from, true);
    case Move::Start: return 0;
    case Move::End: return document().length();
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown: {
        const qint64 rows = move == Move::Up ? -1 : move == Move::Down ? 1
                          : move == Move::PageUp ? -qint64(m_view->fullRows()) : qint64(m_view->fullRows());
        qint64 done = 0;
        const ViewLayoutCache::RowPos target = cache().moveRows(cache().rowOf(from), rows, &done);
        if (done == 0)
            return move == Move::PageUp ? 0 : move == Move::PageDown ? document().length() : from;
        const qreal x = m_desiredX >= 0 ? m_desiredX : qreal(cache().xOf(from));
        return cache().positionInRow(target, x);
    }
    }
    return from;
}

ViewInput::Move ViewInput::onScreen(Move move) const
{
    const bool rightToLeft = cache().isRightToLeftAt(m_view->m_position);
    switch (move) {
    case Move::PreviousChar: return Move::Left;
    case Move::NextChar: return Move::Right;
    case Move::PreviousWord: return rightToLeft ? Move::NextWord : Move::PreviousWord;
    case Move::NextWord: return rightToLeft ? Move::PreviousWord : Move::NextWord;
    default: return move;
    }
}

void ViewInput::moveCaret(Move move, bool extend)
{
    const bool vertical = move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    const qreal x = vertical ? (m_desiredX >= 0 ? m_desiredX : qreal(cache().xOf(m_view->m_position))) : -1;
    qint64 target;
    if (!extend && m_view->hasSelection() && (move == Move::Left || move == Move::Right)) {
        // A selection gives way to its end on the side the arrow points to.
        const bool toEnd = (move == Move::Right) != cache().isRightToLeftAt(m_view->m_position);
        target = toEnd ? m_view->selectionEnd() : m_view->selectionStart();
    } else
        target = moved(m_view->m_position, move);
    if (move == Move::PageUp || move == Move::PageDown)
        m_view->scrollRows(move == Move::PageUp ? -m_view->fullRows() : m_view->fullRows());
    m_view->setSelection(extend ? m_view->m_anchor : target, target);
    if (vertical)
        m_desiredX = x;
    m_view->ensureCaretVisible();
}

void ViewInput::wordAt(qint64 offset, qint64* start, qint64* end) const
{
    const qint64 lineNumber = document().lineAt(offset);
    const qint64 lineStart = document().lineStart(lineNumber);
    const qint64 length = std::max<qint64>(0, document().lineLength(lineNumber));
    const qint64 from = std::max<qint64>(0, offset - lineStart - WordWindow);
    const qint64 to = std::min(length, offset - lineStart + WordWindow);
    const QString text = document().text(lineStart + from, to - from);
    qsizetype at = qsizetype(offset - lineStart - from);
    // Just after a word, the word is meant, not the space after it.
    if (at > 0 && isWordCharacter(text.at(at - 1)) && (at == text.size() || !isWordCharacter(text.at(at))))
        --at;
    qsizetype first = 0;
    qsizetype last = 0;
    TextView::unitAround(text, at, QTextBoundaryFinder::Word, &first, &last);
    *start = lineStart + from + first;
    *end = lineStart + from + last;
}

void ViewInput::selectTo(qint64 position)
{
    qint64 start = position, end = position;
    switch (m_selectUnit) {
    case Unit::Character:
        m_view->setSelection(m_view->m_anchor, position);
        return;
    case Unit::Word:
        wordAt(position, &start, &end);
        break;
    case Unit::Line: {
        const qint64 lineNumber = document().lineAt(position);
        start = document().lineStart(lineNumber);
        end = lineNumber + 1 < document().lineCount() ? document().lineStart(lineNumber + 1)
                                                        : document().length();
        break;
    }
    }
    if (start < m_selectionOrigin)
        m_view->setSelection(m_selectionOriginEnd, start);
    else
        m_view->setSelection(m_selectionOrigin, std::max(end, m_selectionOriginEnd));
}

bool ViewInput::isTripleClick(const QPoint& point) const
{
    return m_tripleClick.isActive()
           && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
}

bool ViewInput::keyPress(QKeyEvent* event)
{
    struct KeyMove {
        QKeySequence::StandardKey key;
        Move move;
        bool extend;
    };
    static const KeyMove moves[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::MoveToNextWord, Move::NextWord, false},
        {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
        {QKeySequence::SelectNextWord, Move::NextWord, true},
        {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
        {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
        {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
        {QKeySequence::SelectStartOfLine, Move::RowStart, true},
        {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
        {QKeySequence::MoveToStartOfDocument, Move::Start, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectStartOfDocument, Move::Start, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
    };
    dropPreedit();
    TextView& view = *m_view;
    if (zoomKey(event))
        return true;
    for (const KeyMove& entry : moves) {
        if (event->matches(entry.key)) {
            moveCaret(onScreen(entry.move), entry.extend);
            event->accept();
            return true;
        }
    }
    if (event->matches(QKeySequence::SelectAll)) {
        view.setSelection(0, document().length());
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        view.remove(view.hasSelection() ? view.selectionStart() : view.previousWord(view.m_position),
                    view.hasSelection() ? view.selectionEnd() : view.m_position);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        view.remove(view.hasSelection() ? view.selectionStart() : view.m_position,
                    view.hasSelection() ? view.selectionEnd() : view.nextWord(view.m_position));
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // Backspace takes one code point (a pair whole), so an accent typed last
        // goes without its letter; Delete takes the whole grapheme.
        qint64 from = view.m_position - 1;
        if (from > 0 && document().at(from).isLowSurrogate() && document().at(from - 1).isHighSurrogate())
            --from;
        if (view.hasSelection())
            view.remove(view.selectionStart(), view.selectionEnd());
        else if (view.m_position > 0)
            view.remove(from, view.m_position);
    } else if (event->matches(QKeySequence::Delete)) {
        if (view.hasSelection())
            view.remove(view.selectionStart(), view.selectionEnd());
        else if (view.m_position < document().length())
            view.remove(view.m_position, view.nextChar(view.m_position));
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        view.insertText(QStringLiteral("\n"));
    } else if (event->key() == Qt::Key_Backtab) {
        event->ignore();
        return true;
    } else if (isTypable(event)) {
        view.insertText(event->text());
    } else {
        return false;
    }
    event->accept();
    return true;
}

bool ViewInput::zoomKey(QKeyEvent* event)
{
    // Shift may be held for "+", and the keypad's keys count as well.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::ControlModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: m_view->setZoom(m_view->zoom() + 1); break;
    case Qt::Key_Minus: m_view->setZoom(m_view->zoom() - 1); break;
    case Qt::Key_0: m_view->setZoom(0); break;
    default: return false;
    }
    event->accept();
    return true;
}

void ViewInput::mousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!cache().preedit().isEmpty()) {
        QGuiApplication::inputMethod()->commit();
        dropPreedit();
    }
    const QPoint point = event->position().toPoint();
    const qint64 position = m_view->positionAt(point);
    m_lastMouse = point;
    m_selecting = true;
    if (isTripleClick(point)) {
        m_selectUnit = Unit::Line;
        const qint64 lineNumber = document().lineAt(position);
        m_selectionOrigin = document().lineStart(lineNumber);
        m_selectionOriginEnd = lineNumber + 1 < document().lineCount() ? document().lineStart(lineNumber + 1)
                                                                         : document().length();
        m_view->setSelection(m_selectionOrigin, m_selectionOriginEnd);
    } else {
        m_selectUnit = Unit::Character;
        m_view->setSelection(event->modifiers() & Qt::ShiftModifier ? m_view->m_anchor : position, position);
    }
    m_tripleClick.stop();
    m_view->ensureCaretVisible();
    event->accept();
}

void ViewInput::mouseDoubleClick(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    wordAt(m_view->positionAt(point), &m_selectionOrigin, &m_selectionOriginEnd);
    m_selectUnit = Unit::Word;
    m_selecting = true;
    m_view->setSelection(m_selectionOrigin, m_selectionOriginEnd);
    m_doubleClickPoint = point;
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
    event->accept();
}

void ViewInput::mouseMove(QMouseEvent* event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    m_lastMouse = event->position().toPoint();
    const int height = m_view->viewport()->height();
    selectTo(m_view->positionAt(QPoint(m_lastMouse.x(), std::clamp(m_lastMouse.y(), 0, height - 1))));
    // Outside the viewport the view scrolls on its own while the button is held.
    if (m_lastMouse.y() < 0 || m_lastMouse.y() >= height)
        m_autoScroll.start(50, this);
    else
        m_autoScroll.stop();
    event->accept();
}

void ViewInput::mouseRelease(QMouseEvent* event)
{
    m_selecting = false;
    m_autoScroll.stop();
    event->accept();
}

void ViewInput::dropPreedit()
{
    ViewLayoutCache& cache = this->cache();
    if (cache.preedit().isEmpty())
        return;
    cache.setPreedit(QString(), {});
    cache.dropCaretLine();
    m_view->viewport()->update();
}

void ViewInput::inputMethod(QInputMethodEvent* event)
{
    dropPreedit();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        if (event->replacementLength() > 0) {
            const qint64 from = m_view->m_position + event->replacementStart();
            m_view->setSelection(from, from + event->replacementLength());
        }
        m_view->insertText(event->commitString());
    }
    ViewLayoutCache& cache = this->cache();
    cache.setPreedit(event->preeditString(), event->attributes());
    m_preeditCursor = int(cache.preedit().size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = attribute.start;
    }
    if (!cache.preedit().isEmpty()) {
        // The caret's line is laid out again with the preedit in it.
        cache.dropCaretLine();
        m_view->ensureCaretVisible();
    }
    m_view->viewport()->update();
    event->accept();
}

std::optional<QVariant> ViewInput::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The text around the caret: the caret's line, cut to a window around it.
    const qint64 lineNumber = document().lineAt(m_view->m_position);
    const qint64 lineStart = document().lineStart(lineNumber);
    const qint64 lineEnd = lineStart + std::max<qint64>(0, document().lineLength(lineNumber));
    const qint64 from = std::max(lineStart, m_view->m_position - SurroundingUnits);
    const qint64 to = std::min(lineEnd, m_view->m_position + SurroundingUnits);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: return m_view->caretRect().translated(m_view->viewport()->pos());
    case Qt::ImFont: return m_view->textFont();
    case Qt::ImSurroundingText: return document().text(from, to - from);
    case Qt::ImCursorPosition: return int(m_view->m_position - from);
    case Qt::ImAnchorPosition: return int(std::clamp(m_view->m_anchor, from, to) - from);
    case Qt::ImCurrentSelection:
        return document().text(m_view->selectionStart(),
                                        std::min(m_view->selectionEnd() - m_view->selectionStart(), SelectionUnits));
    case Qt::ImMaximumTextLength: return QVariant();
    default: return std::nullopt;
    }
}
