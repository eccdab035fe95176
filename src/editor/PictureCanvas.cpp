// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/PictureCanvas.h"

#include "base/ExceptionBoundary.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A canvas as a screen reader sees it: a button (outside the Tab order, as on
// screen) whose press action runs the canvas's press.
class PictureCanvasAccessible : public QAccessibleWidget {
public:
    explicit PictureCanvasAccessible(PictureCanvas* canvas)
        : QAccessibleWidget(canvas, QAccessible::Button)
    {
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            static_cast<PictureCanvas*>(widget())->press();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* canvasFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("PictureCanvas") && object && object->isWidgetType())
        return new PictureCanvasAccessible(static_cast<PictureCanvas*>(object));
    return nullptr;
}

} // namespace

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(canvasFactory);
        return true;
    }();
    Q_UNUSED(accessible);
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

bool PictureCanvas::pressAt(const QPoint& at)
{
    bool handled = false;
    ExceptionBoundary::guard([&] { handled = MouseDown && MouseDown(at.x(), at.y()); });
    return handled;
}

bool PictureCanvas::press()
{
    return pressAt(rect().center());
}

void PictureCanvas::mousePressEvent(QMouseEvent* event)
{
    // The command runs on the press, as a toolbar button of this editor always has.
    if (pressAt(event->position().toPoint()))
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
