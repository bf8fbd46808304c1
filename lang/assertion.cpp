/*
 * Reports a broken invariant on standard error, flushing standard output first so that earlier
 * output isn't lost, then aborts.
 */
#include "lang/assertion.h"

#include <cstdio>
#include <cstdlib>

void eAssertionFailed(const char* condition, const char* file, int line, const char* function) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: %s: assertion failed: %s\n", file, line, function, condition);
    std::fflush(stderr);
    std::abort();
}
