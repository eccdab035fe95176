// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Pictures.h"

#include <QString>

namespace {
// ":/name.png" also finds ":/name@2x.png" on a high-DPI screen.
QPixmap load(const char* fileName)
{
    return QPixmap(QStringLiteral(":/") + QLatin1String(fileName));
}
}

#define VORLEN_PICTURE(accessor, file)          \
    const QPixmap& accessor()                   \
    {                                           \
        static const QPixmap picture = load(file); \
        return picture;                         \
    }

VORLEN_PICTURE(iconew, "ico-new.png")
VORLEN_PICTURE(icoopen, "ico-open.png")
VORLEN_PICTURE(icosave, "ico-save.png")
VORLEN_PICTURE(icosaveas, "ico-save-as.png")
VORLEN_PICTURE(icoprint, "ico-print.png")
VORLEN_PICTURE(icoundo, "ico-undo.png")
VORLEN_PICTURE(icoeditredo, "edit-redo.png")
VORLEN_PICTURE(icofind, "ico-find.png")
VORLEN_PICTURE(icofindreplace, "ico-find-replace.png")
