// SPDX-License-Identifier: GPL-3.0-or-later
// mainwin: text tools (date, time, case) and the tool windows it opens.
//
// The text tools work on this window's text area; the tool windows work on the
// main window the person worked in last (lastActive), which a command from this
// window makes this one. Case conversion is a step of the history ("Case"); dates
// go through the area's unrecorded-change path, which keeps the history truthful.
#include "editor/mainwin.h"

#include "base/ImplicitInstance.h"
#include "styled/StyledEditField.h"
#include "text/CaseConversion.h"
#include "tools/ToolWindow.h"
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
    if (!area->replaceSelectionAsStep(converted, QStringLiteral("Case")))
        return;   // too long to save: refused, and the person told

    const int end = start + int(converted.size());
    area->setSelection(caretAtStart ? end : start, caretAtStart ? start : end);
}

} // namespace

bool mainwin::_EditFindReplace_Action(int)
{
    becomeToolTarget();
    ToolWindow::open<replaceWindow>();
    return true;
}

bool mainwin::_EditFind_Action(int)
{
    becomeToolTarget();
    ToolWindow::open<findwindow>();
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
    ToolWindow::open<Window1>();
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
    convertSelection(editarea(), CaseConversion::lowercased);
    return true;
}

bool mainwin::_toolsuppercae_Action()
{
    convertSelection(editarea(), CaseConversion::uppercased);
    return true;
}

bool mainwin::_toolscapitalize_Action()
{
    convertSelection(editarea(), CaseConversion::capitalized);
    return true;
}

bool mainwin::_statmenu_Action()
{
    becomeToolTarget();
    // Open, it keeps its counts; but counts of another window's text would answer
    // a question nobody asked here.
    statswindow* open = ImplicitInstance<statswindow>::existing();
    if (open && open->counted() != m_editarea)
        open->countAgain();
    ToolWindow::open<statswindow>();
    return true;
}

bool mainwin::_AboutAbout_Action()
{
    ToolWindow::open<aboutWindow>();
    return true;
}
