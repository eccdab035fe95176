#include "engine/view/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

namespace {
// Whether event is a local of a caller: repaint() sends its update request from
// the stack and expects the paint done on return; Qt posts the requests that may
// wait from the heap. (QEvent keeps its own "posted" flag private.) The stack
// grows down, and the caller's frame lies a few kilobytes above this one. A wrong
// guess costs little: a repaint() taken for a posted request is painted a frame
// later, a posted request taken for a repaint() is painted at once.
bool onCallersStack(const QEvent* event)
{
    const char here = 0;
    const auto distance = reinterpret_cast<quintptr>(event) - reinterpret_cast<quintptr>(&here);
    return distance < quintptr(256 * 1024);
}
} // namespace

FramePacer::FramePacer(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

FramePacer::FramePacer(QObject* owner, std::function<void()> flush) : QObject(owner), m_flush(std::move(flush)) {}

int FramePacer::frameLeft() const
{
    if (!m_sincePaint.isValid())
        return 0;
    const qint64 since = m_sincePaint.elapsed();
    return since >= FrameMs ? 0 : int(FrameMs - since);
}

void FramePacer::request()
{
    if (m_held.isActive())
        return;
    const int left = frameLeft();
    if (left == 0)
        m_flush();
    else
        m_held.start(left, this);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const int left = frameLeft();
    if (!onCallersStack(event) && left > 0) {
        if (!m_held.isActive())
            m_held.start(left, Qt::PreciseTimer, this);
        return true;   // Qt asks again only after a paint: the held request stands for it
    }
    m_held.stop();
    m_sincePaint.restart();
    return false;
}

void FramePacer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_held.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_held.stop();
    if (m_window)
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    else
        m_flush();
}
