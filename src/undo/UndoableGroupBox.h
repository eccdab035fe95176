// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "undo/RadioSelectionHistory.h"
#include "undo/UndoProvider.h"

#include <QGroupBox>
#include <memory>

// A group box that undoable radio buttons inside it report to: it turns each
// new selection into a ChangeAction of its own (remembering the button selected
// before) raised through Modified, and undoes such a change by selecting that
// button again, exactly as the undo-aware window does for buttons placed on it.
// The window records it by connecting the box's Modified to its stack:
//     connect(box, &UndoableGroupBox::Modified, this,
//             [this](std::shared_ptr<UndoableAction> a) { uMgr->Record(a, QString()); });
//
// States: the button last recorded as selected (oldButton, nil at first).
class UndoableGroupBox : public QGroupBox, public UndoProvider {
    Q_OBJECT
public:
    explicit UndoableGroupBox(QWidget* parent = nullptr);
    explicit UndoableGroupBox(const QString& title, QWidget* parent = nullptr);
    ~UndoableGroupBox() override;

    QString ClassName() const override;
    void FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                           const QString& menuText) override;
    void Undo(std::shared_ptr<UndoableAction> action) override;
    void EndCurrentAction() override;

    UndoableRadioButton* oldButton() const;

signals:
    void Modified(std::shared_ptr<UndoableAction> action);

private:
    RadioSelectionHistory m_selection;
};
