// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/BusyCursor.h"

#include <QApplication>

namespace {
// About a megabyte of text: from here on a whole-text pass takes long enough to see.
constexpr qsizetype noticeableLength = 1 << 19;
}

BusyCursor::BusyCursor(qsizetype textLength)
{
    if (textLength >= noticeableLength) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_showing = true;
    }
}

BusyCursor::~BusyCursor()
{
    if (m_showing)
        QApplication::restoreOverrideCursor();
}
