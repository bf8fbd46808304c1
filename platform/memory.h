// Memory: the global allocation operators turn an exhausted heap into the fatal
// report "Failed to allocate <size> bytes (new).\n" (or "(new[])"), so callers never
// test for null (the nothrow forms still return null). Beside the heap, tempArea is
// a static 2,048,000-byte two-ended scratch stack: each end is locked by a named
// owner, allocates in 32-byte steps and is freed whole by unlocking. Main thread only.
#pragma once

#include <cstddef>

// Capacity of the arena in bytes and the granularity of its allocations.
constexpr std::size_t TEMP_AREA_SIZE = 2048000;
constexpr std::size_t TEMP_AREA_ALIGN = 32;

// Sets the arena's bounds the first time; later calls change nothing.
void tempArea_init();
// Drops the bounds; fatal while either end is still locked.
void tempArea_free();

// The bottom end. lock and unlock name the owner (compared exactly); unlock frees
// every block of that end at once.
void tempArea_lock(const char* owner);
void* tempArea_alloc(int size);
void tempArea_unlock(const char* owner);

// The top end: the same protocol, growing downwards.
void tempArea_topLock(const char* owner);
void* tempArea_topAlloc(int size);
void tempArea_topUnlock(const char* owner);

// True for addresses in [start, end) of the initialised arena.
bool tempArea_isInArea(const void* address);

// For a short batch run that allocates as it reads (a script tool): the heap grows at once by
// about `bytes` of address space, asked for huge pages, so that it is faulted in 2 MB at a time
// instead of 4 KB (on a virtual machine a small page's fault can cost more than the work it
// serves). Nothing is touched until used; the heap then never shrinks. A hint: without
// transparent huge pages, or under a sanitizer's allocator, nothing changes.
void growHeapInHugePages(std::size_t bytes);

// Developer hooks kept for the command line; they have no effect.
void memCheckpoint();
void setMemLeakCheckPointer(void* pointer);
