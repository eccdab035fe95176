// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/statswindow.h"

#include "base/BusyCursor.h"
#include "base/Controls.h"
#include "styled/StyledEditField.h"
#include "text/TextCount.h"
#include "tools/ToolTarget.h"
#include "tools/ToolWindow.h"

#include <QLabel>
#include <QPushButton>


using Controls::makeButton;
using Controls::makeLabel;

statswindow::statswindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    ToolWindow::setUp(this, "statswindow", "Statistics", ToolWindow::Sizing::Resizable, 288, 170);

    m_statchars = makeLabel(this, "statchars", "Untitled", QRect(122, 84, 100, 20));
    m_statwords = makeLabel(this, "statwords", "Untitled", QRect(122, 20, 100, 20));
    m_statlines = makeLabel(this, "statlines", "Untitled", QRect(122, 52, 100, 20));
    m_Label2 = makeLabel(this, "Label2", "Words: ", QRect(20, 20, 100, 20));
    m_linecount = makeLabel(this, "linecount", "Lines: ", QRect(20, 52, 100, 20));
    m_Label4 = makeLabel(this, "Label4", "Characters: ", QRect(20, 84, 100, 20));
    m_Label4->setWordWrap(true);
    labelNumbers();

    m_PushButton1 = makeButton(this, "PushButton1", "Close", QRect(188, 116, 80, 34));
    m_PushButton1->setFocus();
    ToolWindow::onClick(this, m_PushButton1, [this] { PushButton1_Action(); });
    ToolWindow::placeBesideTarget(this);
    Open();
}

void statswindow::Open()
{
    m_counted = ToolTarget::field();
    const StyledEditField* field = m_counted;
    const BusyCursor busy(field->TextLength());
    TextCount::Counter counter;
    field->forEachStoredChunk(0, field->TextLength(), [&counter](const StyledEditField::StoredPiece& piece) {
        if (piece.isLatin1)
            counter.add(piece.latin1);
        else
            counter.add(piece.units);
        return true;
    });
    const TextCount::Counts counts = counter.finish();
    m_statlines->setText(QString::number(counts.lines));
    m_statwords->setText(QString::number(counts.words));
    m_statchars->setText(QString::number(counts.characters));
}


void statswindow::labelNumbers()
{
    // Each caption labels its number (a screen reader gives the two together) and
    // comes just before it among the window's children, so it is read first.
    const std::pair<QLabel*, QLabel*> pairs[] = {
        {m_Label2, m_statwords}, {m_linecount, m_statlines}, {m_Label4, m_statchars}};
    for (const auto& [caption, number] : pairs) {
        caption->setBuddy(number);
        caption->raise();
        number->raise();
    }
}

void statswindow::PushButton1_Action()
{
    close();
}
