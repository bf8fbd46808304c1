// Marks allocations made by libraries we load but do not own (the GL driver), so that the leak
// checker of sanitizer builds does not report what such a library leaves behind when it is unloaded.
// Use as a scope around the call into the library; in other builds it does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUILL_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_LEAK_CHECKER 1
#endif
#endif

#ifdef QUILL_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
using ForeignAllocations = __lsan::ScopedDisabler;
#else
struct ForeignAllocations {
    ForeignAllocations() {}
};
#endif
