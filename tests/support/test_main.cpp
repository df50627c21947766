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
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

// Qt is not built with ThreadSanitizer: its locks are futexes the tool cannot see, so what Qt allocates and frees on
// its own threads would be reported as races. Accesses from our code are still checked.
extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}

// QProcess starts programs with clone(CLONE_VM | CLONE_VFORK), which the sanitizer passes through untouched: the
// child then runs the sanitizer's interceptors on the parent's own thread state and memory, and the parent's later
// hand-offs go unseen, so tests that run ffprobe or the console program got races reported in code that had none.
// Under the sanitizer the child gets a copy of the memory instead, which the sanitizer handles as a fork. The program
// still execs at once, and Qt learns of a failed start through its pipe as before.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list more;
    va_start(more, arg);
    auto* parentTid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    auto* childTid = va_arg(more, pid_t*);
    va_end(more);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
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
