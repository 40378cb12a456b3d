// Test entry point: a QApplication on the offscreen platform, so window tests never need a display.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/ChildProcess.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A test that needs a second process re-runs this executable in child mode.
    if (int code = 0; fotest::runChildIfAsked(argc, argv, code))
        return code;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
