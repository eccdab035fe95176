// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

class QLabel;
class QPushButton;

// The About window: the product line and "Close". Open until closed, then gone.
class aboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit aboutWindow(QWidget* parent = nullptr);

    // Controls, by name.
    QPushButton* PushButton1() const { return m_PushButton1; } // "Close"
    QLabel* Label1() const { return m_Label1; }

private:
    QPushButton* m_PushButton1 = nullptr;
    QLabel* m_Label1 = nullptr;
};
