// mainwin: text tools (date, time, case) and the tool windows it opens.
//
// The text tools work on this window's text area; the tool windows work on the
// main window the person worked in last (lastActive), which a command from this
// window makes this one. Every change goes through the area's unrecorded-change
// path, which keeps the history truthful.
#include "editor/mainwin.h"

#include "app/ImplicitInstance.h"
#include "styled/StyledEditField.h"
#include "tools/Window1.h"
#include "tools/aboutWindow.h"
#include "tools/findwindow.h"
#include "tools/replaceWindow.h"
#include "tools/statswindow.h"

#include <QDate>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTime>

namespace {

void appendCodePoint(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

// Title case: the first letter of each word in title case, its other letters in
// lower case. A word is a run of letters, digits and combining marks; an
// apostrophe between two letters belongs to the word ("don't" is one word).
QString capitalized(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    bool inWord = false;
    qsizetype i = 0;
    auto codePointAt = [&](qsizetype at, qsizetype* length) -> char32_t {
        const QChar c = text[at];
        if (c.isHighSurrogate() && at + 1 < size && text[at + 1].isLowSurrogate()) {
            *length = 2;
            return QChar::surrogateToUcs4(c, text[at + 1]);
        }
        *length = 1;
        return c.unicode();
    };
    while (i < size) {
        qsizetype length = 1;
        char32_t c = codePointAt(i, &length);
        if (QChar::isLetter(c)) {
            c = inWord ? QChar::toLower(c) : QChar::toTitleCase(c);
            inWord = true;
        } else if (QChar::isNumber(c)) {
            inWord = true;
        } else if (QChar::isMark(c)) {
            // a combining mark stays with its letter
        } else if (isApostrophe(c) && inWord && i + length < size) {
            qsizetype nextLength = 1;
            inWord = QChar::isLetter(codePointAt(i + length, &nextLength));
        } else {
            inWord = false;
        }
        appendCodePoint(out, c);
        i += length;
    }
    return out;
}

// Replaces the selection of area by convert(selection) and leaves the converted
// text selected, the caret at the same end as before. Nothing selected, or nothing
// to change: the text stays as it is and no change is announced.
void convertSelection(StyledEditField* area, QString (*convert)(const QString&))
{
    if (area->SelLength() == 0)
        return;
    const QString selected = area->SelText();
    const QString converted = convert(selected);
    if (converted == selected)
        return;
    const int start = area->SelStart();
    const bool caretAtStart = area->CaretPos() < area->AnchorPos();
    area->replaceSelectionUnrecorded(converted);

    const int end = start + int(converted.size());
    area->setSelection(caretAtStart ? end : start, caretAtStart ? start : end);
}

QString lowercased(const QString& text)
{
    return text.toLower();
}

QString uppercased(const QString& text)
{
    return text.toUpper();
}

} // namespace

bool mainwin::_EditFindReplace_Action(int)
{
    becomeToolTarget();
    ImplicitInstance<replaceWindow>::showInstance();
    return true;
}

bool mainwin::_EditFind_Action(int)
{
    becomeToolTarget();
    ImplicitInstance<findwindow>::showInstance();
    return true;
}

void mainwin::bindFindNextKey()
{
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(next, &QShortcut::activated, this, [] {
        if (findwindow* find = ImplicitInstance<findwindow>::existing())
            find->PushButton2()->click();
    });
}

bool mainwin::_EditGotoLine_Action(int)
{
    becomeToolTarget();
    ImplicitInstance<Window1>::showInstance();
    return true;
}

bool mainwin::_shortdate_Action()
{
    editarea()->replaceSelectionUnrecorded(
        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    return true;
}

bool mainwin::_longdate_Action()
{
    editarea()->replaceSelectionUnrecorded(
        QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat));
    return true;
}

bool mainwin::_inserttime_Action()
{
    editarea()->replaceSelectionUnrecorded(
        QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
    return true;
}

bool mainwin::_toolslowercase_Action()
{
    convertSelection(editarea(), lowercased);
    return true;
}

bool mainwin::_toolsuppercae_Action()
{
    convertSelection(editarea(), uppercased);
    return true;
}

bool mainwin::_toolscapitalize_Action()
{
    convertSelection(editarea(), capitalized);
    return true;
}

bool mainwin::_statmenu_Action()
{
    becomeToolTarget();
    // Open, it keeps its counts; but counts of another window's text would answer
    // a question nobody asked here.
    statswindow* open = ImplicitInstance<statswindow>::existing();
    if (open && open->counted() != this)
        open->countAgain();
    ImplicitInstance<statswindow>::showInstance();
    return true;
}

bool mainwin::_AboutAbout_Action()
{
    ImplicitInstance<aboutWindow>::showInstance();
    return true;
}
