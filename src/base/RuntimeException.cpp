// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/RuntimeException.h"

RuntimeException::RuntimeException(QString message)
    : m_message(std::move(message)), m_what(m_message.toUtf8())
{
}

const char* RuntimeException::what() const noexcept
{
    return m_what.isEmpty() ? "RuntimeException" : m_what.constData();
}
