// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "commands/MenuReceiver.h"
#include "engine/PieceTree.h"
#include "engine/TextSnapshot.h"
#include "engine/view/TextView.h"
#include "styled/StyleRun.h"
#include "styled/StyledText.h"

#include <QByteArray>
#include <functional>
#include <optional>

// A multi-line text area that works with styled text: it reads and replaces its
// selection as styled text, gives the styled text of any range, and puts its text
// with its style data on the clipboard for Copy and Cut. It stands on the text
// engine's view: the text lives in a piece tree and its styles in a run tree,
// each run a style id that stands for a StyleRun's attributes (bold, italic,
// underline, family, point size, foreground colour); id 0 is the field's own
// default style.
//
// Offsets are 0-based and count UTF-16 units, one per line break. The 1-based
// StyledTextAtPos follows the string functions' habit.
// States: styled (the default: keeps styles per character) or not styled (all
// text in the field's default style, style operations leave styles alone); and
// for a moment, filling: taking a new text piece by piece (shown empty).
class StyledEditField : public TextView, public MenuReceiver {
    Q_OBJECT
public:
    explicit StyledEditField(QWidget* parent = nullptr);

    // The standard edit commands, the read-only state and Tab moving the focus.
    void copy();
    void cut();
    void paste();
    void selectAll();
    bool isReadOnly() const { return m_readOnly; }
    bool acceptsEdits() const override { return !m_readOnly; }
    void setReadOnly(bool readOnly);
    bool tabChangesFocus() const { return m_tabChangesFocus; }
    void setTabChangesFocus(bool changes) { m_tabChangesFocus = changes; }

    // The clipboard flavour that carries style data ("styl").
    static QString stylMimeType() { return QStringLiteral("application/x-vorlen-styl"); }

    // While focused, the area enables Cut, Copy and Clear for a selection and
    // Paste when the clipboard holds text.
    void enableMenuItems() override;
    // The menu bar's standard Cut, Copy, Paste, Clear and Select All for a focused
    // area (start-up hands it to MenuBar1); false when focus is no area or the
    // command is none of those.
    static bool standardEditCommand(QWidget* focus, const QString& itemName);

    // Whether replacing removed units of the text by added ones keeps it within
    // what the editor holds (TextFile::textLimit), so that Save can write it.
    // When not, the person is told the size it would have had, and false is the
    // answer: every way that grows the text asks this before it changes anything.
    bool mayReplace(qint64 removed, qint64 added);

    // Every change made on the person's behalf that the history does not record
    // (Tab expansion, dates, Open) goes through these two,
    // so the window can keep its history truthful (see unrecordedChange).
    // Each answers false, changing nothing, for a text that would grow too long.
    bool replaceSelectionUnrecorded(const QString& text);
    bool replaceAllUnrecorded(const QString& text);
    // The same for a text too big to hold twice: producer hands the new text to
    // append piece by piece (line breaks as "\n") and answers whether it gave all
    // of it; that answer is returned. The new text is built aside and takes the old
    // one's place only once it is whole: a producer that answers false, or throws
    // (out of memory), leaves the text, its history and the caret as they were.
    using TextPieces = std::function<void(const QString& piece)>;
    bool replaceAllUnrecorded(const std::function<bool(const TextPieces& append)>& producer);
    // The same, the producer building the new text's storage itself (a file's plain
    // bytes kept as they were read, without a copy).
    bool replaceAllUnrecordedBuilt(const std::function<bool(PieceTree& fresh)>& build);
    // The same for a text already built aside (on another thread, say): fresh's
    // text takes the old one's place and fresh gets the old text.
    bool adoptTextUnrecorded(PieceTree& fresh);
    // Changes made on the person's behalf that a field with a history keeps as one
    // step named stepName ("Replace", "Case"); this field keeps none, so they are
    // the unrecorded changes above. The first replaces the selection as
    // replaceSelectionUnrecorded does. The second is adoptTextUnrecorded, except
    // that the caret and the view stay where they were (the caret cut to the new
    // text, never between the halves of a character), and fresh is left empty.
    // Both answer false, changing nothing, for a text too long to save.
    virtual bool replaceSelectionAsStep(const QString& text, const QString& stepName);
    virtual bool adoptTextAsStep(PieceTree& fresh, const QString& stepName);
    // While a file is read, the part read so far shown in place of the text, which
    // waits aside unchanged until dropStandIn puts it back (see
    // TextDocument::showStandIn). Nothing is recorded or announced as an edit.
    void showStandIn(PieceTree& standIn);
    void dropStandIn(PieceTree& standIn);

    // Menu handlers: put the whole text and its style data on the clipboard and
    // answer false, so the standard command follows.
    virtual bool EditCut();
    virtual bool EditCopy();

    // The whole text, line breaks as "\n" and every other character as stored
    // (unlike toPlainText, which turns no-break spaces into spaces): what Save,
    // Print and the tools must read. Reads the whole document: not for paths
    // that run per keystroke.
    QString Text() const;
    // Hands the text of [from, to) to reader piece by piece, in order, without
    // copying the whole: for paths that read a big text once (Save, Find,
    // Statistics, Replace). A piece lasts only until reader returns; reader answers
    // false to stop. Answers whether the read got to the end.
    using ChunkReader = std::function<bool(QStringView piece)>;
    bool forEachChunk(int from, int to, const ChunkReader& reader) const;
    // The same pieces as stored, for readers that take Latin-1 text as it is: a
    // piece whose characters all fit in one byte may come as Latin-1.
    using StoredPiece = PieceTree::StoredPiece;
    using StoredChunkReader = PieceTree::StoredReader;
    bool forEachStoredChunk(int from, int to, const StoredChunkReader& reader) const;
    // Number of characters, without reading the text.
    int TextLength() const;
    // The whole text as it is now, for a reader on another thread while editing
    // goes on; costs the number of stored pieces, not the length of the text.
    std::shared_ptr<const TextSnapshot> textSnapshot() const;
    // Does a little of the next textSnapshot's work now; true when none is left.
    bool prepareTextSnapshot(int steps) const;

    int SelStart() const;
    // Moves the insertion point to position; nothing stays selected. These setters
    // scroll the least needed to show the caret, as a text area does.
    void setSelStart(int position);
    int SelLength() const;
    // Selects length characters from SelStart.
    void setSelLength(int length);
    QString SelText() const;
    // Replaces the selection; the insertion point stands after the new text, nothing selected.
    void setSelText(const QString& text);

    // The caret (the selection's moving end) and the anchor (its other end).
    int CaretPos() const;
    int AnchorPos() const;
    // Selects anchor .. position with the caret at position; both are clamped to the text.
    void setSelection(int anchor, int position);
    // Removes the text from .. to (clamped) without recording it or announcing
    // it; the caret and selection shift with the text, as after any edit.
    void removeText(int from, int to);

    // The unit at offset (a line break reads as U+2029; outside the text, a null QChar).
    // Costs the same at any offset, however long its line.
    QChar CharAt(int offset) const;
    // The units from .. from + length - 1, cut to the text, line breaks as "\n".
    // Costs what it reads, wherever it stands.
    QString TextRange(int from, int length) const;
    // Lines are what the text's line breaks separate (wrapping on screen makes
    // none); 0-based. A line's start is the offset of its first character.
    int LineCount() const;
    int LineNumAtCharPos(int offset) const;
    // The start of line, or -1 when the text has no such line.
    int CharPosAtLineNum(int line) const;
    // The line's text without its line break.
    QString LineText(int line) const;

    // Where one of the area's own caret moves takes the caret from position: a
    // character is what the person sees as one, words and line ends as the
    // arrow keys find them.
    enum class CaretMove { NextCharacter, PreviousWord, NextWord, StartOfLine, EndOfLine };
    int CharPosAfter(int position, CaretMove move) const;
    // Whether position ends its line (stands before a line break or at the end).
    bool AtLineEnd(int position) const;

    // The offset a click at point (viewport coordinates) puts the caret at.
    int CharPosAtXY(const QPoint& point) const;
    // The caret's rectangle, at the caret or at offset, in viewport coordinates.
    QRect CaretRect() const;
    QRect CaretRectAt(int offset) const;
    // Scrolls the least needed to show the caret (TextView::ensureCaretVisible).
    // The text an input method is composing at the caret (shown, not yet in the text).
    QString PreeditText() const;

    // Grows with every change of text or styles: the same count means the same text.
    int Revision() const;

    bool Styled() const { return m_styled; }
    // Turning styles off puts the whole text in the default style.
    void setStyled(bool styled);

    // The field's default font settings (what text without a style of its own shows).
    bool Bold() const;
    bool Italic() const;
    bool Underline() const;
    QString TextFont() const;
    double TextSize() const;
    QColor TextColor() const;

    // Styles of the selection, read from its first character (from the typing
    // style when nothing is selected). The setters apply the style to the
    // selection, or to what is typed next when nothing is selected; they do
    // nothing in a field that is not styled.
    bool SelBold() const;
    virtual void setSelBold(bool bold);
    bool SelItalic() const;
    virtual void setSelItalic(bool italic);
    bool SelUnderline() const;
    virtual void setSelUnderline(bool underline);
    QColor SelTextColor() const;
    virtual void setSelTextColor(const QColor& colour);
    QString SelTextFont() const;
    virtual void setSelTextFont(const QString& font);
    double SelTextSize() const;
    virtual void setSelTextSize(double size);

    // The styled text of the selection; nothing when the selection is empty.
    std::optional<::StyledText> SelStyledText() const;
    // Replaces the selection by the runs of styled, each in its style; afterwards
    // the insertion point stands after them and nothing is selected. Nothing, or
    // a styled text without runs, changes nothing at all.
    void setSelStyledText(const std::optional<::StyledText>& styled);

    // A new run with the text and attributes of run; DefaultStyleRun() for nothing.
    StyleRun CopyStyleRun(const std::optional<StyleRun>& run) const;
    // The styled text of the characters start .. start + length - 1 (start 1-based),
    // cut at the end of the text; nothing when length <= 0. Reads only the blocks
    // the range touches.
    std::optional<::StyledText> StyledTextAtPos(int start, int length) const;
    // A new empty run in the field's default font settings.
    StyleRun DefaultStyleRun() const;

    // The whole styled text (one default run when the field is not styled).
    ::StyledText StyledText() const;
    // The style data of the whole text (see StyleData).
    QString TextStyleData() const;
    // Replaces the whole text and gives it the styles of styleData; style data that
    // does not fit the text leaves it in the default style. The insertion point
    // ends at 0.
    virtual void SetTextAndStyle(const QString& text, const QString& styleData);

signals:
    // Sent after every change of the text or its styles: removed units at position
    // gave way to added ones (equal for a change of styles alone).
    void textChangedAt(int position, int removed, int added);
    // Sent just before an unrecorded change that starts at offset position.
    void unrecordedChange(int position);
    // After every change of the text, and whenever the caret moves.
    void textChanged();
    void cursorPositionChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // A press inside the selection may start dragging it; the middle button pastes
    // the primary selection where it is released.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Typed text, with line breaks as stored and the style asked for by a style
    // setter with nothing selected.
    void insertText(const QString& text) override;

    // What Copy, Cut and a drag of the selection carry.
    virtual QMimeData* createMimeDataFromSelection() const;
    // Paste and drops insert plain text only (never HTML or Markdown), so the text
    // that arrives is exactly the clipboard's text.
    virtual bool canInsertFromMimeData(const QMimeData* source) const;
    virtual void insertFromMimeData(const QMimeData* source);
    // The context menu holds the shared Edit menu items, so its commands take the
    // same road (handlers, history) as the menu bar and the shortcuts.
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Told before each unrecorded change, with where it starts and by how much it
    // changes the text's length, so a subclass can check what really changed.
    virtual void changeAnnounced(int position, qint64 lengthChange);
    // The length text takes in the document: a "\r\n" pair becomes one line break.
    static qint64 storedLength(const QString& text);
    // text as the document stores it, line breaks as "\n".
    static QString asStored(QString text);

    // fresh's text takes the old one's place in the typing style, and fresh gets
    // the old text; the caret and the view keep their place. Neither announced nor
    // recorded: the caller does what it needs of that.
    void swapWholeText(PieceTree& fresh);

    // The styled text of the 0-based range from .. to, clamped to the text.
    ::StyledText collectRuns(qint64 from, qint64 to) const;
    // The plain text of the 0-based range from .. to, line breaks as "\n".
    QString rangeText(int from, int to) const;

private:
    // The attributes style id stands for (id 0: the field's default style).
    StyleRun styleOfId(int id) const;
    // The id of the attributes of run (its text ignored), added to the table when new.
    int idOf(const StyleRun& run);
    // The style id the typing style stands for now.
    int typingStyle() const;
    // The attributes the selection's style readers report.
    StyleRun selectionStyle() const;
    // Changes one attribute over the selection (or of the typing style) when styled.
    void modifySelectionStyle(const std::function<void(StyleRun&)>& modify);
    // Replaces the selection by text in style (-1: the typing rule) without
    // announcing it; the caret ends after it.
    bool replaceSelection(const QString& text, int style = -1);
    // Puts the selection on the primary selection, where the platform has one.
    void offerPrimarySelection();
    void startDrag();

    bool m_styled = true;
    bool m_readOnly = false;
    bool m_tabChangesFocus = false;
    int m_revision = 0;
    bool m_deferTextChanged = false;   // a drop under way tells textChanged once
    bool m_textChangedDeferred = false;
    // Style attributes by id; the first stands for the default and is never read.
    std::vector<StyleRun> m_styleTable;
    // The style a setter asked for while nothing was selected, for what is typed
    // next; -1 when none (text then takes the style of the unit before it).
    int m_pendingTypingStyle = -1;
    // A press inside the selection that may become a drag of it.
    bool m_mightDrag = false;
    QPoint m_pressPoint;
    qint64 m_dragFrom = 0;   // the selection being dragged out
    qint64 m_dragTo = 0;
    // The style data the last Copy/Cut handler put on the clipboard, waiting for
    // the standard copy that follows it in the same command (see createMimeDataFromSelection).
    QByteArray m_pendingStyl;
    bool m_hasPendingStyl = false;
};
