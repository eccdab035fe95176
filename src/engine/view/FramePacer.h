// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QWidget;

// Paints at most once a frame: the one pacer of the program.
//
// Qt repaints every changed widget of a window each time the event loop comes
// round. A burst of changes with the loop run between them (a history undone
// step by step, a key held down) would repaint after every one. A pacer lets a
// paint through only when a frame has passed since the last one, and holds what
// comes sooner until then: the last state is always painted.
//
// It paces in one of two ways. Over a window, it holds back the window's posted
// update request and then lets one through, which paints everything changed
// meanwhile; a synchronous repaint() is never held back. Over a flush (a view
// that gathers what it must repaint), request() runs the flush at once or when
// the frame is up, and painted() says when the view was painted.
class FramePacer : public QObject {
public:
    // The shortest time between two paints, in milliseconds.
    static constexpr int FrameMs = 16;

    // Paces the update requests of window, which owns the pacer.
    explicit FramePacer(QWidget* window);
    // Paces flush, which asks for the paint; owner owns the pacer.
    FramePacer(QObject* owner, std::function<void()> flush);
    ~FramePacer() override;

    // Over a flush: runs it now if a frame has passed since the last paint, else
    // when one has (once, however often asked meanwhile).
    void request();
    // Over a flush: the paced thing was painted now.
    void painted();
    // Over a flush: what waited for the frame is done; nothing runs when it is up.
    void cancel() { m_held.stop(); }
    bool isWaiting() const { return m_held.isActive(); }

    // Input came: the next paint asked for goes at once. Called for every key,
    // click, wheel step and input method event the application receives.
    static void inputArrived();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // What is left of the frame since the last paint, in milliseconds; 0 when up.
    int frameLeft() const;
    // Input came: a window's held request goes now, with the paint the input asks for.
    void releaseForInput();

    QWidget* m_window = nullptr;
    std::function<void()> m_flush;
    QElapsedTimer m_sincePaint;
    QBasicTimer m_held;   // runs while a paint waits for the frame
    quint64 m_inputServed = 0;   // the count of inputs at the last paint
};
