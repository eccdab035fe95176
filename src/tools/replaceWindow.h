// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "text/RegexReplace.h"

class PieceTree;

#include <QWidget>

class QLabel;
class StyledEditField;
class QLineEdit;
class QPushButton;

// The Replace window: replaces every match of the regular expression in
// findField (letter case ignored) with replaceField, group references \1 to \99
// expanded, in the whole text of the main window the person worked in last
// (ToolTarget::field). "OK" (the default
// button, also the Return key) closes. It keeps nothing between clicks: open
// until closed, then gone.
class replaceWindow : public QWidget {
    Q_OBJECT
public:
    explicit replaceWindow(QWidget* parent = nullptr);

    // Controls, by name.
    QLabel* Label1() const { return m_Label1; }
    QLabel* Label2() const { return m_Label2; }
    QLineEdit* findField() const { return m_findField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    QPushButton* PushButton1() const { return m_PushButton1; } // "Replace"
    QPushButton* PushButton3() const { return m_PushButton3; } // "OK"

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PushButton1_Action();
    // replaceAll over area's text on a worker thread, cancellable by the person;
    // the new text is built into built there, as it is made.
    RegexReplace::Outcome replaceAway(StyledEditField* area, const QString& pattern, const QString& replacement,
                                      PieceTree& built);
    void PushButton3_Action();

    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QPushButton* m_PushButton1 = nullptr;
    QPushButton* m_PushButton3 = nullptr;
};
