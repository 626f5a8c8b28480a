// SPDX-License-Identifier: Apache-2.0
// gtest entry point for tests that need a QApplication (widgets, timers,
// serial events). Headless under QT_QPA_PLATFORM=offscreen.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // A window under test gets its dialogs from the test (support/gui_test.h),
    // which records its boxes or fails on them: none of them blocks.
    return RUN_ALL_TESTS();
}
