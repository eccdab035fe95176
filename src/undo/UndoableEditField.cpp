// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoableEditField.h"

#include "base/ExceptionBoundary.h"
#include "base/RuntimeException.h"
#include "base/RuntimeExceptionPlus.h"
#include "commands/MenuBar1.h"
#include "styled/WholeText.h"
#include "undo/ChangeAction.h"
#include "undo/DropTextTimer.h"
#include "undo/MoveAction.h"
#include "undo/StyleAction.h"
#include "undo/UndoGlobals.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTimer>
#include <optional>

using RuntimeExceptionPlus::guarded;

Q_LOGGING_CATEGORY(historyLog, "vorlen.history")

namespace {
const QString kBackspace = QStringLiteral("\x08");
const QString kDelete = QStringLiteral("\x7f");
const QString kReturn = QStringLiteral("\r");
const QString kTab = QStringLiteral("\t");

// The key as a one-character string, the way the field's handling sees it.
QString keyText(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Backspace: return kBackspace;
    case Qt::Key_Delete: return kDelete;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kReturn;
    case Qt::Key_Tab: return kTab;
    default: return event.text();
    }
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt:
    case Qt::Key_AltGr: case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// An action's contents: nil, or a styled text of its own.
Variant contents(const std::optional<StyledText>& styled)
{
    if (!styled)
        return Variant();
    return Variant(std::make_shared<StyledText>(*styled));
}

// The length of contents: its text's for a styled text, its string's otherwise.
qint64 contentLength(const Variant& value)
{
    if (value.isPayload())
        return value.toPayload()->length();
    return value.toString().size();
}
} // namespace

UndoableEditField::UndoableEditField(QWidget* parent) : StyledEditField(parent)
{
    registerMenuHandler(QStringLiteral("EditPaste"), [this](int) { return EditPaste(); });
    registerMenuHandler(QStringLiteral("EditClear"), [this](int) { return EditClear(); });
    connect(this, &StyledEditField::textChangedAt, this,
            [this](int from, int removed, int added) {
                ExceptionBoundary::guard([&] { contentsChanged(from, removed, added); });
            });
    connect(this, &StyledEditField::textChanged, this,
            [this] { ExceptionBoundary::guard([&] { handleTextChange(); }); });
}

UndoableEditField::~UndoableEditField() = default;

QString UndoableEditField::ClassName() const
{
    return QStringLiteral("UndoableEditField");
}

// --- keys ---

bool UndoableEditField::event(QEvent* event)
{
    // Key presses are taken here, before QWidget::event would move the focus on
    // Tab, so that the window sees every key first, Tab included.
    if (event->type() != QEvent::KeyPress)
        return StyledEditField::event(event);
    bool result = true;
    ExceptionBoundary::guard([&] { result = handleKeyEvent(static_cast<QKeyEvent*>(event)); });
    return result;
}

bool UndoableEditField::handleKeyEvent(QKeyEvent* event)
{
    if (isModifierKey(event->key())) // a modifier alone is no key of its own
        return StyledEditField::event(event);
    forgetDraggedText();
    if (handleEditingShortcut(event))
        return true;

    // Shift+Return would put a line separator inside the paragraph, which the
    // history could not tell from a paragraph break: make it a plain Return.
    std::optional<QKeyEvent> plainReturn;
    QKeyEvent* applied = event;
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        plainReturn.emplace(QEvent::KeyPress, Qt::Key_Return,
                            event->modifiers() & ~Qt::ShiftModifier, kReturn,
                            event->isAutoRepeat(), event->count());
        applied = &*plainReturn;
    }

    const QString key = keyText(*applied);
    m_keyModifiers = applied->modifiers();
    const bool handled = keyPress(key);
    m_keyModifiers = Qt::NoModifier;
    if (handled) {
        event->accept();
        return true;
    }
    if (key == kReturn && !m_multiLine) {
        event->ignore(); // a single-line field leaves Return to its window
        return false;
    }
    if (key == kTab && !AcceptTabs() && !(applied->modifiers() & Qt::ControlModifier)) {
        // A Tab the area does not take as a character stays here: the window may
        // have put spaces in its place, and the person goes on typing. Ctrl+Tab
        // still moves the focus, as in every Qt text area.
        event->accept();
        return true;
    }
    if (m_keyAnnounced)
        announce(SelStart(), m_keyLengthChange);
    const bool result = StyledEditField::event(applied);
    event->setAccepted(applied->isAccepted());
    return result;
}

bool UndoableEditField::keyPress(const QString& key)
{
    return guarded("UndoableEditField.KeyDown", [&]() -> bool {
        m_keyAnnounced = false;
        if (key == kReturn && !m_multiLine)
            return false;
        if (KeyDown && KeyDown(key))
            return true;
        // A text that takes no edits gets none to record: the key goes on to be refused.
        if (isReadOnly())
            return false;

        const ushort code = key.isEmpty() ? 0 : key.at(0).unicode();
        const bool types = code != 127
            && (key >= QLatin1String(" ") || key == kReturn || (key == kTab && AcceptTabs()));
        // The state of the command key as the application last heard it, with the
        // key event's own: an event made by a program (a test, an input tool) says
        // Ctrl while no key is held. Not asked of the window system: that is a round
        // trip to the X server before every typed letter can show.
        const bool command =
            (QGuiApplication::keyboardModifiers() | m_keyModifiers) & Qt::ControlModifier;
        if (types && !command) {
            // A key that would make the text too long to save is not typed (nor recorded).
            if (!mayReplace(SelLength(), storedLength(key)))
                return true;
            m_keyLengthChange = storedLength(key) - SelLength();
            m_keyAnnounced = true;
            Typed(key);
            return false;
        }

        m_typingAction.reset();
        m_typed = QString();
        if (key == kBackspace) {
            if (SelLength() > 0) {
                m_keyLengthChange = -SelLength();
                Deleted(SelStart() + 1, SelLength(), false);
            } else {
                // One character as the text area removes it: a surrogate pair is one.
                const int caret = SelStart();
                int n = caret > 0 ? 1 : 0;
                if (caret >= 2 && CharAt(caret - 1).isLowSurrogate()
                    && CharAt(caret - 2).isHighSurrogate())
                    n = 2;
                m_keyLengthChange = -n;
                if (n == 0)
                    Deleted(caret, 1, false);
                else
                    Deleted(caret - n + 1, n, false);
            }
            m_keyAnnounced = true;
        } else if (key == kDelete) {
            if (SelLength() > 0) {
                m_keyLengthChange = -SelLength();
                Deleted(SelStart() + 1, SelLength(), true);
            } else {
                const int caret = CaretPos();
                const int n = CharPosAfter(caret, CaretMove::NextCharacter) - caret;
                m_keyLengthChange = -n;
                Deleted(SelStart() + 1, qMax(n, 1), true);
            }
            m_keyAnnounced = true;
        } else {
            m_deletingAction.reset();
            m_deleted.reset();
        }
        return false;
    });
}

bool UndoableEditField::handleEditingShortcut(QKeyEvent* event)
{
    // The commands the text area would run on its own go through the menu items,
    // whose handlers record them.
    struct Command {
        QKeySequence::StandardKey keys;
        const char* item;
    };
    static const Command commands[] = {
        {QKeySequence::Cut, "EditCut"},   {QKeySequence::Copy, "EditCopy"},
        {QKeySequence::Paste, "EditPaste"}, {QKeySequence::Undo, "EditUndo"},
        {QKeySequence::Redo, "EditRedo"},
    };
    for (const Command& command : commands) {
        if (event->matches(command.keys)) {
            triggerMenuItem(command.item);
            event->accept();
            return true;
        }
    }

    // Word and line deletions: select what the key removes, then delete the
    // selection like Backspace or Delete, which records it.
    const bool startOfWord = event->matches(QKeySequence::DeleteStartOfWord);
    const bool endOfWord = event->matches(QKeySequence::DeleteEndOfWord);
    const bool endOfLine = event->matches(QKeySequence::DeleteEndOfLine);
    const bool wholeLine = event->matches(QKeySequence::DeleteCompleteLine);
    if (!startOfWord && !endOfWord && !endOfLine && !wholeLine)
        return false;
    int anchor = AnchorPos();
    int caret = CaretPos();
    if (anchor == caret) {
        if (startOfWord) {
            caret = CharPosAfter(caret, CaretMove::PreviousWord);
        } else if (endOfWord) {
            caret = CharPosAfter(caret, CaretMove::NextWord);
        } else if (endOfLine) {
            caret = CharPosAfter(caret, AtLineEnd(caret) ? CaretMove::NextCharacter
                                                         : CaretMove::EndOfLine);
        } else {
            anchor = CharPosAfter(caret, CaretMove::StartOfLine);
            caret = CharPosAfter(anchor, CaretMove::EndOfLine);
        }
    }
    event->accept();
    if (anchor == caret)
        return true;
    setSelection(anchor, caret);
    QKeyEvent plain(QEvent::KeyPress, startOfWord ? Qt::Key_Backspace : Qt::Key_Delete,
                    Qt::NoModifier, startOfWord ? kBackspace : kDelete);
    handleKeyEvent(&plain);
    return true;
}

bool UndoableEditField::triggerMenuItem(const char* name)
{
    MenuBar1& bar = MenuBar1::instance();
    bar.refresh(); // Qt runs enabled items only; make the enabling current
    QAction* item = bar.item(QLatin1String(name));
    if (!item || !item->isEnabled())
        return false;
    item->trigger();
    return true;
}

// --- groups ---

void UndoableEditField::Typed(const QString& key)
{
    guarded("UndoableEditField.Typed", [&] {
        m_deletingAction.reset();
        m_deleted.reset();
        UndoGlobals::draggingAction.reset();
        // The group grows only where its text ends; a caret or selection moved by
        // someone else (a tool window) starts a new group instead of mixing places.
        if (m_typingAction && SelLength() == 0
            && SelStart() == m_typingAction->pos + storedLength(m_typed)) {
            // Let go of the action's share of the text first, so it grows in place.
            m_typingAction->newContents = Variant();
            m_typed += key;
            m_typingAction->newContents = Variant(m_typed);
            return;
        }
        m_typed = key;
        m_typingAction = std::make_shared<ChangeAction>(this, SelStart(), contents(SelStyledText()),
                                                        Variant(m_typed));
        m_typingAction->menuText = QStringLiteral("Typing");
        emit Modified(m_typingAction);
    });
}

void UndoableEditField::Deleted(int start, int length, bool forward)
{
    guarded("UndoableEditField.Deleted", [&] {
        m_typingAction.reset();
        m_typed = QString();
        UndoGlobals::draggingAction.reset();
        // The group grows only at its own edge (see Typed).
        if (m_deletingAction) {
            const qint64 pos = m_deletingAction->pos;
            const bool adjoins = forward ? start - 1 == pos : start - 1 + length == pos;
            if (!adjoins) {
                m_deletingAction.reset();
                m_deleted.reset();
            }
        }
        if (!m_deletingAction) {
            if (start <= 0)
                return; // a backspace at the very beginning
            const std::optional<::StyledText> removed = StyledTextAtPos(start, length);
            m_deleted = std::make_shared<::StyledText>(removed ? *removed : ::StyledText());
            m_deletingAction = std::make_shared<ChangeAction>(this, start - 1, Variant(m_deleted),
                                                              Variant(QStringLiteral("")));
            m_deletingAction->menuText = QStringLiteral("Delete");
            emit Modified(m_deletingAction);
            return;
        }
        // The group's styled text is its own until the group ends (nothing else
        // holds it), so it grows in place.
        const std::optional<::StyledText> removed = StyledTextAtPos(start, length);
        if (forward) {
            for (int i = 0; removed && i < removed->StyleRunCount(); ++i)
                m_deleted->AppendStyleRun(removed->StyleRun(i));
            return;
        }
        if (m_deletingAction->pos < 1)
            return;
        m_deletingAction->pos = start - 1;
        for (int i = removed ? removed->StyleRunCount() - 1 : -1; i >= 0; --i)
            m_deleted->InsertStyleRun(removed->StyleRun(i), 0);
    });
}

void UndoableEditField::EndCurrentAction()
{
    guarded("UndoableEditField.EndCurrentAction", [&] {
        m_typingAction.reset();
        m_typed = QString();
        m_deletingAction.reset();
        m_deleted.reset();
        UndoGlobals::draggingAction.reset();
    });
}

void UndoableEditField::FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                                          const QString& menuText)
{
    guarded("UndoableEditField.FireModifiedEvent", [&] {
        EndCurrentAction();
        if (!action)
            throw NilObjectException(QStringLiteral("FireModifiedEvent was given no action"));
        action->menuText = menuText;
        emit Modified(action);
    });
}

// --- focus and mouse ---

void UndoableEditField::focusOutEvent(QFocusEvent* event)
{
    // A menu or popup opening takes no focus from the person's point of view.
    if (event->reason() != Qt::PopupFocusReason) {
        ExceptionBoundary::guard([&] {
            guarded("UndoableEditField.LostFocus", [&] {
                EndCurrentAction();
                emit LostFocus();
            });
        });
    }
    StyledEditField::focusOutEvent(event);
}

void UndoableEditField::mousePressEvent(QMouseEvent* event)
{
    bool handled = false;
    ExceptionBoundary::guard([&] {
        handled = guarded("UndoableEditField.MouseDown", [&]() -> bool {
            const QPoint at = event->position().toPoint();
            if (MouseDown && MouseDown(at.x(), at.y()))
                return true;
            m_typingAction.reset();
            m_typed = QString();
            m_deletingAction.reset();
            m_deleted.reset();
            forgetDraggedText();
            UndoGlobals::setDragOverField(false); // a press: no drag is running

            // A press inside the selection may start dragging it: arm a pending
            // move. At the selection's start it does not; at its end it does.
            const int p = CharPosAtXY(at);
            const int start = SelStart();
            const int length = SelLength();
            m_pressInSelection = length > 0 && start <= p && p <= start + length;
            if (start < p && p <= start + length) {
                auto move = std::make_shared<MoveAction>(this);
                move->oldParent = Variant::fromObject(this);
                move->oldPos = start;
                move->length = length;
                UndoGlobals::draggingAction = move;
            } else {
                UndoGlobals::draggingAction.reset();
            }
            return false;
        });
    });
    if (handled)
        return;
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()) {
        event->accept(); // the paste happens on release, recorded (see mouseReleaseEvent)
        return;
    }
    StyledEditField::mousePressEvent(event);
}

void UndoableEditField::mouseMoveEvent(QMouseEvent* event)
{
    // Qt starts dragging the selection from here and runs the whole drag before
    // it returns; a move to another place ends by removing the dragged text.
    const bool outer = m_inMouseMove;
    m_inMouseMove = true;
    m_dragStarted = false;
    StyledEditField::mouseMoveEvent(event);
    m_inMouseMove = outer;
    if (m_dragStarted) {
        m_dragStarted = false;
        forgetDraggedText(); // the drag is over, and so is its removal
    }
}

QMimeData* UndoableEditField::createMimeDataFromSelection() const
{
    QMimeData* data = StyledEditField::createMimeDataFromSelection();
    // Asked for from a mouse move that followed a press inside the selection:
    // that is Qt starting to drag the selection. Should the drag move it out of
    // this field, its removal is the text's loss, to be recorded.
    if (m_inMouseMove && m_pressInSelection && !m_dragStarted) {
        auto* self = const_cast<UndoableEditField*>(this);
        ExceptionBoundary::guard([&] {
            self->m_dragStarted = true;
            self->expectDraggedTextLoss(SelStart(), SelLength());
        });
    }
    return data;
}

void UndoableEditField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()) {
        // The text area would paste the primary selection unrecorded; do it here.
        ExceptionBoundary::guard([&] { pastePrimarySelection(event->position().toPoint()); });
        event->accept();
        return;
    }
    StyledEditField::mouseReleaseEvent(event);
}

bool UndoableEditField::pastePrimarySelection(const QPoint& point)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
    if (!data || !data->hasText())
        return false;
    const QString text = asStored(data->text());
    const int at = CharPosAtXY(point);
    if (!mayReplace(0, text.size()))
        return true;
    setSelStart(at);
    announce(at, text.size());
    FireModifiedEvent(std::make_shared<ChangeAction>(this, at, Variant(), Variant(text)),
                      QStringLiteral("Paste"));
    setSelText(text);
    return true;
}

// --- drag and drop ---

void UndoableEditField::enterEvent(QEnterEvent* event)
{
    ExceptionBoundary::guard([&] { pointerEntered(); });
    StyledEditField::enterEvent(event);
}

void UndoableEditField::leaveEvent(QEvent* event)
{
    ExceptionBoundary::guard([&] { pointerLeft(); });
    StyledEditField::leaveEvent(event);
}

void UndoableEditField::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag's entry is the pointer entering with the button held.
    UndoGlobals::setDragOverField(true);
    ExceptionBoundary::guard([&] { pointerEntered(); });
    StyledEditField::dragEnterEvent(event);
}

void UndoableEditField::dragLeaveEvent(QDragLeaveEvent* event)
{
    UndoGlobals::setDragOverField(false);
    ExceptionBoundary::guard([&] { pointerLeft(); });
    StyledEditField::dragLeaveEvent(event);
}

void UndoableEditField::pointerEntered()
{
    guarded("UndoableEditField.MouseEnter", [&] {
        if (UndoGlobals::MouseDown())
            UndoGlobals::watcher()->StartWatching(this);
        emit MouseEnter();
    });
}

void UndoableEditField::pointerLeft()
{
    guarded("UndoableEditField.MouseExit", [&] {
        if (UndoGlobals::dropWatcher)
            UndoGlobals::dropWatcher->Stop();
        emit MouseExit();
    });
}

void UndoableEditField::dropEvent(QDropEvent* event)
{
    // The drop is the release of the button. Qt inserts the text (for a move
    // within this field it first removes the dragged selection); the text change
    // that follows consumes the pending move, and what it does not record the
    // drop watcher records once Qt is done.
    // Text dragged in from elsewhere that would make the text too long is refused
    // before anything is recorded; a move within the field changes no length.
    const QMimeData* data = event->mimeData();
    const bool ownMove = event->dropAction() == Qt::MoveAction && event->source() == viewport();
    if (!isReadOnly() && canInsertFromMimeData(data) && !ownMove
        && !mayReplace(0, storedLength(data->text()))) {
        event->ignore();
        return;
    }
    ExceptionBoundary::guard([&] { guarded("UndoableEditField.Drop", [&] { beginDrop(*event); }); });
    StyledEditField::dropEvent(event);
    ExceptionBoundary::guard([&] { guarded("UndoableEditField.Drop", [&] { endDrop(); }); });
}

void UndoableEditField::beginDrop(const QDropEvent& event)
{
    m_drop = Drop{};
    UndoGlobals::setDragOverField(false);
    const QMimeData* data = event.mimeData();
    if (isReadOnly() || !canInsertFromMimeData(data))
        return; // Qt inserts nothing
    m_drop.active = true;
    m_drop.action = event.dropAction();
    m_drop.source = event.source();
    const QString text = asStored(data->text());

    // A move out of this field's own selection. Qt tells it by the drag's
    // source; a drag whose source it does not know is this field's own when the
    // pending move describes the selection and the text is the selected text.
    const int selStart = SelStart();
    const int selLength = SelLength();
    const std::shared_ptr<MoveAction>& pending = UndoGlobals::draggingAction;
    const bool pendingHere = pending && pending->oldParent.toObject() == this
        && pending->oldPos == selStart && pending->length == selLength;
    m_drop.ownMove = event.dropAction() == Qt::MoveAction && selLength > 0
        && (m_drop.source == viewport()
            || (!m_drop.source && pendingHere && SelText() == text));
    const int at = CharPosAtXY(event.position().toPoint());
    if (m_drop.ownMove) {
        m_drop.draggedStart = selStart;
        m_drop.draggedEnd = selStart + selLength;
        m_drop.lengthBefore = TextLength();
        m_drop.moved = SelStyledText();
        forgetDraggedText(); // the removal is part of the move
        if (!pendingHere) {
            // Qt may start a drag from a press at the selection's very start,
            // which arms nothing; the move is described all the same.
            auto move = std::make_shared<MoveAction>(this);
            move->oldParent = Variant::fromObject(this);
            move->oldPos = selStart;
            move->length = selLength;
            UndoGlobals::draggingAction = move;
        }
        m_drop.announced = 0; // the moved text leaves and arrives whole
        announce(qMin(at, selStart), m_drop.announced);
    } else {
        m_drop.announced = storedLength(text);
        announce(at, m_drop.announced);
    }
    // The watcher records the drop unless the pending move does; it compares
    // with the length before the drop.
    UndoGlobals::watcher()->StartWatching(this);
}

void UndoableEditField::insertFromMimeData(const QMimeData* source)
{
    if (!m_drop.active) {
        StyledEditField::insertFromMimeData(source);
        return;
    }
    // Qt removes the dragged text of a move within the field only when it knows
    // the drag's source; the move is completed here otherwise. Either way the
    // removal comes after Qt chose the insertion point, as Qt's own does. Nothing
    // but that removal changes the text between the drop's arrival and here, so an
    // unchanged length says the dragged text is still in place.
    if (m_drop.ownMove && TextLength() == m_drop.lengthBefore)
        removeText(m_drop.draggedStart, m_drop.draggedEnd);
    const int start = CaretPos();
    if (m_drop.ownMove)
        setSelStyledText(m_drop.moved);
    else
        StyledEditField::insertFromMimeData(source);
    m_drop.inserted = true;
    m_drop.start = start;
    m_drop.length = CaretPos() - start;
}

void UndoableEditField::endDrop()
{
    const auto done = qScopeGuard([&] { m_drop = Drop{}; });
    if (m_drop.active && !m_drop.inserted)
        m_announced.expected -= m_drop.announced; // Qt declined the drop after all
    DropTextTimer* watcher = UndoGlobals::dropWatcher;
    if (!watcher)
        return;
    if (m_drop.recorded)
        watcher->Stop();
    else
        watcher->ButtonReleased();
}

bool UndoableEditField::droppedRange(int& start, int& length) const
{
    if (!m_drop.active || !m_drop.inserted)
        return false;
    start = m_drop.start;
    length = m_drop.length;
    return true;
}

void UndoableEditField::handleTextChange()
{
    guarded("UndoableEditField.TextChange", [&] {
        consumePendingMove();
        emit TextChange();
    });
}

void UndoableEditField::consumePendingMove()
{
    // The pending move serves one text change, whatever it is.
    const std::shared_ptr<MoveAction> move = std::move(UndoGlobals::draggingAction);
    UndoGlobals::draggingAction.reset();
    if (!move || !m_drop.inserted)
        return; // no drop: nothing arrived that the move could describe
    auto* from = qobject_cast<UndoableEditField*>(move->oldParent.toObject());
    if (from == this) {
        // A copy within the field is an insertion, which the watcher records;
        // text dropped where it stood changed nothing.
        if (!m_drop.ownMove || m_drop.start == move->oldPos || m_drop.length != move->length)
            return;
        move->newParent = Variant::fromObject(this);
        move->newPos = m_drop.start;
        m_drop.recorded = true;
        FireModifiedEvent(move, QStringLiteral("Drag"));
        return;
    }
    if (!from || (m_drop.source && m_drop.source != from->viewport()))
        return; // not that field's drag: the watcher records it
    const std::optional<::StyledText> arrived = StyledTextAtPos(m_drop.start + 1, m_drop.length);
    m_drop.recorded = true;
    FireModifiedEvent(std::make_shared<ChangeAction>(this, m_drop.start, Variant(QStringLiteral("")),
                                                     contents(arrived)),
                      QStringLiteral("Drag"));
    if (m_drop.action == Qt::MoveAction)
        from->expectDraggedTextLoss(move->oldPos, move->length);
}

void UndoableEditField::expectDraggedTextLoss(qint64 start, qint64 length)
{
    m_draggedOut = DraggedOut{true, start, length, StyledTextAtPos(int(start) + 1, int(length))};
}

void UndoableEditField::forgetDraggedText()
{
    if (m_draggedOut.expected)
        m_draggedOut = DraggedOut{};
}

void UndoableEditField::recordDraggedTextLoss()
{
    guarded("UndoableEditField.TextChange", [&] {
        const DraggedOut lost = std::move(m_draggedOut);
        m_draggedOut = DraggedOut{};
        FireModifiedEvent(std::make_shared<ChangeAction>(this, lost.start, contents(lost.text),
                                                         Variant(QStringLiteral(""))),
                          QStringLiteral("Drag"));
    });
}

void UndoableEditField::inputMethodEvent(QInputMethodEvent* event)
{
    bool refused = false;
    ExceptionBoundary::guard([&] {
        const QString commit = event->commitString();
        const bool gettingInput = !commit.isEmpty() || event->replacementLength() > 0
            || event->preeditString() != PreeditText();
        if (!gettingInput)
            return;
        if (event->replacementLength() > 0 || (event->replacementStart() != 0 && !commit.isEmpty())) {
            // The input method rewrites text beside the caret: not typing, so it is
            // an unrecorded change and the window checks its history against it.
            EndCurrentAction();
            const int at = qMin(SelStart(), CaretPos() + event->replacementStart());
            emit unrecordedChange(at);
            announceUnchecked(at);
        } else if (!mayReplace(SelLength(), storedLength(commit))) {
            refused = true;
        } else if (!commit.isEmpty() || SelLength() > 0) {
            // Composed text is typing; starting to compose over a selection removes
            // it, which opens the typing group that the commit then extends.
            announce(SelStart(), storedLength(commit) - SelLength());
            Typed(commit);
        }
    });
    if (refused) {
        event->ignore();
        return;
    }
    StyledEditField::inputMethodEvent(event);
}

// --- undo ---

void UndoableEditField::Undo(std::shared_ptr<UndoableAction> action)
{
    guarded("UndoableEditField.Undo", [&] {
        if (auto change = std::dynamic_pointer_cast<ChangeAction>(action);
            change && change->oldContents.payload<WholeText>()) {
            // A step that rewrote the whole text: its old text goes back in as
            // it was stored, and the text it replaces becomes the reversal's.
            PieceTree text;
            if (!change->oldContents.payload<WholeText>()->handOver(text))
                throw RuntimeException(QStringLiteral("the text of this step was given back before"));
            announce(0, text.length() - TextLength());
            swapWholeText(text);
            FireModifiedEvent(std::make_shared<ChangeAction>(this, 0, Variant(std::make_shared<WholeText>(text)),
                                                             change->oldContents),
                              QString());
        } else if (auto change = std::dynamic_pointer_cast<ChangeAction>(action)) {
            const int pos = int(change->pos);
            const qint64 newLength = contentLength(change->newContents);
            const qint64 oldLength = contentLength(change->oldContents);
            announce(pos, oldLength - newLength);
            setSelStart(pos);
            setSelLength(int(newLength));
            // A styled text without runs would leave the selection in place: put
            // the empty text there instead.
            const auto styled = change->oldContents.payload<::StyledText>();
            if (styled && styled->StyleRunCount() > 0)
                setSelStyledText(*styled);
            else
                setSelText(change->oldContents.toString());
            setSelStart(pos);
            setSelLength(int(oldLength));
            FireModifiedEvent(std::make_shared<ChangeAction>(this, change->pos, change->newContents,
                                                             change->oldContents),
                              QString());
        } else if (auto move = std::dynamic_pointer_cast<MoveAction>(action)) {
            announce(int(qMin(move->oldPos, move->newPos)), 0);
            setSelStart(int(move->newPos));
            setSelLength(int(move->length));
            const std::optional<::StyledText> moved = SelStyledText();
            setSelText(QString());
            setSelStart(int(move->oldPos));
            setSelStyledText(moved);
            setSelStart(int(move->oldPos));
            setSelLength(int(move->length));
            FireModifiedEvent(std::make_shared<MoveAction>(this, move->newPos, move->oldPos, move->length),
                              QString());
        } else if (auto style = std::dynamic_pointer_cast<StyleAction>(action)) {
            const int start = SelStart();
            const int length = SelLength();
            SetTextAndStyle(style->text, style->style.toString());
            setSelStart(start);
            setSelLength(length);
        }
    });
}

// --- commands ---

bool UndoableEditField::replaceSelectionAsStep(const QString& text, const QString& stepName)
{
    return guarded("UndoableEditField.replaceSelectionAsStep", [&] {
        const QString stored = asStored(text);
        // Refused before anything is recorded: the history stays true.
        if (!mayReplace(SelLength(), stored.size()))
            return false;
        const int start = SelStart();
        FireModifiedEvent(std::make_shared<ChangeAction>(this, start, contents(SelStyledText()),
                                                         Variant(stored)),
                          stepName);
        announce(start, stored.size() - SelLength());
        setSelText(stored);
        return true;
    });
}

bool UndoableEditField::adoptTextAsStep(PieceTree& fresh, const QString& stepName)
{
    return guarded("UndoableEditField.adoptTextAsStep", [&] {
        if (!mayReplace(TextLength(), fresh.length()))
            return false;
        EndCurrentAction();
        const qint64 length = fresh.length();
        announce(0, length - TextLength());
        swapWholeText(fresh);
        FireModifiedEvent(std::make_shared<ChangeAction>(this, 0, Variant(std::make_shared<WholeText>(fresh)),
                                                         Variant(std::make_shared<WholeText>(length))),
                          stepName);
        return true;
    });
}

bool UndoableEditField::EditPaste()
{
    bool refused = false;
    guarded("UndoableEditField.EditPaste", [&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasText())
            return;
        // Recorded as the document will store it ("\r\n" becomes one line break).
        const QString text = asStored(data->text());
        const qint64 change = text.size() - SelLength();
        if (!mayReplace(SelLength(), text.size())) {
            refused = true;   // nor does the standard paste follow
            return;
        }
        FireModifiedEvent(std::make_shared<ChangeAction>(this, SelStart(), contents(SelStyledText()),
                                                         Variant(text)),
                          QStringLiteral("Paste"));
        // The standard paste follows once the command is recorded.
        announce(SelStart(), change);
    });
    return refused;
}

bool UndoableEditField::EditCut()
{
    recordRemoval("UndoableEditField.EditCut", QStringLiteral("Delete"));
    return false;
}

bool UndoableEditField::EditClear()
{
    recordRemoval("UndoableEditField.EditClear", QStringLiteral("Clear"));
    return false;
}

void UndoableEditField::recordRemoval(const char* label, const QString& menuText)
{
    guarded(label, [&] {
        FireModifiedEvent(std::make_shared<ChangeAction>(this, SelStart(), contents(SelStyledText()),
                                                         Variant(QStringLiteral(""))),
                          menuText);
        // The standard command follows once the command is recorded.
        announce(SelStart(), -SelLength());
    });
}

void UndoableEditField::SetTextAndStyle(const QString& text, const QString& styleData)
{
    guarded("UndoableEditField.SetTextAndStyle", [&] {
        const ::StyledText before = StyledText();
        announce(0, storedLength(text) - TextLength());
        StyledEditField::SetTextAndStyle(text, styleData);
        FireModifiedEvent(std::make_shared<ChangeAction>(this, SelStart(), contents(before),
                                                         contents(StyledText())),
                          QStringLiteral("Style"));
    });
}

void UndoableEditField::recordStyle(const char* label, const std::function<void()>& apply)
{
    guarded(label, [&] {
        const std::optional<::StyledText> before = SelStyledText();
        announce(SelStart(), 0);
        apply();
        FireModifiedEvent(std::make_shared<ChangeAction>(this, SelStart(), contents(before),
                                                         contents(SelStyledText())),
                          QStringLiteral("Style"));
    });
}

void UndoableEditField::setSelBold(bool bold)
{
    recordStyle("UndoableEditField.SelBold", [&] { StyledEditField::setSelBold(bold); });
}

void UndoableEditField::setSelItalic(bool italic)
{
    recordStyle("UndoableEditField.SelItalic", [&] { StyledEditField::setSelItalic(italic); });
}

void UndoableEditField::setSelUnderline(bool underline)
{
    recordStyle("UndoableEditField.SelUnderline",
                [&] { StyledEditField::setSelUnderline(underline); });
}

void UndoableEditField::setSelTextColor(const QColor& colour)
{
    recordStyle("UndoableEditField.SelTextColor", [&] { StyledEditField::setSelTextColor(colour); });
}

void UndoableEditField::setSelTextFont(const QString& font)
{
    recordStyle("UndoableEditField.SelTextFont", [&] { StyledEditField::setSelTextFont(font); });
}

void UndoableEditField::setSelTextSize(double size)
{
    recordStyle("UndoableEditField.SelTextSize", [&] { StyledEditField::setSelTextSize(size); });
}

// --- checking the history against the text ---

void UndoableEditField::announce(int position, qint64 lengthChange)
{
    forgetDraggedText(); // the text changes on: the dragged characters may move
    if (!m_announced.open) {
        m_announced = Announcements{true, true, TextLength(), 0, position};
        // Commands announce before the standard command that follows them in the
        // same call, so the check waits until control is back in the event loop.
        QTimer::singleShot(0, this, [this] { closeAnnouncements(); });
    }
    m_announced.expected += lengthChange;
    m_announced.firstPosition = qMin<qint64>(m_announced.firstPosition, position);
}

void UndoableEditField::announceUnchecked(int position)
{
    announce(position, 0);
    m_announced.checked = false;
}

void UndoableEditField::changeAnnounced(int position, qint64 lengthChange)
{
    announce(position, lengthChange);
}

void UndoableEditField::closeAnnouncements()
{
    ExceptionBoundary::guard([&] {
        if (!m_announced.open)
            return;
        m_announced.open = false;
        const qint64 actual = TextLength() - m_announced.startLength;
        if (m_announced.checked && actual != m_announced.expected)
            reportUnannounced(int(m_announced.firstPosition),
                              QStringLiteral("the length changed by %1, %2 was announced")
                                  .arg(actual)
                                  .arg(m_announced.expected));
    });
}

void UndoableEditField::contentsChanged(int from, int removed, int added)
{
    if (m_draggedOut.expected && !m_drop.active) {
        // The end of a drag that moved text out of this field removes it.
        if (from == m_draggedOut.start && removed == m_draggedOut.length && added == 0) {
            if (m_announced.open)
                m_announced.expected -= removed;
            recordDraggedTextLoss();
            return;
        }
        forgetDraggedText();
    }
    if (m_announced.open)
        return; // checked as a whole when the announcements close
    if (removed == added)
        return; // styles changed; the text kept its length
    reportUnannounced(from, QStringLiteral("%1 removed, %2 inserted").arg(removed).arg(added));
}

void UndoableEditField::reportUnannounced(int from, const QString& what)
{
#ifndef NDEBUG
    qCWarning(historyLog, "UndoableEditField: unannounced change at %d (%s); the window checks its history",
              from, qPrintable(what));
#else
    Q_UNUSED(what);
#endif
    EndCurrentAction();
    emit unrecordedChange(from);
}
