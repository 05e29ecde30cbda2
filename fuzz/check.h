#pragma once
// A broken rule: the condition is named before the program aborts, so a finding says which.
#include <cstdio>
#include <cstdlib>

#define check(condition)                                                          \
    do {                                                                          \
        if (!(condition)) {                                                       \
            std::fprintf(stderr, "broken: %s (line %d)\n", #condition, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (false)
