// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/aboutWindow.h"

#include "base/Controls.h"
#include "base/Version.h"
#include "tools/ToolWindow.h"

#include <QLabel>
#include <QPushButton>

aboutWindow::aboutWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    ToolWindow::setUp(this, "aboutWindow", "Untitled", ToolWindow::Sizing::Resizable, 300, 142);

    m_PushButton1 = Controls::makeButton(this, "PushButton1", "Close", QRect(110, 70, 80, 34));
    m_PushButton1->setFocus();
    connect(m_PushButton1, &QPushButton::clicked, this, &QWidget::close);

    m_Label1 = new QLabel(QString::fromLatin1(Version::ProductLine), this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setGeometry(81, 38, 138, 20);
    m_Label1->setAlignment(Qt::AlignCenter);
    ToolWindow::placeBesideTarget(this);
}
