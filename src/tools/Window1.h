// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The Go-to-line window: "Go" puts the caret of the text of the main window
// the person worked in last (ToolTarget::field) at the start of the line numbered in gotolinenumber (counting from 1) and
// closes; "Close" closes. Open until closed, then gone.
class Window1 : public QWidget {
    Q_OBJECT
public:
    explicit Window1(QWidget* parent = nullptr);

    // Controls, by name.
    QPushButton* PushButton1() const { return m_PushButton1; } // "Go"
    QLineEdit* gotolinenumber() const { return m_gotolinenumber; }
    QPushButton* PushButton2() const { return m_PushButton2; } // "Close"
    QLabel* Label1() const { return m_Label1; }

    // The number at the start of text, read as a decimal number the way C's strtod
    // reads one (leading blanks, a sign, digits, a point, an exponent), but always
    // with "." as the decimal point; 0 when the text does not start with a number.
    static double Val(const QString& text);

private:
    void PushButton1_Action();
    void PushButton2_Action();

    QPushButton* m_PushButton1 = nullptr;
    QLineEdit* m_gotolinenumber = nullptr;
    QPushButton* m_PushButton2 = nullptr;
    QLabel* m_Label1 = nullptr;
};
