// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/view/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {
// Inputs the application received so far, and the pacers that serve them.
quint64 inputs = 1;
std::vector<FramePacer*>& pacers()
{
    static std::vector<FramePacer*> all;
    return all;
}

// Counts the input the application receives, before any widget handles it.
class InputWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            FramePacer::inputArrived();
            break;
        case QEvent::MouseMove:
            // A drag (selecting, a scroll bar's handle), not the pointer passing by.
            if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
                FramePacer::inputArrived();
            break;
        default:
            break;
        }
        return false;
    }
};

void watchInput()
{
    static QPointer<InputWatch> watch;
    if (watch || !QCoreApplication::instance())
        return;
    watch = new InputWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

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

FramePacer::FramePacer(QWidget* window) : QObject(window), m_window(window), m_inputServed(inputs)
{
    window->installEventFilter(this);
    watchInput();
    pacers().push_back(this);
}

FramePacer::FramePacer(QObject* owner, std::function<void()> flush)
    : QObject(owner), m_flush(std::move(flush)), m_inputServed(inputs)
{
    watchInput();
    pacers().push_back(this);
}

FramePacer::~FramePacer()
{
    auto& all = pacers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void FramePacer::inputArrived()
{
    ++inputs;
    for (FramePacer* pacer : pacers())
        pacer->releaseForInput();
}

void FramePacer::releaseForInput()
{
    // A window's held request keeps Qt from asking again: it goes now, and the
    // paint the input asks for goes with it. A flush waits for the input's own request.
    if (m_window && m_held.isActive()) {
        m_held.stop();
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
}

void FramePacer::painted()
{
    m_sincePaint.restart();
    m_inputServed = inputs;
}

int FramePacer::frameLeft() const
{
    if (!m_sincePaint.isValid())
        return 0;
    const qint64 since = m_sincePaint.elapsed();
    return since >= FrameMs ? 0 : int(FrameMs - since);
}

void FramePacer::request()
{
    // Everything asked for between an input and the paint after it goes at once.
    if (m_inputServed != inputs) {
        m_held.stop();
        m_flush();
        return;
    }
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
    if (!onCallersStack(event) && left > 0 && m_inputServed == inputs) {
        if (!m_held.isActive())
            m_held.start(left, Qt::PreciseTimer, this);
        return true;   // Qt asks again only after a paint: the held request stands for it
    }
    m_held.stop();
    painted();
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
