// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoableRadioButton.h"

#include "base/ExceptionBoundary.h"
#include "base/ModalSeam.h"
#include "base/RuntimeException.h"
#include "base/RuntimeExceptionPlus.h"
#include "undo/ChangeAction.h"

#include <QMainWindow>

using RuntimeExceptionPlus::guarded;

UndoableRadioButton::UndoableRadioButton(QWidget* parent) : UndoableRadioButton(QString(), parent)
{
}

UndoableRadioButton::UndoableRadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent)
{
    // Only the person's choice is an Action: clicks and arrow keys emit clicked,
    // setChecked does not.
    connect(this, &QAbstractButton::clicked, this, [this](bool checked) {
        if (checked)
            ExceptionBoundary::guard([this] { handleAction(); });
    });
}

UndoableRadioButton::~UndoableRadioButton() = default;

void UndoableRadioButton::setValue(bool value)
{
    if (value || !isChecked()) {
        setChecked(value);
        return;
    }
    // Qt keeps the checked button of an exclusive set checked; step out of
    // the set to clear it.
    const bool exclusive = autoExclusive();
    setAutoExclusive(false);
    setChecked(false);
    setAutoExclusive(exclusive);
}

UndoProvider* UndoableRadioButton::provider() const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    if (auto* container = dynamic_cast<UndoProvider*>(parent))
        return container;
    // Directly on the window: on it, or on the central widget of a main window.
    QWidget* window = this->window();
    auto* mainWindow = qobject_cast<QMainWindow*>(window);
    const bool onWindow = parent == window || (mainWindow && mainWindow->centralWidget() == parent);
    return onWindow ? dynamic_cast<UndoProvider*>(window) : nullptr;
}

void UndoableRadioButton::showEvent(QShowEvent* event)
{
    QRadioButton::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    ExceptionBoundary::guard([this] { handleOpen(); });
}

void UndoableRadioButton::handleOpen()
{
    guarded("UndoableRadioButton.Open", [&] {
        if (!provider()) {
            ModalSeam::current().beep();
            ModalSeam::current().message(QStringLiteral(
                "Sorry, UndoableRadioButtons must have a parent object that is also an "
                "UndoProvider, or they won't Undo properly.  Please put them inside an "
                "UndoableGroupBox control."));
        }
        emit Open();
    });
}

void UndoableRadioButton::handleAction()
{
    guarded("UndoableRadioButton.Action", [&] {
        if (UndoProvider* target = provider()) {
            target->FireModifiedEvent(std::make_shared<UndoableAction>(this),
                                      QStringLiteral("Selection"));
        } else {
            ModalSeam::current().beep();
            ModalSeam::current().message(QStringLiteral(
                "UndoableRadioButton: Couldn't find a parent UndoProvider to receive this action"));
        }
        emit Action();
    });
}

void UndoableRadioButton::Undo(std::shared_ptr<UndoableAction> action)
{
    guarded("UndoableRadioButton.Undo", [&] {
        if (dynamic_cast<ChangeAction*>(action.get()))
            setValue(!Value());
    });
}

void UndoableRadioButton::FireModifiedEvent(std::shared_ptr<UndoableAction> action,
                                            const QString& menuText)
{
    guarded("UndoableRadioButton.FireModifiedEvent", [&] {
        if (!action)
            throw NilObjectException(QStringLiteral("no action to report"));
        action->menuText = menuText;
        emit Modified(action);
    });
}

void UndoableRadioButton::EndCurrentAction()
{
}

QString UndoableRadioButton::ClassName() const
{
    return QStringLiteral("UndoableRadioButton");
}
