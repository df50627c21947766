#include <QGuiApplication>
#include <gtest/gtest.h>

// Every suite runs with a GUI application object on the offscreen platform, so tests
// that touch fonts, images or the clipboard behave the same on a headless CI machine.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
