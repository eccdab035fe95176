#include "tools/aboutWindow.h"

#include "app/App.h"
#include "app/Controls.h"
#include "app/WindowAccessible.h"

#include <QLabel>
#include <QPushButton>

aboutWindow::aboutWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("aboutWindow"));
    WindowAccessible::markAsWindow(this);
    setWindowTitle(QStringLiteral("Untitled"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint);
    resize(300, 142);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_PushButton1 = Controls::makeButton(this, "PushButton1", "Close", QRect(110, 70, 80, 34));
    m_PushButton1->setFocus();
    connect(m_PushButton1, &QPushButton::clicked, this, &QWidget::close);

    Controls::closeOnEscape(this);
    m_Label1 = new QLabel(QString::fromLatin1(App::ProductLine), this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setGeometry(81, 38, 138, 20);
    m_Label1->setAlignment(Qt::AlignCenter);
}
