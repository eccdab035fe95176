// SPDX-License-Identifier: GPL-3.0-or-later
#include "styled/StyledEditField.h"

#include "base/ExceptionBoundary.h"
#include "base/ModalSeam.h"
#include "commands/MenuBar1.h"
#include "engine/TextDocument.h"
#include "styled/StyleData.h"
#include "text/TextFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

bool StyledEditField::standardEditCommand(QWidget* focus, const QString& itemName)
{
    auto* edit = qobject_cast<StyledEditField*>(focus);
    if (!edit)
        return false;
    if (itemName == QLatin1String("EditCut")) edit->cut();
    else if (itemName == QLatin1String("EditCopy")) edit->copy();
    else if (itemName == QLatin1String("EditPaste")) edit->paste();
    else if (itemName == QLatin1String("EditClear"))
        edit->removeText(edit->SelStart(), edit->SelStart() + edit->SelLength());
    else if (itemName == QLatin1String("EditSelectAll")) edit->selectAll();
    else return false;
    return true;
}

StyledEditField::StyledEditField(QWidget* parent) : TextView(parent)
{
    m_styleTable.push_back(StyleRun());   // id 0: the field's default, read from its font
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    connect(document(), &TextDocument::contentsChanged, this,
            [this](qint64 position, qint64 removed, qint64 added) {
                ++m_revision;
                emit textChangedAt(int(position), int(removed), int(added));
                if (m_deferTextChanged)
                    m_textChangedDeferred = true;
                else
                    emit textChanged();
            });
    connect(this, &TextView::caretMoved, this, [this] {
        // A style asked for with nothing selected serves the caret's place only.
        m_pendingTypingStyle = -1;
        emit cursorPositionChanged();
    });
    connect(this, &TextView::selectionChanged, &MenuBar1::instance(), &MenuBar1::requestRefresh);
    // An edit that came in by a way that did not ask first (an assistive tool).
    document()->setLengthLimit(TextFile::textLimit());
    connect(document(), &TextDocument::lengthRefused, this, [](qint64 length) {
        ModalSeam::current().message(TextFile::tooLongText(length));
    });
    registerMenuHandler(QStringLiteral("EditCut"), [this](int) { return EditCut(); });
    registerMenuHandler(QStringLiteral("EditCopy"), [this](int) { return EditCopy(); });
}

void StyledEditField::enableMenuItems()
{
    MenuBar1& bar = MenuBar1::instance();
    const bool selection = hasSelection();
    bar.item(QStringLiteral("EditCut"))->setEnabled(selection && !isReadOnly());
    bar.item(QStringLiteral("EditCopy"))->setEnabled(selection);
    bar.item(QStringLiteral("EditClear"))->setEnabled(selection && !isReadOnly());
    bar.item(QStringLiteral("EditPaste"))->setEnabled(!isReadOnly() && bar.clipboardHasText());
}

void StyledEditField::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
}

bool StyledEditField::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys that a menu item owns must reach the item, whose handlers record the
        // step; make the item's enabled state current first, since Qt fires enabled
        // items only. Every other key the field takes as text or a caret move.
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (MenuBar1::instance().itemForShortcut(pressed)) {
            MenuBar1::instance().refresh();
            event->ignore();
            return true;
        }
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if (!key->text().isEmpty() && key->text().at(0).isPrint()
            && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && m_tabChangesFocus) {
        // Tab moves the focus on: the widget's own handling, not the view's.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return QAbstractScrollArea::event(event);
    }
    return TextView::event(event);
}

void StyledEditField::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (m_readOnly
               && (!event->text().isEmpty() || event->key() == Qt::Key_Backspace
                   || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Return
                   || event->key() == Qt::Key_Enter)
               && !event->matches(QKeySequence::SelectAll)) {
        event->ignore();
        return;
    } else {
        const bool hadSelection = hasSelection();
        TextView::keyPressEvent(event);
        if (hadSelection || hasSelection())
            offerPrimarySelection();
        return;
    }
    event->accept();
}

void StyledEditField::inputMethodEvent(QInputMethodEvent* event)
{
    if (m_readOnly) {
        event->ignore();
        return;
    }
    // Composing over a selection takes the selection away at once, as typing does.
    if (hasSelection() && !event->preeditString().isEmpty() && event->replacementLength() == 0)
        replaceSelection(QString());
    TextView::inputMethodEvent(event);
}

void StyledEditField::insertText(const QString& text)
{
    replaceSelection(text);
    ensureCaretVisible();
}

bool StyledEditField::mayReplace(qint64 removed, qint64 added)
{
    document()->setLengthLimit(TextFile::textLimit());
    if (document()->fits(removed, added))
        return true;
    ModalSeam::current().message(TextFile::tooLongText(document()->length() - removed + added));
    return false;
}

bool StyledEditField::replaceSelection(const QString& text, int style)
{
    const QString stored = asStored(text);
    if (style < 0 && m_pendingTypingStyle >= 0)
        style = m_pendingTypingStyle;
    if (!m_styled)
        style = 0;
    const qint64 start = selectionStart();
    const qint64 length = selectionEnd() - start;
    if (length == 0 && stored.isEmpty()) {
        setCaretPosition(start);
        return true;
    }
    if (!mayReplace(length, stored.size()))
        return false;
    document()->replace(start, length, stored, style);
    TextView::setSelection(start + stored.size(), start + stored.size());
    return true;
}

bool StyledEditField::replaceSelectionUnrecorded(const QString& text)
{
    if (!mayReplace(SelLength(), storedLength(text)))
        return false;
    emit unrecordedChange(SelStart());
    changeAnnounced(SelStart(), storedLength(text) - SelLength());
    return replaceSelection(text);
}

bool StyledEditField::replaceAllUnrecorded(const QString& text)
{
    const QString stored = asStored(text);
    if (!mayReplace(TextLength(), stored.size()))
        return false;
    emit unrecordedChange(0);
    changeAnnounced(0, stored.size() - TextLength());
    // The new text takes the typing style, as typed text would.
    const int style = typingStyle();
    document()->setText(stored);
    if (style != 0)
        document()->setStyle(0, stored.size(), style);
    setCaretPosition(0);
    return true;
}

bool StyledEditField::replaceAllUnrecorded(
    const std::function<bool(const TextPieces& append)>& producer)
{
    // The pieces go straight into the new tree's original buffer, never copied whole.
    return replaceAllUnrecordedBuilt([&producer](PieceTree& fresh) {
        return producer([&fresh](const QString& piece) { fresh.appendOriginal(piece); });
    });
}

bool StyledEditField::replaceAllUnrecordedBuilt(const std::function<bool(PieceTree& fresh)>& build)
{
    // The builder may let events through (a progress dialog) and may fail half
    // way: the area keeps showing the old text meanwhile.
    PieceTree fresh;
    if (!build(fresh))
        return false;
    return adoptTextUnrecorded(fresh);
}

bool StyledEditField::adoptTextUnrecorded(PieceTree& fresh)
{
    if (!mayReplace(TextLength(), fresh.length()))
        return false;
    emit unrecordedChange(0);
    changeAnnounced(0, fresh.length() - TextLength());
    const int style = typingStyle();   // what the new text takes, as typed text would
    m_pendingTypingStyle = -1;
    document()->adoptText(fresh);
    if (style != 0)
        document()->setStyle(0, TextLength(), style);
    setCaretPosition(0);
    verticalScrollBar()->setValue(0);
    return true;
}

bool StyledEditField::replaceSelectionAsStep(const QString& text, const QString&)
{
    return replaceSelectionUnrecorded(text);
}

bool StyledEditField::adoptTextAsStep(PieceTree& fresh, const QString&)
{
    if (!mayReplace(TextLength(), fresh.length()))
        return false;
    emit unrecordedChange(0);
    changeAnnounced(0, fresh.length() - TextLength());
    swapWholeText(fresh);
    PieceTree().swap(fresh);
    return true;
}

void StyledEditField::swapWholeText(PieceTree& fresh)
{
    // The person keeps their place: the caret where it was (or at the end of a
    // text that became shorter) and the view where it was, not both at the top.
    const int caret = CaretPos();
    const int firstShown = verticalScrollBar()->value();
    const int across = horizontalScrollBar()->value();
    const int style = typingStyle();   // what the new text takes, as typed text would
    m_pendingTypingStyle = -1;
    document()->adoptText(fresh);
    if (style != 0)
        document()->setStyle(0, TextLength(), style);
    int place = qMin(caret, TextLength());
    if (place > 0 && CharAt(place).isLowSurrogate())
        --place;
    setCaretPosition(place);
    verticalScrollBar()->setValue(firstShown);
    horizontalScrollBar()->setValue(across);
}

void StyledEditField::showStandIn(PieceTree& standIn)
{
    document()->showStandIn(standIn);
}

void StyledEditField::dropStandIn(PieceTree& standIn)
{
    document()->dropStandIn(standIn);
}

void StyledEditField::changeAnnounced(int, qint64)
{
}

qint64 StyledEditField::storedLength(const QString& text)
{
    return asStored(text).size();
}

QString StyledEditField::asStored(QString text)
{
    // Every paragraph break a text area accepts ends a line here as "\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text) {
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1))
            c = u'\n';
    }
    return text;
}

bool StyledEditField::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

void StyledEditField::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    setSelText(source->text());
    ensureCaretVisible();
}

void StyledEditField::contextMenuEvent(QContextMenuEvent* event)
{
    ExceptionBoundary::guard([&] {
        setFocus(Qt::MouseFocusReason); // the items act on the focused control
        MenuBar1& bar = MenuBar1::instance();
        bar.refreshForMenu();
        QMenu menu(this);
        for (const char* name : {"EditUndo", "EditRedo", "-", "EditCut", "EditCopy", "EditPaste",
                                 "EditClear", "-", "EditSelectAll"}) {
            if (qstrcmp(name, "-") == 0)
                menu.addSeparator();
            else if (QAction* item = bar.item(QLatin1String(name)))
                menu.addAction(item);
        }
        menu.exec(event->globalPos());
    });
}

// --- mouse, drag and drop ---

void StyledEditField::mousePressEvent(QMouseEvent* event)
{
    m_mightDrag = false;
    // The third click of a triple click lands in the word the double click selected: it
    // selects the line, it does not start a drag.
    if (event->button() == Qt::LeftButton && hasSelection()
        && !(event->modifiers() & Qt::ShiftModifier)
        && !isTripleClick(event->position().toPoint())) {
        const qint64 at = positionAt(event->position().toPoint());
        if (at >= selectionStart() && at <= selectionEnd()) {
            // A drag of the selection may follow: keep the selection until it does.
            m_mightDrag = true;
            m_pressPoint = event->position().toPoint();
            event->accept();
            return;
        }
    }
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    TextView::mousePressEvent(event);
}

void StyledEditField::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mightDrag) {
        if ((event->buttons() & Qt::LeftButton)
            && (event->position().toPoint() - m_pressPoint).manhattanLength()
                > QApplication::startDragDistance()) {
            m_mightDrag = false;
            startDrag();
        }
        event->accept();
        return;
    }
    TextView::mouseMoveEvent(event);
}

void StyledEditField::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_mightDrag && event->button() == Qt::LeftButton) {
        // No drag came of the press: it was a click.
        m_mightDrag = false;
        setCaretPosition(positionAt(event->position().toPoint()));
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!m_readOnly && clipboard->supportsSelection()) {
            const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
            if (canInsertFromMimeData(data)) {
                setCaretPosition(positionAt(event->position().toPoint()));
                insertFromMimeData(data);
            }
        }
        event->accept();
        return;
    }
    const bool left = event->button() == Qt::LeftButton;
    TextView::mouseReleaseEvent(event);
    if (left)
        offerPrimarySelection();
}

void StyledEditField::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_mightDrag = false;
    TextView::mouseDoubleClickEvent(event);
    offerPrimarySelection();
}

void StyledEditField::offerPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !hasSelection())
        return;
    clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
}

void StyledEditField::startDrag()
{
    m_dragFrom = selectionStart();
    m_dragTo = selectionEnd();
    auto* drag = new QDrag(viewport());
    drag->setMimeData(createMimeDataFromSelection());
    const Qt::DropActions actions = m_readOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction done = drag->exec(actions, Qt::MoveAction);
    // Moved to another widget: the text leaves this one.
    if (done == Qt::MoveAction && drag->target() != viewport() && m_dragTo <= TextLength())
        removeText(int(m_dragFrom), int(m_dragTo));
}

void StyledEditField::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void StyledEditField::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_readOnly || !canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void StyledEditField::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void StyledEditField::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (m_readOnly || !canInsertFromMimeData(data)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    qint64 at = positionAt(event->position().toPoint());
    const bool ownMove = event->dropAction() == Qt::MoveAction && event->source() == viewport();
    const qint64 from = ownMove ? m_dragFrom : 0;
    const qint64 to = ownMove ? m_dragTo : 0;
    if (ownMove && at >= from && at <= to) {
        // Dropped onto itself: nothing moves.
        event->setDropAction(Qt::IgnoreAction);
        return;
    }
    // The drop is one change for those who follow textChanged: told once, when
    // the text has arrived.
    m_deferTextChanged = true;
    const auto told = qScopeGuard([this] {
        m_deferTextChanged = false;
        if (std::exchange(m_textChangedDeferred, false))
            emit textChanged();
    });
    // A move within the field takes the text from where it stood first, as the
    // insertion point shifts with it.
    if (ownMove) {
        document()->remove(from, to - from);
        if (at > to)
            at -= to - from;
    }
    setCaretPosition(at);
    insertFromMimeData(data);
    setFocus(Qt::MouseFocusReason);
}

// --- clipboard ---

void StyledEditField::copy()
{
    if (!hasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void StyledEditField::cut()
{
    if (!hasSelection() || m_readOnly)
        return;
    copy();
    replaceSelection(QString());
    ensureCaretVisible();
}

void StyledEditField::paste()
{
    if (m_readOnly)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (canInsertFromMimeData(data))
        insertFromMimeData(data);
}

void StyledEditField::selectAll()
{
    TextView::setSelection(0, TextLength());
    offerPrimarySelection();
}

bool StyledEditField::EditCut()
{
    return EditCopy(); // the two commands put the same on the clipboard
}

bool StyledEditField::EditCopy()
{
    auto* data = new QMimeData;
    data->setText(Text());
    const QByteArray styl = TextStyleData().toUtf8();
    data->setData(stylMimeType(), styl);
    QGuiApplication::clipboard()->setMimeData(data);

    // The standard copy or cut that follows replaces the clipboard's contents with
    // the selection, which is what a person expects to paste. Keep the style data
    // alive across that replacement: createMimeDataFromSelection adds it to what
    // the standard command produces. It is meant only for the command under way,
    // so it expires when control returns to the event loop.
    m_pendingStyl = styl;
    m_hasPendingStyl = true;
    QTimer::singleShot(0, this, [this] {
        m_hasPendingStyl = false;
        m_pendingStyl.clear();
    });
    return false;
}

QMimeData* StyledEditField::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(SelText());
    if (m_hasPendingStyl) {
        data->setData(stylMimeType(), m_pendingStyl);
        auto* self = const_cast<StyledEditField*>(this);
        self->m_hasPendingStyl = false;
        self->m_pendingStyl.clear();
    }
    return data;
}

// --- text and selection ---

QString StyledEditField::Text() const
{
    return document()->text();
}

bool StyledEditField::forEachChunk(int from, int to, const ChunkReader& reader) const
{
    return document()->forEachChunk(from, to, reader);
}

bool StyledEditField::forEachStoredChunk(int from, int to, const StoredChunkReader& reader) const
{
    return document()->forEachStoredChunk(from, to, reader);
}

int StyledEditField::TextLength() const
{
    return int(document()->length());
}

std::shared_ptr<const TextSnapshot> StyledEditField::textSnapshot() const
{
    return document()->snapshot();
}

bool StyledEditField::prepareTextSnapshot(int steps) const
{
    return document()->prepareSnapshot(steps);
}

int StyledEditField::CaretPos() const
{
    return int(caretPosition());
}

int StyledEditField::AnchorPos() const
{
    return int(selectionAnchor());
}

void StyledEditField::setSelection(int anchor, int position)
{
    TextView::setSelection(anchor, position);
    ensureCaretVisible();
}

void StyledEditField::removeText(int from, int to)
{
    const qint64 length = document()->length();
    const qint64 a = std::clamp<qint64>(std::min(from, to), 0, length);
    const qint64 b = std::clamp<qint64>(std::max(from, to), 0, length);
    if (b > a)
        document()->remove(a, b - a);
}

QChar StyledEditField::CharAt(int offset) const
{
    const QChar c = document()->at(offset);
    return c == u'\n' ? QChar(QChar::ParagraphSeparator) : c;
}

QString StyledEditField::TextRange(int from, int length) const
{
    const qint64 start = std::clamp<qint64>(from, 0, TextLength());
    return document()->text(start, std::max(0, length));
}

int StyledEditField::LineCount() const
{
    return int(document()->lineCount());
}

int StyledEditField::LineNumAtCharPos(int offset) const
{
    return int(document()->lineAt(qBound(0, offset, TextLength())));
}

int StyledEditField::CharPosAtLineNum(int line) const
{
    return line < 0 ? -1 : int(document()->lineStart(line));
}

QString StyledEditField::LineText(int line) const
{
    const qint64 length = document()->lineLength(line);
    return length < 0 ? QString() : document()->text(document()->lineStart(line), length);
}

int StyledEditField::CharPosAfter(int position, CaretMove move) const
{
    const qint64 at = qBound(0, position, TextLength());
    const qint64 line = document()->lineAt(at);
    switch (move) {
    case CaretMove::NextCharacter: return int(nextChar(at));
    case CaretMove::PreviousWord: return int(previousWord(at));
    case CaretMove::NextWord: return int(nextWord(at));
    case CaretMove::StartOfLine: return int(document()->lineStart(line));
    case CaretMove::EndOfLine:
        return int(document()->lineStart(line) + std::max<qint64>(0, document()->lineLength(line)));
    }
    return int(at);
}

bool StyledEditField::AtLineEnd(int position) const
{
    const int at = qBound(0, position, TextLength());
    return at == TextLength() || document()->at(at) == u'\n';
}

int StyledEditField::CharPosAtXY(const QPoint& point) const
{
    return int(positionAt(point));
}

QRect StyledEditField::CaretRect() const
{
    return caretRect();
}

QRect StyledEditField::CaretRectAt(int offset) const
{
    const QRect character = characterRect(qBound(0, offset, TextLength()));
    return character.isEmpty() && character.height() <= 0
        ? character
        : QRect(character.left(), character.top(), 1, character.height());
}

QString StyledEditField::PreeditText() const
{
    return preeditText();
}

int StyledEditField::Revision() const
{
    return m_revision;
}

int StyledEditField::SelStart() const
{
    return int(selectionStart());
}

void StyledEditField::setSelStart(int position)
{
    setCaretPosition(qBound(0, position, TextLength()));
    ensureCaretVisible();
}

int StyledEditField::SelLength() const
{
    return int(selectionEnd() - selectionStart());
}

void StyledEditField::setSelLength(int length)
{
    const int start = SelStart();
    TextView::setSelection(start, qBound(start, start + qMax(0, length), TextLength()));
    ensureCaretVisible();
}

QString StyledEditField::SelText() const
{
    return selectedText();
}

void StyledEditField::setSelText(const QString& text)
{
    replaceSelection(text);
    ensureCaretVisible();
}

QString StyledEditField::rangeText(int from, int to) const
{
    return document()->text(from, to - from);
}

void StyledEditField::setStyled(bool styled)
{
    if (m_styled == styled)
        return;
    m_styled = styled;
    if (!styled) {
        m_pendingTypingStyle = -1;
        if (!document()->styles().isPlain())
            document()->setStyle(0, TextLength(), 0);
    }
}

// --- default and selection styles ---

bool StyledEditField::Bold() const { return font().bold(); }
bool StyledEditField::Italic() const { return font().italic(); }
bool StyledEditField::Underline() const { return font().underline(); }
QString StyledEditField::TextFont() const { return font().family(); }
double StyledEditField::TextSize() const { return font().pointSizeF(); }
QColor StyledEditField::TextColor() const { return palette().color(QPalette::Text); }

StyleRun StyledEditField::styleOfId(int id) const
{
    if (id <= 0 || size_t(id) >= m_styleTable.size())
        return DefaultStyleRun();
    return m_styleTable[size_t(id)];
}

int StyledEditField::idOf(const StyleRun& run)
{
    StyleRun style = CopyStyleRun(run);
    style.Text.clear();
    if (style.Size <= 0) // no size of its own: the field's size shows
        style.Size = TextSize();
    if (style.sameStyle(DefaultStyleRun()))
        return 0;
    for (size_t i = 1; i < m_styleTable.size(); ++i) {
        if (m_styleTable[i].sameStyle(style))
            return int(i);
    }
    m_styleTable.push_back(style);
    // The view draws each id in the format its attributes make.
    QList<QTextCharFormat> formats;
    formats.reserve(qsizetype(m_styleTable.size()));
    formats.append(QTextCharFormat());
    for (size_t i = 1; i < m_styleTable.size(); ++i) {
        const StyleRun& entry = m_styleTable[i];
        QTextCharFormat format;
        format.setFontWeight(entry.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(entry.Italic);
        format.setFontUnderline(entry.Underline);
        if (!entry.Font.isEmpty())
            format.setFontFamilies(QStringList{entry.Font});
        if (entry.Size > 0)
            format.setFontPointSize(entry.Size);
        format.setForeground(QBrush(entry.TextColor));
        formats.append(format);
    }
    setStyleFormats(formats);
    return int(m_styleTable.size() - 1);
}

int StyledEditField::typingStyle() const
{
    if (!m_styled)
        return 0;
    if (m_pendingTypingStyle >= 0)
        return m_pendingTypingStyle;
    // The style of the character before the caret; at the start of a line that
    // holds text, that of the character after it.
    const qint64 at = caretPosition();
    const qint64 line = document()->lineAt(at);
    if (at == document()->lineStart(line) && document()->lineLength(line) > 0)
        return document()->styles().styleAt(at);
    return at > 0 ? document()->styles().styleAt(at - 1) : document()->styles().styleAt(0);
}

StyleRun StyledEditField::selectionStyle() const
{
    if (!hasSelection())
        return styleOfId(typingStyle());
    return styleOfId(document()->styles().styleAt(selectionStart()));
}

void StyledEditField::modifySelectionStyle(const std::function<void(StyleRun&)>& modify)
{
    if (!m_styled)
        return;
    if (!hasSelection()) {
        StyleRun style = styleOfId(typingStyle());
        modify(style);
        m_pendingTypingStyle = idOf(style);
        return;
    }
    const qint64 from = selectionStart();
    const qint64 to = selectionEnd();
    const QList<StyleRunTree::Run> runs = document()->styles().runs(from, to);
    std::vector<std::pair<StyleRunTree::Run, int>> changes;
    for (const StyleRunTree::Run& run : runs) {
        StyleRun style = styleOfId(run.style);
        modify(style);
        changes.emplace_back(run, idOf(style));
    }
    // One change notice for the whole selection when every run takes the same id.
    const bool one = std::all_of(changes.begin(), changes.end(),
                                 [&](const auto& change) { return change.second == changes.front().second; });
    if (one && !changes.empty()) {
        document()->setStyle(from, to, changes.front().second);
        return;
    }
    for (const auto& [run, id] : changes)
        document()->setStyle(run.start, run.start + run.length, id);
}

bool StyledEditField::SelBold() const { return selectionStyle().Bold; }
bool StyledEditField::SelItalic() const { return selectionStyle().Italic; }
bool StyledEditField::SelUnderline() const { return selectionStyle().Underline; }
QColor StyledEditField::SelTextColor() const { return selectionStyle().TextColor; }
QString StyledEditField::SelTextFont() const { return selectionStyle().Font; }
double StyledEditField::SelTextSize() const { return selectionStyle().Size; }

void StyledEditField::setSelBold(bool bold)
{
    modifySelectionStyle([&](StyleRun& style) { style.Bold = bold; });
}

void StyledEditField::setSelItalic(bool italic)
{
    modifySelectionStyle([&](StyleRun& style) { style.Italic = italic; });
}

void StyledEditField::setSelUnderline(bool underline)
{
    modifySelectionStyle([&](StyleRun& style) { style.Underline = underline; });
}

void StyledEditField::setSelTextColor(const QColor& colour)
{
    modifySelectionStyle([&](StyleRun& style) { style.TextColor = colour; });
}

void StyledEditField::setSelTextFont(const QString& font)
{
    modifySelectionStyle([&](StyleRun& style) { style.Font = font; });
}

void StyledEditField::setSelTextSize(double size)
{
    if (size <= 0) // no text can be laid out at such a size
        return;
    modifySelectionStyle([&](StyleRun& style) { style.Size = size; });
}

// --- styled text ---

std::optional<StyledText> StyledEditField::SelStyledText() const
{
    return StyledTextAtPos(SelStart() + 1, SelLength());
}

void StyledEditField::setSelStyledText(const std::optional<::StyledText>& styled)
{
    if (!styled || styled->StyleRunCount() == 0)
        return;
    // All runs or none: a text that would grow too long takes none of them.
    qint64 added = 0;
    for (int i = 0; i < styled->StyleRunCount(); ++i)
        added += storedLength(styled->StyleRun(i).Text);
    if (!mayReplace(selectionEnd() - selectionStart(), added))
        return;
    // The caret moves run by run; the typing style asked for stays for the first.
    for (int i = 0; i < styled->StyleRunCount(); ++i) {
        const StyleRun run = styled->StyleRun(i);
        const int style = m_styled ? idOf(run) : 0;
        replaceSelection(run.Text, style);
    }
    ensureCaretVisible();
}

StyleRun StyledEditField::CopyStyleRun(const std::optional<StyleRun>& run) const
{
    if (!run)
        return DefaultStyleRun();
    StyleRun copy;
    copy.Text = run->Text;
    copy.Bold = run->Bold;
    copy.Italic = run->Italic;
    copy.Underline = run->Underline;
    copy.Font = run->Font;
    copy.Size = run->Size;
    copy.TextColor = run->TextColor;
    return copy;
}

StyleRun StyledEditField::DefaultStyleRun() const
{
    StyleRun run;
    run.Bold = Bold();
    run.Italic = Italic();
    run.Underline = Underline();
    run.Font = TextFont();
    run.Size = TextSize();
    run.TextColor = TextColor();
    return run;
}

std::optional<StyledText> StyledEditField::StyledTextAtPos(int start, int length) const
{
    if (length <= 0)
        return std::nullopt;
    const qint64 from = qint64(start) - 1;
    const qint64 to = from + length;
    if (m_styled)
        return collectRuns(from, to);
    // Not styled: the plain piece in the default style.
    ::StyledText result;
    result.AppendStyleRun(DefaultStyleRun());
    const qint64 textLength = TextLength();
    const int a = int(qBound<qint64>(0, from, textLength));
    const int b = int(qBound<qint64>(a, to, textLength));
    result.setText(rangeText(a, b));
    return result;
}

StyledText StyledEditField::collectRuns(qint64 from, qint64 to) const
{
    // Reads only the runs the range meets. Neighbouring runs with the same
    // attributes form one, so a range gives the same runs as the whole text cut
    // at the range's ends.
    ::StyledText result;
    const qint64 textLength = TextLength();
    from = qBound<qint64>(0, from, textLength);
    to = qBound<qint64>(from, to, textLength);
    if (from >= to)
        return result;
    StyleRun pending;
    bool havePending = false;
    for (const StyleRunTree::Run& run : document()->styles().runs(from, to)) {
        const QString piece = document()->text(run.start, run.length);
        const StyleRun style = styleOfId(run.style);
        if (havePending && pending.sameStyle(style)) {
            pending.Text += piece;
            continue;
        }
        if (havePending)
            result.AppendStyleRun(pending);
        pending = style;
        pending.Text = piece;
        havePending = true;
    }
    if (havePending)
        result.AppendStyleRun(pending);
    return result;
}

StyledText StyledEditField::StyledText() const
{
    if (m_styled)
        return collectRuns(0, TextLength());
    ::StyledText result;
    result.AppendStyleRun(DefaultStyleRun());
    result.setText(Text());
    return result;
}

QString StyledEditField::TextStyleData() const
{
    return StyleData::encode(StyledText());
}

void StyledEditField::SetTextAndStyle(const QString& text, const QString& styleData)
{
    const std::optional<::StyledText> styled = StyleData::decode(text, styleData);
    // One change notice for the whole new text, then its styles.
    const QString stored = asStored(text);
    if (!mayReplace(TextLength(), stored.size()))
        return;
    document()->setText(stored);
    m_pendingTypingStyle = -1;
    if (styled && m_styled) {
        qint64 at = 0;
        for (int i = 0; i < styled->StyleRunCount(); ++i) {
            const StyleRun run = styled->StyleRun(i);
            const qint64 length = asStored(run.Text).size();
            const int id = idOf(run);
            if (id != 0)
                document()->setStyle(at, at + length, id);
            at += length;
        }
    }
    setCaretPosition(0);
}
