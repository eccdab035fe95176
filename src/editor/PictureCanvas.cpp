#include "editor/PictureCanvas.h"

#include "app/ExceptionBoundary.h"

#include <QMouseEvent>
#include <QPainter>

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PictureCanvas::setBackdrop(const QPixmap& picture)
{
    m_backdrop = picture;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent*)
{
    if (m_backdrop.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_backdrop);
}

void PictureCanvas::mousePressEvent(QMouseEvent* event)
{
    // The command runs on the press, as a toolbar button of this editor always has.
    const QPoint at = event->position().toPoint();
    bool handled = false;
    ExceptionBoundary::guard([&] { handled = MouseDown && MouseDown(at.x(), at.y()); });
    if (handled)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void PictureCanvas::enterEvent(QEnterEvent* event)
{
    ExceptionBoundary::guard([&] {
        if (MouseEnter)
            MouseEnter();
    });
    QWidget::enterEvent(event);
}
