// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "base/RuntimeException.h"
#include <QString>
#include <utility>

// Attaches a readable trail of method labels to a run-time exception while it
// propagates. The trail is stored in the exception object itself, so it is freed
// with the exception and can never be confused with a later exception that happens
// to occupy the same address.
namespace RuntimeExceptionPlus {

// The trail of e: each label preceded by a line ending, innermost first; "" when none.
QString stackTrace(const RuntimeException& e);
void setStackTrace(RuntimeException& e, const QString& trace);

// Appends a line ending and label to e's trail, then rethrows the exception currently
// being handled (which must be e), unchanged otherwise. Call only from a catch block.
[[noreturn]] void Cascade(RuntimeException& e, const QString& label);

// Runs body; a run-time exception leaving it gets label appended and goes on,
// any other exception passes untouched.
template <class Body>
decltype(auto) guarded(const char* label, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (RuntimeException& e) {
        Cascade(e, QString::fromLatin1(label));
    }
}

} // namespace RuntimeExceptionPlus
