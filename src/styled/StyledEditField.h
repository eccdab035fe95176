#pragma once
#include "app/MenuReceiver.h"
#include "styled/StyleRun.h"
#include "styled/StyledText.h"

#include <QByteArray>
#include <QPlainTextEdit>
#include <functional>
#include <optional>

// A multi-line text area that works with styled text: it reads and replaces its
// selection as styled text, gives the styled text of any range, and puts its text
// with its style data on the clipboard for Copy and Cut. Style runs are the
// QTextCharFormats of the document's fragments (bold, italic, underline, family,
// point size, foreground colour).
//
// Offsets are 0-based and count what QTextCursor counts (UTF-16 units, one per
// line break). The 1-based StyledTextAtPos follows the string functions' habit.
// States: styled (the default: keeps styles per character) or not styled (all
// text in the field's default style, style operations leave styles alone); and
// for a moment, filling: taking a new text piece by piece (shown empty).
class StyledEditField : public QPlainTextEdit, public MenuReceiver {
    Q_OBJECT
public:
    explicit StyledEditField(QWidget* parent = nullptr);

    // Kept from the text area beneath, for the code above the field: the standard
    // edit commands, the read-only state and Tab moving the focus. So are its
    // signals textChanged, selectionChanged and cursorPositionChanged.
    using QPlainTextEdit::copy;
    using QPlainTextEdit::cut;
    using QPlainTextEdit::isReadOnly;
    using QPlainTextEdit::paste;
    using QPlainTextEdit::selectAll;
    using QPlainTextEdit::setReadOnly;
    using QPlainTextEdit::setTabChangesFocus;

    // The clipboard flavour that carries style data ("styl").
    static QString stylMimeType() { return QStringLiteral("application/x-vorlen-styl"); }

    // While focused, the area enables Cut, Copy and Clear for a selection and
    // Paste when the clipboard holds text.
    void enableMenuItems() override;

    // Every change made on the person's behalf that the history does not record
    // (Tab expansion, case conversion, dates, Replace, Open) goes through these two,
    // so the window can keep its history truthful (see unrecordedChange).
    void replaceSelectionUnrecorded(const QString& text);
    void replaceAllUnrecorded(const QString& text);
    // The same for a text too big to hold twice: producer hands the new text to
    // append piece by piece (line breaks as "\n") and answers whether it gave all
    // of it; that answer is returned. The old text is gone once producer runs.
    // Nothing is painted until the whole text is in.
    using TextPieces = std::function<void(const QString& piece)>;
    bool replaceAllUnrecorded(const std::function<bool(const TextPieces& append)>& producer);

    // Menu handlers: put the whole text and its style data on the clipboard and
    // answer false, so the standard command follows.
    virtual bool EditCut();
    virtual bool EditCopy();

    // The whole text, line breaks as "\n" and every other character as stored
    // (unlike toPlainText, which turns no-break spaces into spaces): what Save,
    // Print and the tools must read. Reads the whole document: not for paths
    // that run per keystroke.
    QString Text() const;
    // Number of characters, without reading the text.
    int TextLength() const;

    int SelStart() const;
    // Moves the insertion point to position; nothing stays selected.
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
    // Scrolls the least needed to show the caret.
    void ensureCaretVisible();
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

protected:
    bool event(QEvent* event) override;
    // Paints nothing but the background while the text is being replaced piece by piece.
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    // Paste and drops insert plain text only (never HTML or Markdown), so the text
    // that arrives is exactly the clipboard's text.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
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

    // The attributes (no text) a character with format shows.
    StyleRun styleOf(const QTextCharFormat& format) const;
    // The format that gives a character the attributes of run.
    static QTextCharFormat formatOf(const StyleRun& run);
    // The styled text of the 0-based range from .. to, clamped to the text.
    ::StyledText collectRuns(qint64 from, qint64 to) const;
    // The plain text of the 0-based range from .. to, line breaks as "\n".
    QString rangeText(int from, int to) const;
    // Merges modifier into the selection (or the typing style) when styled.
    void mergeSelectionFormat(const QTextCharFormat& modifier);

private:
    QTextCharFormat selectionFormat() const;

    // Qt wraps a line at a word boundary by looking ahead for the next one, so
    // laying out a run of characters without a space takes time growing with the
    // square of its length: minutes for a 1 MB line of base64. Text bringing such
    // a run makes the field wrap anywhere; a whole new text without one brings
    // word wrapping back. run carries the length of the last run from piece to piece.
    static bool hasLongRun(QStringView text, qsizetype& run);
    // Wraps anywhere if text (a whole piece of its own) holds a long run.
    void wrapAnywhereFor(QStringView text);
    void wrapAnywhere();
    void wrapAtWords();

    bool m_styled = true;
    bool m_filling = false;   // the text is being replaced piece by piece
    // The style data the last Copy/Cut handler put on the clipboard, waiting for
    // the standard copy that follows it in the same command (see createMimeDataFromSelection).
    QByteArray m_pendingStyl;
    bool m_hasPendingStyl = false;
};
