#include <QGuiApplication>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#define FRAYLINE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FRAYLINE_TSAN 1
#endif
#endif

#ifdef FRAYLINE_TSAN
// Qt is not built with ThreadSanitizer: its locks are futexes the tool cannot see, so what Qt allocates and frees on
// its own threads would be reported as races. Accesses from our code are still checked.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
#endif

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
