#include "styled/StyledEditField.h"

#include "styled/EditFieldLayout.h"

#include "app/ExceptionBoundary.h"
#include "app/MenuBar1.h"
#include "styled/StyleData.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

namespace {
QString withNewlines(QString text)
{
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}
} // namespace

StyledEditField::StyledEditField(QWidget* parent) : QPlainTextEdit(parent)
{
    // A document whose layout keeps a keystroke's cost independent of the
    // document's size (see EditFieldLayout). Lines wrap at the viewport's width,
    // as QPlainTextEdit itself lays them out.
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(
        new EditFieldLayout(doc, [this] { return qreal(viewport()->width()); }));
    setDocument(doc);
    connect(doc, &QTextDocument::contentsChange, this, &StyledEditField::textChangedAt);
    // One history only: ours.
    setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::selectionChanged, &MenuBar1::instance(),
            &MenuBar1::requestRefresh);
    registerMenuHandler(QStringLiteral("EditCut"), [this](int) { return EditCut(); });
    registerMenuHandler(QStringLiteral("EditCopy"), [this](int) { return EditCopy(); });
}

void StyledEditField::enableMenuItems()
{
    MenuBar1& bar = MenuBar1::instance();
    const bool selection = textCursor().hasSelection();
    bar.item(QStringLiteral("EditCut"))->setEnabled(selection && !isReadOnly());
    bar.item(QStringLiteral("EditCopy"))->setEnabled(selection);
    bar.item(QStringLiteral("EditClear"))->setEnabled(selection && !isReadOnly());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    bar.item(QStringLiteral("EditPaste"))->setEnabled(data && data->hasText() && !isReadOnly());
}

bool StyledEditField::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // QPlainTextEdit claims Ctrl+Z, Ctrl+V and friends for itself. Keys that a
        // menu item owns must reach the item, whose handlers record the step; make
        // the item's enabled state current first, since Qt fires enabled items only.
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        if (MenuBar1::instance().itemForShortcut(pressed)) {
            MenuBar1::instance().refresh();
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void StyledEditField::replaceSelectionUnrecorded(const QString& text)
{
    wrapAnywhereFor(text);
    QTextCursor cursor = textCursor();
    emit unrecordedChange(cursor.selectionStart());
    changeAnnounced(cursor.selectionStart(),
                    storedLength(text) - (cursor.selectionEnd() - cursor.selectionStart()));
    cursor.insertText(text);
    setTextCursor(cursor);
}

void StyledEditField::replaceAllUnrecorded(const QString& text)
{
    emit unrecordedChange(0);
    changeAnnounced(0, storedLength(text) - TextLength());
    qsizetype run = 0;
    const bool longRun = hasLongRun(text, run);
    if (longRun)
        wrapAnywhere(); // before the text is laid out
    setPlainText(text);
    if (!longRun)
        wrapAtWords(); // after the old text is gone, which may not be laid out at words
}

bool StyledEditField::replaceAllUnrecorded(
    const std::function<bool(const TextPieces& append)>& producer)
{
    emit unrecordedChange(0);
    changeAnnounced(0, -TextLength());
    // setPlainText gives the new text the typing style; so does this.
    const QTextCharFormat format = textCursor().charFormat();
    // The producer may let events through (a progress dialog): the half-built
    // document is not painted (the area shows empty meanwhile), and all of it is
    // one edit for the layout.
    document()->clear();
    m_filling = true;
    QTextCursor end(document());
    bool complete = false;
    bool longRun = false;
    qsizetype run = 0;
    {
        end.beginEditBlock();
        const auto finish = qScopeGuard([&] {
            changeAnnounced(0, 0);   // keeps the check open for the edit's change notice
            end.endEditBlock();
            m_filling = false;
            viewport()->update();
        });
        complete = producer([&](const QString& piece) {
            if (!longRun && hasLongRun(piece, run)) {
                longRun = true;
                wrapAnywhere();
            }
            changeAnnounced(end.position(), storedLength(piece));
            end.insertText(piece, format);
        });
    }

    if (!longRun)
        wrapAtWords();
    document()->setModified(false);
    QTextCursor start(document());
    start.setCharFormat(format);
    setTextCursor(start);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    return complete;
}

void StyledEditField::changeAnnounced(int, qint64)
{
}

qint64 StyledEditField::storedLength(const QString& text)
{
    return text.size() - text.count(QStringLiteral("\r\n"));
}

QString StyledEditField::asStored(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void StyledEditField::paintEvent(QPaintEvent* event)
{
    if (m_filling) {
        QPainter(viewport()).fillRect(event->rect(), palette().brush(QPalette::Base));
        return;
    }
    QPlainTextEdit::paintEvent(event);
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
    ensureCursorVisible();
}

bool StyledEditField::hasLongRun(QStringView text, qsizetype& run)
{
    // Longer runs cannot fit a line anyway; shorter ones cost little.
    constexpr qsizetype kLongest = 1000;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongest)
            return true;
    }
    return false;
}

void StyledEditField::wrapAnywhereFor(QStringView text)
{
    qsizetype run = 0;
    if (hasLongRun(text, run))
        wrapAnywhere();
}

void StyledEditField::wrapAnywhere()
{
    setWordWrapMode(QTextOption::WrapAnywhere);
}

void StyledEditField::wrapAtWords()
{
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void StyledEditField::contextMenuEvent(QContextMenuEvent* event)
{
    ExceptionBoundary::guard([&] {
        setFocus(Qt::MouseFocusReason); // the items act on the focused control
        MenuBar1& bar = MenuBar1::instance();
        bar.refresh();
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

// --- clipboard ---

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
    // Qt's own mime data lists a fixed set of formats and would hide an added one,
    // so what it offers is copied into a plain QMimeData. Its plain text turns
    // no-break spaces into spaces; the text goes out as it stands instead.
    QMimeData* standard = QPlainTextEdit::createMimeDataFromSelection();
    auto* data = new QMimeData;
    for (const QString& format : standard->formats())
        data->setData(format, standard->data(format));
    delete standard;
    data->setText(withNewlines(textCursor().selectedText()));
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
    return withNewlines(document()->toRawText());
}

int StyledEditField::TextLength() const
{
    return document()->characterCount() - 1;
}

int StyledEditField::CaretPos() const
{
    return textCursor().position();
}

int StyledEditField::AnchorPos() const
{
    return textCursor().anchor();
}

void StyledEditField::setSelection(int anchor, int position)
{
    const int length = TextLength();
    QTextCursor cursor = textCursor();
    cursor.setPosition(qBound(0, anchor, length));
    cursor.setPosition(qBound(0, position, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void StyledEditField::removeText(int from, int to)
{
    const int length = TextLength();
    QTextCursor cursor(document());
    cursor.setPosition(qBound(0, from, length));
    cursor.setPosition(qBound(0, to, length), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

QChar StyledEditField::CharAt(int offset) const
{
    return document()->characterAt(offset);
}

int StyledEditField::LineCount() const
{
    return document()->blockCount();
}

int StyledEditField::LineNumAtCharPos(int offset) const
{
    return document()->findBlock(qBound(0, offset, TextLength())).blockNumber();
}

int StyledEditField::CharPosAtLineNum(int line) const
{
    const QTextBlock block = document()->findBlockByNumber(line);
    return block.isValid() ? block.position() : -1;
}

QString StyledEditField::LineText(int line) const
{
    return document()->findBlockByNumber(line).text();
}

int StyledEditField::CharPosAfter(int position, CaretMove move) const
{
    QTextCursor cursor(document());
    cursor.setPosition(qBound(0, position, TextLength()));
    switch (move) {
    case CaretMove::NextCharacter: cursor.movePosition(QTextCursor::NextCharacter); break;
    case CaretMove::PreviousWord: cursor.movePosition(QTextCursor::PreviousWord); break;
    case CaretMove::NextWord: cursor.movePosition(QTextCursor::NextWord); break;
    case CaretMove::StartOfLine: cursor.movePosition(QTextCursor::StartOfBlock); break;
    case CaretMove::EndOfLine: cursor.movePosition(QTextCursor::EndOfBlock); break;
    }
    return cursor.position();
}

bool StyledEditField::AtLineEnd(int position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(qBound(0, position, TextLength()));
    return cursor.atBlockEnd();
}

int StyledEditField::CharPosAtXY(const QPoint& point) const
{
    return cursorForPosition(point).position();
}

QRect StyledEditField::CaretRect() const
{
    return cursorRect();
}

QRect StyledEditField::CaretRectAt(int offset) const
{
    QTextCursor cursor(document());
    cursor.setPosition(qBound(0, offset, TextLength()));
    return cursorRect(cursor);
}

void StyledEditField::ensureCaretVisible()
{
    ensureCursorVisible();
}

QString StyledEditField::PreeditText() const
{
    const QTextLayout* layout = textCursor().block().layout();
    return layout ? layout->preeditAreaText() : QString();
}

int StyledEditField::Revision() const
{
    return document()->revision();
}

int StyledEditField::SelStart() const
{
    return textCursor().selectionStart();
}

void StyledEditField::setSelStart(int position)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(qBound(0, position, TextLength()));
    setTextCursor(cursor);
}

int StyledEditField::SelLength() const
{
    const QTextCursor cursor = textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

void StyledEditField::setSelLength(int length)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    cursor.setPosition(start);
    cursor.setPosition(qBound(start, start + qMax(0, length), TextLength()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString StyledEditField::SelText() const
{
    return withNewlines(textCursor().selectedText());
}

void StyledEditField::setSelText(const QString& text)
{
    wrapAnywhereFor(text);
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
}

QString StyledEditField::rangeText(int from, int to) const
{
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return withNewlines(cursor.selectedText());
}

void StyledEditField::setStyled(bool styled)
{
    if (m_styled == styled)
        return;
    m_styled = styled;
    if (!styled) {
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        cursor.setCharFormat(QTextCharFormat());
        QTextCursor typing = textCursor();
        typing.setCharFormat(QTextCharFormat());
        setTextCursor(typing);
    }
}

// --- default and selection styles ---

bool StyledEditField::Bold() const { return document()->defaultFont().bold(); }
bool StyledEditField::Italic() const { return document()->defaultFont().italic(); }
bool StyledEditField::Underline() const { return document()->defaultFont().underline(); }
QString StyledEditField::TextFont() const { return document()->defaultFont().family(); }
double StyledEditField::TextSize() const { return document()->defaultFont().pointSizeF(); }
QColor StyledEditField::TextColor() const { return palette().color(QPalette::Text); }

StyleRun StyledEditField::styleOf(const QTextCharFormat& format) const
{
    const QFont base = document()->defaultFont();
    StyleRun run;
    run.Bold = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() > QFont::Medium
                                                          : base.bold();
    run.Italic = format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : base.italic();
    run.Underline = format.hasProperty(QTextFormat::TextUnderlineStyle)
            || format.hasProperty(QTextFormat::FontUnderline)
        ? format.fontUnderline()
        : base.underline();
    run.Font = format.hasProperty(QTextFormat::FontFamilies)
        ? format.fontFamilies().toStringList().value(0)
        : base.family();
    run.Size = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                              : base.pointSizeF();
    run.TextColor = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                                     : TextColor();
    return run;
}

QTextCharFormat StyledEditField::formatOf(const StyleRun& run)
{
    QTextCharFormat format;
    format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.Italic);
    format.setFontUnderline(run.Underline);
    format.setFontFamilies(QStringList{run.Font});
    if (run.Size > 0) // no size of its own: the field's size shows
        format.setFontPointSize(run.Size);
    format.setForeground(QBrush(run.TextColor));
    return format;
}

QTextCharFormat StyledEditField::selectionFormat() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return cursor.charFormat();
    // A cursor reports the format of the character before it: stand after the first one.
    QTextCursor first(document());
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

void StyledEditField::mergeSelectionFormat(const QTextCharFormat& modifier)
{
    if (m_styled)
        mergeCurrentCharFormat(modifier);
}

bool StyledEditField::SelBold() const { return styleOf(selectionFormat()).Bold; }
bool StyledEditField::SelItalic() const { return styleOf(selectionFormat()).Italic; }
bool StyledEditField::SelUnderline() const { return styleOf(selectionFormat()).Underline; }
QColor StyledEditField::SelTextColor() const { return styleOf(selectionFormat()).TextColor; }
QString StyledEditField::SelTextFont() const { return styleOf(selectionFormat()).Font; }
double StyledEditField::SelTextSize() const { return styleOf(selectionFormat()).Size; }

void StyledEditField::setSelBold(bool bold)
{
    QTextCharFormat modifier;
    modifier.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    mergeSelectionFormat(modifier);
}

void StyledEditField::setSelItalic(bool italic)
{
    QTextCharFormat modifier;
    modifier.setFontItalic(italic);
    mergeSelectionFormat(modifier);
}

void StyledEditField::setSelUnderline(bool underline)
{
    QTextCharFormat modifier;
    modifier.setFontUnderline(underline);
    mergeSelectionFormat(modifier);
}

void StyledEditField::setSelTextColor(const QColor& colour)
{
    QTextCharFormat modifier;
    modifier.setForeground(QBrush(colour));
    mergeSelectionFormat(modifier);
}

void StyledEditField::setSelTextFont(const QString& font)
{
    QTextCharFormat modifier;
    modifier.setFontFamilies(QStringList{font});
    mergeSelectionFormat(modifier);
}

void StyledEditField::setSelTextSize(double size)
{
    if (size <= 0) // Qt cannot lay out such a size
        return;
    QTextCharFormat modifier;
    modifier.setFontPointSize(size);
    mergeSelectionFormat(modifier);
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
    qsizetype longRun = 0;
    for (int i = 0; i < styled->StyleRunCount(); ++i)
        if (hasLongRun(styled->StyleRun(i).Text, longRun))
            wrapAnywhere();
    QTextCursor cursor = textCursor();
    for (int i = 0; i < styled->StyleRunCount(); ++i) {
        const StyleRun run = styled->StyleRun(i);
        cursor.insertText(run.Text);
        if (m_styled) {
            // Select what was just inserted and give it the run's attributes.
            const int end = cursor.position();
            cursor.setPosition(end - int(run.Text.size()));
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(formatOf(run));
        }
        cursor.setPosition(cursor.selectionEnd());
    }
    setTextCursor(cursor);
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
    // Walks only the blocks the range touches: findBlock on its start, then the
    // fragments up to its end. The line break after a block carries the format of
    // the next block's leading separator, which QTextBlock::charFormat() reports.
    // Neighbouring pieces with the same attributes form one run, so a range gives
    // the same runs as the whole text cut at the range's ends.
    ::StyledText result;
    const QTextDocument* doc = document();
    const qint64 textLength = doc->characterCount() - 1;
    from = qBound<qint64>(0, from, textLength);
    to = qBound<qint64>(from, to, textLength);
    if (from >= to)
        return result;

    StyleRun pending;
    bool havePending = false;
    auto add = [&](const QTextCharFormat& format, const QString& piece) {
        const StyleRun style = styleOf(format);
        if (havePending && pending.sameStyle(style)) {
            pending.Text += piece;
            return;
        }
        if (havePending)
            result.AppendStyleRun(pending);
        pending = style;
        pending.Text = piece;
        havePending = true;
    };

    for (QTextBlock block = doc->findBlock(int(from)); block.isValid() && block.position() < to;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qint64 fs = fragment.position();
            const qint64 fe = fs + fragment.length();
            if (fe <= from)
                continue;
            if (fs >= to)
                break;
            const qint64 a = qMax(fs, from);
            const qint64 b = qMin(fe, to);
            add(fragment.charFormat(), fragment.text().mid(a - fs, b - a));
        }
        const qint64 separator = block.position() + block.length() - 1;
        if (separator >= from && separator < to)
            add(block.next().charFormat(), QStringLiteral("\n"));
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
    wrapAnywhereFor(text);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    if (styled && m_styled) {
        for (int i = 0; i < styled->StyleRunCount(); ++i) {
            const StyleRun run = styled->StyleRun(i);
            cursor.insertText(run.Text, formatOf(run));
        }
    } else {
        cursor.insertText(text, QTextCharFormat());
    }
    cursor.endEditBlock();
    cursor.setPosition(0);
    setTextCursor(cursor);
}
