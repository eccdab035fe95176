// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoableGroupBox.h"

#include "base/RuntimeExceptionPlus.h"
#include "undo/UndoableAction.h"

using RuntimeExceptionPlus::guarded;

UndoableGroupBox::UndoableGroupBox(QWidget* parent) : UndoableGroupBox(QString(), parent)
{
}

UndoableGroupBox::UndoableGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), m_selection(this)
{
}

UndoableGroupBox::~UndoableGroupBox() = default;

QString UndoableGroupBox::ClassName() const
{
    return QStringLiteral("UndoableGroupBox");
}

void UndoableGroupBox::FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                                         const QString& menuText)
{
    guarded("UndoableGroupBox.FireModifiedEvent", [&] {
        m_selection.selectionReported(action, menuText,
                                      [this](std::shared_ptr<UndoableAction> change) {
                                          emit Modified(change);
                                      });
    });
}

void UndoableGroupBox::Undo(std::shared_ptr<UndoableAction> action)
{
    guarded("UndoableGroupBox.Undo", [&] { m_selection.undo(action); });
}

UndoableRadioButton* UndoableGroupBox::oldButton() const
{
    return m_selection.oldButton();
}

void UndoableGroupBox::EndCurrentAction()
{
}
