#pragma once

// Tells ThreadSanitizer about hand-offs between threads that it cannot see, such as those through Qt's thread pool
// and semaphores, whose futex-based locking it does not intercept. Without the sanitizer these do nothing.

#if defined(__SANITIZE_THREAD__)
#define QV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_THREAD_SANITIZER 1
#endif
#endif

#ifdef QV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace qv::core {

// Everything this thread did before the call happens before whatever a thread does after a later
// `threadSanitizerAcquire` of the same address.
inline void threadSanitizerRelease(const void* address)
{
#ifdef QV_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(address));
#else
    (void)address;
#endif
}

inline void threadSanitizerAcquire(const void* address)
{
#ifdef QV_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(address));
#else
    (void)address;
#endif
}

} // namespace qv::core
