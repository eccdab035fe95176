// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

// Counts the paint events a widget receives while it is watched, so the bench can
// tell that a measured keystroke really ended on the screen. Watching stops when
// the counter is destroyed or the widget goes away.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget);
    ~PaintCounter() override;

    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    int m_paints = 0;
};
