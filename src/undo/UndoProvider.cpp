// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/UndoProvider.h"

UndoProvider::UndoProvider() : m_self(std::make_shared<UndoProvider*>(this))
{
}

UndoProvider::UndoProvider(const UndoProvider&)
    : m_self(std::make_shared<UndoProvider*>(this))
{
}

// Releasing the token here, before any base-class destructor of the provider
// runs, makes every action's sender read nil from the first moment the
// provider is no longer whole.
UndoProvider::~UndoProvider() = default;
