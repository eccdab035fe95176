// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "styled/StyledEditField.h"

#include <QPointer>
#include <QStringView>
#include <QWidget>

class QLabel;
class QPushButton;

// The Statistics window: the words, lines and characters of the text of the main
// window the person worked in last, counted once when the window opens and kept
// as they were until it closes (editing the text does not update them), unless
// Statistics is asked for from another main window. "Close" closes.
class statswindow : public QWidget {
    Q_OBJECT
public:
    explicit statswindow(QWidget* parent = nullptr);

    // Controls, by name.
    QLabel* statchars() const { return m_statchars; }
    QLabel* statwords() const { return m_statwords; }
    QLabel* statlines() const { return m_statlines; }
    QLabel* Label2() const { return m_Label2; }
    QLabel* linecount() const { return m_linecount; }
    QLabel* Label4() const { return m_Label4; }
    QPushButton* PushButton1() const { return m_PushButton1; } // "Close"

    // The field whose text the counts are of (null once its window has closed).
    StyledEditField* counted() const { return m_counted; }
    // Counts the text of the main window the person worked in last, afresh.
    void countAgain() { Open(); }

private:
    void Open();
    void PushButton1_Action();
    void labelNumbers();

    QLabel* m_statchars = nullptr;
    QLabel* m_statwords = nullptr;
    QLabel* m_statlines = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_linecount = nullptr;
    QLabel* m_Label4 = nullptr;
    QPushButton* m_PushButton1 = nullptr;
    QPointer<StyledEditField> m_counted;
};
