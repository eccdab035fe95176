#pragma once
#include "app/App.h"

#include <QTest>

// Like QTEST_MAIN, but with the program's own application object, so menus,
// routing and the exception boundary are the real ones.
#define VORLEN_TEST_MAIN(TestObject)                 \
    int main(int argc, char** argv)                  \
    {                                                \
        App app(argc, argv);                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);     \
        TestObject tc;                               \
        QTEST_SET_MAIN_SOURCE_PATH                   \
        return QTest::qExec(&tc, argc, argv);        \
    }
