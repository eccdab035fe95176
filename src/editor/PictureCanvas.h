// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPixmap>
#include <QWidget>
#include <functional>

// A toolbar button: a 32 x 32 canvas showing a picture as its backdrop. It never
// takes the keyboard focus; the window decides what a press and an entry do.
// Screen readers see it as a button named by its accessible name, with a press
// action.
class PictureCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PictureCanvas(QWidget* parent = nullptr);

    void setBackdrop(const QPixmap& picture);
    const QPixmap& backdrop() const { return m_backdrop; }

    // MouseDown(x, y) -> handled; MouseEnter.
    std::function<bool(int x, int y)> MouseDown;
    // Presses the button as a click in its middle would (what a screen reader's
    // press action does); returns whether the press was handled.
    bool press();
    std::function<void()> MouseEnter;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    bool pressAt(const QPoint& at);

    QPixmap m_backdrop;
};
