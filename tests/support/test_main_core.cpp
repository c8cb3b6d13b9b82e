/*
 * Runs GoogleTest suites under a QCoreApplication, without widgets.
 */
#include "support/zelvane_test.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Must precede RUN_ALL_TESTS, or tests run without wiring or resets.
    installZelvaneTestListener();
    return RUN_ALL_TESTS();
}
