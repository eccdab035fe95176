// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QPointer>
#include <QWidget>

class QLineEdit;
class StyledEditField;
class QPushButton;

// The Find window: finds the term typed in Search as a whole word in the text
// of the main window the person worked in last (ToolTarget::field) and
// selects it. "Find" searches from the top,
// "Next" from the end of the current selection, "OK" (the default button, also
// the Return key) closes. It keeps no search state: open until closed, then gone.
// While it is open, every whole-word occurrence of the term on screen in the text
// it acts on is marked.
class findwindow : public QWidget {
    Q_OBJECT
public:
    explicit findwindow(QWidget* parent = nullptr);
    ~findwindow() override;

    // Controls, by name.
    QPushButton* PushButton1() const { return m_PushButton1; } // "Find"
    QLineEdit* Search() const { return m_Search; }
    QPushButton* PushButton2() const { return m_PushButton2; } // "Next"
    QPushButton* PushButton4() const { return m_PushButton4; } // "OK"

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton4_Action();
    // Selects the first whole word at or after offset (0-based) of the main text,
    // or leaves the caret at offset when there is none.
    void findFrom(int offset);
    void showMatch(StyledEditField* area, int start, int end);
    void placeStaggered();
    // Marks the occurrences of the Search term on screen in the text acted on
    // now, and none in a text acted on before.
    void markMatches();

    QPushButton* m_PushButton1 = nullptr;
    QLineEdit* m_Search = nullptr;
    QPushButton* m_PushButton2 = nullptr;
    QPushButton* m_PushButton4 = nullptr;
    QPointer<StyledEditField> m_marked;   // the text whose occurrences are marked
};
