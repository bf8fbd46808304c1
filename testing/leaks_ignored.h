// LeaksIgnored: while one lives, the leak checker of an address-sanitised build looks away. A
// damaged archive leaves the objects read before the damage to their fate (the process ends after
// the fatal error); tests of damaged archives ignore those leaks. Nothing in other builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QUILL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILL_LEAK_CHECKED 1
#endif
#endif

#if defined(QUILL_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
using LeaksIgnored = __lsan::ScopedDisabler;
#else
struct LeaksIgnored {};
#endif
