// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScrollBarDrag.h"

#include "BenchMeasure.h"
#include "PaintCounter.h"
#include "styled/StyledEditField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>
#include <ctime>

namespace {

double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// What QScrollBar gives its style to place the slider (its own is protected).
QRect subControl(const QScrollBar* bar, QStyle::SubControl control)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
}

void mouse(QScrollBar* bar, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(bar->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
}


} // namespace

namespace ScrollBarDrag {

Result drag(StyledEditField* area, int positions, const std::function<void()>& settle)
{
    Result result;
    QScrollBar* bar = area->verticalScrollBar();
    if (!bar->isVisible() || bar->maximum() <= 0 || positions < 1) {
        result.problem = QStringLiteral("the text area shows no scroll bar to drag");
        return result;
    }
    bar->setValue(0);
    settle();
    result.rowsShown = bar->pageStep();
    const QRect slider = subControl(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = subControl(bar, QStyle::SC_ScrollBarGroove);
    // The pointer keeps its place on the slider, so the slider's top goes from the
    // groove's top to where its bottom meets the groove's bottom.
    const QPoint grip = slider.center();
    const int span = groove.bottom() - slider.height() + 1 - slider.top();
    if (span <= 0) {
        result.problem = QStringLiteral("the slider fills its groove");
        return result;
    }

    mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    settle();
    // The pressed slider's paint may wait for its frame: the first move comes a
    // frame after that paint, as every later one does.
    BenchMeasure::runFor(BenchMeasure::FrameMs);
    PaintCounter paints(area->viewport());
    for (int i = 1; i <= positions; ++i) {
        BenchMeasure::runFor(BenchMeasure::FrameMs);
        const QPoint at(grip.x(), grip.y() + int(std::lround(double(span) * i / positions)));
        const int paintsBefore = paints.paints();
        const qint64 layouts = area->layoutsBuilt();
        const qint64 units = area->unitsLaidOut();
        const qint64 top = area->topLine();
        const double cpu = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        mouse(bar, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        // A paint held for its frame is part of the frame.
        BenchMeasure::waitForPaint([&] { return paints.paints(); }, paintsBefore, 250, settle);
        Frame frame;
        frame.ms = BenchMeasure::msSince(timer);
        frame.cpuMs = processCpuMs() - cpu;
        frame.paints = paints.paints() - paintsBefore;
        frame.layouts = area->layoutsBuilt() - layouts;
        frame.units = area->unitsLaidOut() - units;
        frame.linesMoved = area->topLine() - top;
        result.frames << frame;
    }
    mouse(bar, QEvent::MouseButtonRelease, grip + QPoint(0, span), Qt::LeftButton, Qt::NoButton);
    settle();

    result.finalValue = bar->value();
    result.maximum = bar->maximum();
    result.finalTopLine = area->topLine();
    if (result.finalValue != result.maximum)
        result.problem = QStringLiteral("the drag ended at %1 of %2 on the scroll bar")
                             .arg(result.finalValue)
                             .arg(result.maximum);
    return result;
}

} // namespace ScrollBarDrag
