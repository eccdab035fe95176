// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/StyleAction.h"

#include "undo/UndoProvider.h"

#include <QLineEdit>

StyleAction::StyleAction(UndoProvider* provider) : UndoableAction(provider)
{
    // A single-line field has no style runs to keep; its text is the snapshot.
    if (auto* field = dynamic_cast<QLineEdit*>(provider))
        text = field->text();
}

StyleAction::StyleAction(UndoProvider* provider, const Variant& style)
    : UndoableAction(provider), style(style)
{
}

QString StyleAction::ClassName() const
{
    return QStringLiteral("StyleAction");
}

void StyleAction::Styled(const Variant& style)
{
    this->style = style;
}
