// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ExceptionBoundary.h"

#include "base/ModalSeam.h"
#include "base/RuntimeException.h"

#include <QString>
#include <cstdio>

namespace ExceptionBoundary {

void report(std::exception_ptr error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeException& e) {
        text = QStringLiteral("An unhandled %1 occurred").arg(e.className());
        if (!e.message().isEmpty())
            text += QStringLiteral(": ") + e.message();
        if (!e.stackTrace.isEmpty())
            text += QStringLiteral("\n\nTrail:") + e.stackTrace;
    } catch (const std::exception& e) {
        text = QStringLiteral("An unhandled error occurred: ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("An unhandled error of unknown kind occurred.");
    }
    std::fprintf(stderr, "vorlen: %s\n", qPrintable(text));
    std::fflush(stderr);
    try {
        ModalSeam::current().message(text);
    } catch (...) {
        // Reporting must never throw back into Qt.
    }
}

} // namespace ExceptionBoundary
