#pragma once
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

class QWidget;

// Paints a window at most once a frame.
//
// Qt repaints every changed widget of a window each time the event loop comes
// round. A burst of changes with the loop run between them (a history undone
// step by step, a key held down) would repaint the window, its text, scroll bar
// and status line, after every one. The pacer holds back the window's posted
// update request until a frame has passed since the last paint and then lets one
// through, which paints everything changed meanwhile: the last state is always
// painted. A synchronous repaint() is never held back.
class FramePacer : public QObject {
public:
    // The shortest time between two paints of the window, in milliseconds.
    static constexpr int FrameMs = 16;

    explicit FramePacer(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QWidget* m_window;
    QElapsedTimer m_sincePaint;
    QBasicTimer m_held;   // runs while an update request waits for the frame
};
