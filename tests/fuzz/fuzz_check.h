// A check that stops the fuzzer with the failing condition, in every build
// (assert would vanish under NDEBUG).
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(condition)                                                        \
    do {                                                                        \
        if (!(condition)) {                                                     \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                       \
        }                                                                       \
    } while (0)
