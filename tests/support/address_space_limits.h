#pragma once

// Tests that run a process under an address-space limit (RLIMIT_AS). The address and thread sanitizers reserve
// terabytes of shadow memory up front, so a process built with them cannot even start under such a limit: there the
// tests skip and say why.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_ADDRESS_SPACE_LIMITS_WORK false
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_ADDRESS_SPACE_LIMITS_WORK false
#endif
#endif
#ifndef QV_ADDRESS_SPACE_LIMITS_WORK
#define QV_ADDRESS_SPACE_LIMITS_WORK true
#endif

#define QV_REQUIRE_ADDRESS_SPACE_LIMITS()                                                                              \
    do {                                                                                                               \
        if (!QV_ADDRESS_SPACE_LIMITS_WORK)                                                                             \
            GTEST_SKIP() << "A sanitizer's shadow memory does not fit under an address-space limit.";                  \
    } while (false)
