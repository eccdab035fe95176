// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo/ProviderRef.h"

#include "base/RuntimeException.h"
#include "undo/UndoProvider.h"

ProviderRef::ProviderRef(UndoProvider* provider)
{
    *this = provider;
}

ProviderRef& ProviderRef::operator=(UndoProvider* provider)
{
    if (provider)
        m_token = provider->lifetime();
    else
        m_token.reset();
    return *this;
}

UndoProvider* ProviderRef::get() const
{
    const auto alive = m_token.lock();
    return alive ? *alive : nullptr;
}

UndoProvider* ProviderRef::operator->() const
{
    UndoProvider* provider = get();
    if (!provider)
        throw NilObjectException(QStringLiteral("the action's provider is nil"));
    return provider;
}
