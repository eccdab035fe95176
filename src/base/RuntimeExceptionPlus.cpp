// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/RuntimeExceptionPlus.h"
#include <exception>

namespace RuntimeExceptionPlus {

QString stackTrace(const RuntimeException& e)
{
    return e.stackTrace;
}

void setStackTrace(RuntimeException& e, const QString& trace)
{
    e.stackTrace = trace;
}

void Cascade(RuntimeException& e, const QString& label)
{
    setStackTrace(e, stackTrace(e) + QLatin1Char('\n') + label);
    if (std::current_exception())
        throw; // the very object being handled, not a copy
    throw e;   // called outside a handler: nothing to rethrow, raise it now
}

} // namespace RuntimeExceptionPlus
