// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "app/App.h"

#include <QStandardPaths>
#include <QTest>

// Like QTEST_MAIN, but with the program's own application object, so menus,
// routing and the exception boundary are the real ones. Settings and data go to
// the test locations, never the person's own (the zoom a window starts with
// comes from the settings).
#define VORLEN_TEST_MAIN(TestObject)                 \
    int main(int argc, char** argv)                  \
    {                                                \
        QStandardPaths::setTestModeEnabled(true);    \
        App app(argc, argv);                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);     \
        TestObject tc;                               \
        QTEST_SET_MAIN_SOURCE_PATH                   \
        return QTest::qExec(&tc, argc, argv);        \
    }
