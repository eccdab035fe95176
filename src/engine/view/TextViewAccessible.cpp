// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/view/TextViewAccessible.h"

#include "engine/TextDocument.h"
#include "engine/view/TextView.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The most text read around an offset to find a word or sentence, and the most
// handed over for a paragraph or the whole text.
constexpr qint64 UnitWindow = 4096;
constexpr qint64 MaxText = qint64(1) << 20;

} // namespace

TextViewAccessible::TextViewAccessible(TextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

QAccessibleInterface* TextViewAccessible::create(const QString& className, QObject* object)
{
    if (className == QLatin1String("TextView")) {
        if (auto* view = qobject_cast<TextView*>(object))
            return new TextViewAccessible(view);
    }
    return nullptr;
}

TextView* TextViewAccessible::view() const
{
    return static_cast<TextView*>(widget());
}

void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = view()->acceptsEdits();
    state.readOnly = !state.editable;
    state.focusable = true;
    state.selectableText = true;
    return state;
}

QString TextViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return view()->document()->text(0, MaxText);
    if (type == QAccessible::Name && view()->accessibleName().isEmpty())
        return QStringLiteral("Text");
    return QAccessibleWidget::text(type);
}

void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && view()->hasSelection()) {
        *startOffset = int(view()->selectionStart());
        *endOffset = int(view()->selectionEnd());
    }
}

int TextViewAccessible::selectionCount() const
{
    return view()->hasSelection() ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->setCaretPosition(view()->caretPosition());
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        view()->setSelection(startOffset, endOffset);
}

int TextViewAccessible::cursorPosition() const
{
    return int(view()->caretPosition());
}

void TextViewAccessible::setCursorPosition(int position)
{
    view()->setCaretPosition(position);
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    if (endOffset <= startOffset)
        return QString();
    return view()->document()->text(startOffset, endOffset - startOffset);
}

void TextViewAccessible::unitAt(qint64 offset, QAccessible::TextBoundaryType type, qint64* start,
                                qint64* end) const
{
    const TextDocument* document = view()->document();
    offset = std::clamp<qint64>(offset, 0, document->length());
    const qint64 line = document->lineAt(offset);
    const qint64 lineStart = document->lineStart(line);
    const qint64 lineEnd = lineStart + std::max<qint64>(0, document->lineLength(line));
    switch (type) {
    case QAccessible::NoBoundary:
        *start = 0;
        *end = std::min(document->length(), MaxText);
        return;
    case QAccessible::LineBoundary:
        view()->rowBounds(offset, start, end);
        // The row's line feed belongs to it, as a text area reports its lines.
        if (*end == lineEnd && lineEnd < document->length())
            ++*end;
        return;
    case QAccessible::ParagraphBoundary:
        *start = lineStart;
        *end = lineEnd < document->length() ? lineEnd + 1 : lineEnd;
        if (*end - *start > MaxText) {
            *start = std::max(lineStart, offset - MaxText / 2);
            *end = std::min(*end, *start + MaxText);
        }
        return;
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        break;
    }
    const QTextBoundaryFinder::BoundaryType kind = type == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
                                                   : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                                       : QTextBoundaryFinder::Sentence;
    // A window of the line around offset; a unit longer than the window is cut by it.
    const qint64 from = std::max(lineStart, offset - UnitWindow);
    const qint64 to = std::min(lineEnd < document->length() ? lineEnd + 1 : lineEnd, offset + UnitWindow);
    const QString text = document->text(from, to - from);
    qsizetype first = 0;
    qsizetype last = 0;
    TextView::unitAround(text, qsizetype(offset - from), kind, &first, &last);
    *start = from + first;
    *end = from + last;
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    qint64 start = 0, end = 0;
    unitAt(offset, boundaryType, &start, &end);
    *startOffset = int(start);
    *endOffset = int(end);
    return text(*startOffset, *endOffset);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const
{
    qint64 start = 0, end = 0;
    unitAt(offset, boundaryType, &start, &end);
    *startOffset = *endOffset = int(start);
    if (start == 0 || boundaryType == QAccessible::NoBoundary)
        return QString();
    return textAtOffset(int(start - 1), boundaryType, startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const
{
    qint64 start = 0, end = 0;
    unitAt(offset, boundaryType, &start, &end);
    *startOffset = *endOffset = int(end);
    if (end >= view()->document()->length() || boundaryType == QAccessible::NoBoundary)
        return QString();
    return textAtOffset(int(end), boundaryType, startOffset, endOffset);
}

int TextViewAccessible::characterCount() const
{
    return int(view()->document()->length());
}

QRect TextViewAccessible::characterRect(int offset) const
{
    const QRect rect = view()->characterRect(offset);
    if (rect.isEmpty())
        return QRect();
    return QRect(view()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return int(view()->positionAt(local));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    const qint64 anchor = view()->selectionAnchor();
    const qint64 position = view()->caretPosition();
    view()->setCaretPosition(startIndex);
    view()->ensureCaretVisible();
    view()->setSelection(anchor, position);
}

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = offset;
    return QString();
}

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    if (!view()->acceptsEdits())
        return;
    view()->document()->remove(startOffset, endOffset - startOffset);
}

void TextViewAccessible::insertText(int offset, const QString& text)
{
    if (!view()->acceptsEdits())
        return;
    view()->document()->insert(offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    if (!view()->acceptsEdits())
        return;
    view()->document()->replace(startOffset, endOffset - startOffset, text);
}
