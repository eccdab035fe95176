// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "undo/UndoProvider.h"

#include <QRadioButton>
#include <memory>

// A radio button whose selections by the person can be undone. It records
// nothing itself: each selection is reported, as an UndoableAction with the
// button as sender and the words "Selection", to the provider it belongs to,
// found one level up: the container holding it when that is a provider (an
// UndoableGroupBox), or the window when the button stands directly on it (on a
// QMainWindow: directly on its central widget). A button with no provider
// complains with a beep and a message on opening and on each selection.
//
// States: its selection (Value) only; the provider is looked up anew each time.
//
// Events: Open (first shown), Action (the person selected it) and Modified
// (FireModifiedEvent) are signals, raised last.
class UndoableRadioButton : public QRadioButton, public UndoProvider {
    Q_OBJECT
public:
    explicit UndoableRadioButton(QWidget* parent = nullptr);
    explicit UndoableRadioButton(const QString& text, QWidget* parent = nullptr);
    ~UndoableRadioButton() override;

    // The selection. Setting it never reports; false deselects even the only
    // selected button of an exclusive set.
    bool Value() const { return isChecked(); }
    void setValue(bool value);

    // The provider this button reports to, or nullptr.
    UndoProvider* provider() const;

    // UndoProvider: Undo of a ChangeAction flips the selection.
    void Undo(std::shared_ptr<UndoableAction> action) override;
    void FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                           const QString& menuText) override;
    void EndCurrentAction() override;
    QString ClassName() const override;

signals:
    void Open();
    void Action();
    void Modified(std::shared_ptr<UndoableAction> action);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void handleOpen();
    void handleAction();

    bool m_opened = false;
};
