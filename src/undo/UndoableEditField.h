// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/Variant.h"
#include "styled/StyledEditField.h"
#include "undo/UndoProvider.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ChangeAction;
class UndoableAction;

// The editor's text area: a styled field that records every edit a person makes
// as an undoable action and applies undo and redo to its own text.
//
// Typed characters in a row form one action (the typing group), backspaces and
// forward deletes in a row another (the deletion group); the open group's action
// is already recorded and grows in place. Every other change (paste, cut, clear,
// style, whole text, undo and redo) is reported on its own through
// FireModifiedEvent, which first ends any open group. Actions travel to the
// window through the Modified signal; the window records them.
//
// States: no group open, typing group open, deletion group open (never both).
//
// The field also checks its history against what really happens to its text:
// every change it records or is told about is announced first, and the
// document's own change notifications are compared with those announcements. A
// change nobody announced (or one that does not match) is passed to the window
// through unrecordedChange, like a deliberately unrecorded change, so the window
// can drop a history that no longer fits the text; a debug build warns about it.
//
// Text moved or dropped with the mouse is recorded as "Drag" (see UndoGlobals
// and DropTextTimer). A press inside the selection arms a pending move; the
// field's next text change consumes it: a drop of the field's own selection
// elsewhere in it is recorded as a move, text arriving from another field as an
// insertion. Any other drop is recorded by the drop watcher. Exactly one of the
// two records a drop: the pending move when it describes the drop, the watcher
// otherwise. Text dragged out of the field and moved away is recorded here as
// its loss when the drag ends.
//
// Qt delivers no pointer entry or exit during a drag: a drag's entry counts as
// pointer entry with the button held, its exit as pointer exit, and its drop as
// the release of the button. Besides its groups the field is then, for a moment,
// handling a drop, or expecting text it let be dragged away to leave.
class UndoableEditField : public StyledEditField, public UndoProvider {
    Q_OBJECT
public:
    explicit UndoableEditField(QWidget* parent = nullptr);
    ~UndoableEditField() override;

    // Asking events for the window: true means handled. The key event comes before
    // the field's own handling with the key's text ("\r" for Return, "\x08" for
    // Backspace, "\x7f" for Delete, "\t" for Tab).
    std::function<bool(const QString& key)> KeyDown;
    std::function<bool(int x, int y)> MouseDown;

    // Whether Return is part of the text (true) or left to the window (false).
    bool MultiLine() const { return m_multiLine; }
    void setMultiLine(bool multiLine) { m_multiLine = multiLine; }
    // Whether Tab types a tab character; otherwise Tab moves the focus on.
    bool AcceptTabs() const { return !tabChangesFocus(); }

    // UndoProvider.
    void Undo(std::shared_ptr<UndoableAction> action) override;
    void FireModifiedEvent(std::shared_ptr<UndoableAction> action, const QString& menuText) override;
    void EndCurrentAction() override;
    QString ClassName() const override;

    // Menu handlers: each records the command and answers false, so the standard
    // command performs it.
    virtual bool EditPaste();
    bool EditCut() override;
    virtual bool EditClear();

    // Each recorded as one step named stepName. The whole text's step keeps the
    // old text as it was stored (see WholeText), so undoing it copies nothing.
    bool replaceSelectionAsStep(const QString& text, const QString& stepName) override;
    bool adoptTextAsStep(PieceTree& fresh, const QString& stepName) override;

    // Replaces the whole text and its styles, recorded as "Style".
    void SetTextAndStyle(const QString& text, const QString& styleData) override;

    // The selection-style setters, each recorded as "Style".
    void setSelBold(bool bold) override;
    void setSelItalic(bool italic) override;
    void setSelUnderline(bool underline) override;
    void setSelTextColor(const QColor& colour) override;
    void setSelTextFont(const QString& font) override;
    void setSelTextSize(double size) override;

    // The text the drop being handled has brought (Qt leaves it unselected, with
    // the caret after it): start and length. False outside a drop.
    bool droppedRange(int& start, int& length) const;
    // The characters start .. start + length - 1 (0-based) were dragged out of this
    // field and moved to another: the drag's end removes them, which is recorded
    // then as their loss. Any other change or press first lets the expectation go.
    void expectDraggedTextLoss(qint64 start, qint64 length);

    // The open groups' actions (nullptr when closed), for inspection.
    std::shared_ptr<ChangeAction> typingAction() const { return m_typingAction; }
    std::shared_ptr<ChangeAction> deletingAction() const { return m_deletingAction; }

signals:
    void Modified(std::shared_ptr<UndoableAction> action);
    void TextChange();
    void LostFocus();
    void MouseEnter();
    void MouseExit();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeAnnounced(int position, qint64 lengthChange) override;

    // A typed key (or input-method text): opens or extends the typing group.
    void Typed(const QString& key);
    // Characters start .. start + length - 1 (1-based) about to be removed by a
    // backspace (forward false) or a forward delete: opens or extends the deletion group.
    void Deleted(int start, int length, bool forward);

private:
    // The key handling before the text area applies the key; true when the window
    // handled it. Sets m_keyLengthChange to what the text area will do to the length.
    bool keyPress(const QString& key);
    // A key event as a whole: the field's handling, then the text area's.
    bool handleKeyEvent(QKeyEvent* event);
    // Keys with which the text area would edit on its own are turned into the
    // commands or keys that record them; true when the event is dealt with.
    bool handleEditingShortcut(QKeyEvent* event);
    bool triggerMenuItem(const char* name);
    // Records a style change made by apply to the selection.
    void recordStyle(const char* label, const std::function<void()>& apply);
    void recordRemoval(const char* label, const QString& menuText);
    // Middle-click paste of the primary selection at point, recorded as "Paste".
    bool pastePrimarySelection(const QPoint& point);

    // Drag tracking.
    void pointerEntered();
    void pointerLeft();
    void handleTextChange();
    void consumePendingMove();
    void beginDrop(const QDropEvent& event);
    void endDrop();
    void recordDraggedTextLoss();
    void forgetDraggedText();

    // What the text area should do next to the text's length; a window of
    // announcements stays open until control returns to the event loop.
    void announce(int position, qint64 lengthChange);
    void announceUnchecked(int position);
    void closeAnnouncements();
    void contentsChanged(int from, int removed, int added);
    void reportUnannounced(int from, const QString& what);

    std::shared_ptr<ChangeAction> m_typingAction;
    std::shared_ptr<ChangeAction> m_deletingAction;
    // The typing group's text and the deletion group's styled text, kept here so
    // that growing them costs no copy of what is already there.
    QString m_typed;
    std::shared_ptr<::StyledText> m_deleted;

    bool m_multiLine = true;
    Qt::KeyboardModifiers m_keyModifiers; // of the key event being handled
    qint64 m_keyLengthChange = 0;
    bool m_keyAnnounced = false;

    // The drop being handled: set when the drop event arrives, cleared once Qt has
    // inserted the text and the drop is recorded.
    struct Drop {
        bool active = false;
        Qt::DropAction action = Qt::IgnoreAction;
        const QObject* source = nullptr; // the drag's source, when Qt knows it
        // A move of this field's own selection: the dragged text, and its styled
        // text, which arrives in place of the plain text so the move keeps styles.
        bool ownMove = false;
        int draggedStart = 0;
        int draggedEnd = 0;
        int lengthBefore = 0;   // the text's length when the drop arrived
        std::optional<::StyledText> moved;
        qint64 announced = 0;
        bool inserted = false;
        int start = 0;
        int length = 0;
        bool recorded = false;
    } m_drop;

    // Text of this field dragged out and moved away, until the drag's end removes it.
    struct DraggedOut {
        bool expected = false;
        qint64 start = 0;
        qint64 length = 0;
        std::optional<::StyledText> text;
    } m_draggedOut;
    bool m_pressInSelection = false; // the last press may start dragging the selection
    bool m_inMouseMove = false;
    bool m_dragStarted = false;

    struct Announcements {
        bool open = false;
        bool checked = true;
        qint64 startLength = 0;
        qint64 expected = 0;
        qint64 firstPosition = 0;
    } m_announced;
};
