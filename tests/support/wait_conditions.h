// Waiting on a condition inside a GoogleTest body. Qt's own QTRY_ macros report to QtTest's log, which GoogleTest
// never reads, so a condition that never came true would end the test early and let it pass.
#pragma once

#include "support/qt_printers.h"

#include <QTest>
#include <gtest/gtest.h>

#define QV_WAIT_TRUE_WITHIN(expr, ms)                                                                                  \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return bool(expr); }, ms))                                             \
        << "not true within " << (ms) << " ms: " #expr

#define QV_WAIT_TRUE(expr) QV_WAIT_TRUE_WITHIN(expr, 5000)

// The comparison after the wait reports both values, so the wait's own result is not needed.
#define QV_WAIT_EQ_WITHIN(actual, expected, ms)                                                                        \
    do {                                                                                                               \
        (void)QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, ms);                                   \
        ASSERT_EQ(actual, expected) << "waited " << (ms) << " ms";                                                     \
    } while (false)

#define QV_WAIT_EQ(actual, expected) QV_WAIT_EQ_WITHIN(actual, expected, 5000)
