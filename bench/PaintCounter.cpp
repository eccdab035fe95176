// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaintCounter.h"

#include <QEvent>

PaintCounter::PaintCounter(QWidget* widget) : m_widget(widget)
{
    if (widget)
        widget->installEventFilter(this);
}

PaintCounter::~PaintCounter()
{
    if (m_widget)
        m_widget->removeEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++m_paints;
    return false;
}
