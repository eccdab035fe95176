// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/Window1.h"

#include "base/Controls.h"
#include "styled/StyledEditField.h"
#include "tools/ToolTarget.h"
#include "tools/ToolWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

using Controls::makeButton;
using Controls::makeField;
using Controls::makeLabel;

Window1::Window1(QWidget* parent) : QWidget(parent, Qt::Window)
{
    ToolWindow::setUp(this, "Window1", "Go to", ToolWindow::Sizing::Resizable, 400, 140);

    m_PushButton1 = makeButton(this, "PushButton1", "Go", QRect(300, 32, 80, 26));
    m_gotolinenumber = makeField(this, "gotolinenumber", QRect(195, 34, 93, 27));
    m_PushButton2 = makeButton(this, "PushButton2", "Close", QRect(300, 91, 80, 26));
    m_Label1 = makeLabel(this, "Label1", "Goto  line number", QRect(20, 38, 139, 20));
    m_Label1->setBuddy(m_gotolinenumber);

    setTabOrder(m_PushButton1, m_gotolinenumber);
    setTabOrder(m_gotolinenumber, m_PushButton2);
    // The person opens the window to type a number.
    m_gotolinenumber->setFocus();

    ToolWindow::onClick(this, m_PushButton1, [this] { PushButton1_Action(); });
    ToolWindow::onClick(this, m_PushButton2, [this] { PushButton2_Action(); });
    ToolWindow::placeBesideTarget(this);
}

double Window1::Val(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    qsizetype end = i;
    // An exponent counts only when digits follow it ("2e" reads as 2).
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (isDigit(j)) {
            while (isDigit(j))
                ++j;
            end = j;
        }
    }
    bool ok = false;
    const double value = QStringView(text).mid(start, end - start).toDouble(&ok);
    // Too big a number reads as an infinity, which still means "past the end".
    return ok || std::isinf(value) ? value : 0;
}

void Window1::PushButton1_Action()
{
    const double index = std::trunc(Val(m_gotolinenumber->text()) - 1);
    StyledEditField* area = ToolTarget::field();
    // Below the first line: the start of the text; past the last: the start of the last line.
    int position = 0;
    if (index >= area->LineCount())
        position = area->CharPosAtLineNum(area->LineCount() - 1);
    else if (index > 0)
        position = area->CharPosAtLineNum(int(index));
    area->setSelStart(position);
    close();
}

void Window1::PushButton2_Action()
{
    close();
}
