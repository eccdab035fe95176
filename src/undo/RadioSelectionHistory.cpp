// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/RadioSelectionHistory.h"

#include "base/RuntimeException.h"
#include "undo/ChangeAction.h"
#include "undo/UndoProvider.h"
#include "undo/UndoableRadioButton.h"

RadioSelectionHistory::RadioSelectionHistory(UndoProvider* owner) : m_owner(owner)
{
}

UndoableRadioButton* RadioSelectionHistory::oldButton() const
{
    return m_oldButton.data();
}

void RadioSelectionHistory::selectionReported(const std::shared_ptr<UndoableAction>& action,
                                              const QString& menuText,
                                              const RaiseModified& raiseModified)
{
    if (!action)
        throw NilObjectException(QStringLiteral("no action was reported"));
    auto change = std::make_shared<ChangeAction>(m_owner, Variant::fromObject(m_oldButton));
    UndoProvider* sender = action->sender;
    if (sender == static_cast<UndoProvider*>(m_oldButton.data()))
        return; // re-selecting the selected button records nothing

    change->menuText = menuText;
    raiseModified(change);
    if (!sender) {
        m_oldButton = nullptr;
        return;
    }
    auto* button = dynamic_cast<UndoableRadioButton*>(sender);
    if (!button)
        throw IllegalCastException(QStringLiteral("a %1 is not an UndoableRadioButton")
                                       .arg(sender->ClassName()));
    m_oldButton = button;
}

void RadioSelectionHistory::undo(const std::shared_ptr<UndoableAction>& action)
{
    if (!action)
        throw NilObjectException(QStringLiteral("no action to undo"));
    auto change = std::dynamic_pointer_cast<ChangeAction>(action);
    if (!change)
        throw IllegalCastException(
            QStringLiteral("a %1 is not a ChangeAction").arg(action->ClassName()));
    const Variant& before = change->oldContents;
    if (!before.isNil() && !before.isObject())
        throw IllegalCastException(QStringLiteral("the selection before is not an object"));
    QObject* object = before.toObject();
    auto* button = qobject_cast<UndoableRadioButton*>(object);
    if (object && !button)
        throw IllegalCastException(QStringLiteral("a %1 is not an UndoableRadioButton")
                                       .arg(QLatin1String(object->metaObject()->className())));

    if (button) {
        button->setValue(true);
    } else {
        if (!m_oldButton)
            throw NilObjectException(QStringLiteral("no radio button to deselect"));
        m_oldButton->setValue(false); // no button was selected before
    }

    auto reverse = std::make_shared<ChangeAction>(static_cast<UndoProvider*>(button));
    m_owner->FireModifiedEvent(reverse, QString());
}
