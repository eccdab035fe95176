// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <exception>

// The unhandled-exception handler. Qt's event loop must never see an exception, so
// every place where Qt calls into program code (event overrides, slots, timers)
// runs that code through guard(); App::notify is the last net. An exception that
// arrives here is reported on stderr and in a message box (with its trail of
// method labels), and the program goes on with every window's text intact.
namespace ExceptionBoundary {

void report(std::exception_ptr error);

template <class Body>
void guard(Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
        report(std::current_exception());
    }
}

} // namespace ExceptionBoundary
