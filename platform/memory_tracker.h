// The start-up memory tracker: books the growth of the process's working set to named
// steps. A step opens a scope (push), does its work and closes it (pop); the growth is
// booked to the step's tag as its own, and to every enclosing tag as hierarchical. Each
// call site passes a static cache pointer of its own so that later calls skip the name
// search. On from the start of the process until disable(); fixed tables, no heap. Main
// thread only.
#pragma once

#include <cstdint>

struct MemoryTrackerTag {
    // Points into the tracker's string pool.
    const char* name;
    // Growth inside the tag's scopes minus the growth of scopes nested in them. 64-bit: a long
    // run's scopes together grow past 2 GB.
    std::int64_t selfMemory;
    // All growth inside the tag's scopes.
    std::int64_t hierarchicalMemory;
    // Working set when the open scope began; 0 while no scope of the tag is open.
    std::int64_t workingSetAtEntry;
    // Closed scopes.
    std::int32_t count;
};

class eMemoryTracker {
public:
    // Opens a scope of the named tag; *cache receives the tag on the first call.
    static void push(const char* name, MemoryTrackerTag** cache);
    // Closes the innermost scope.
    static void pop();
    // Prints the report, largest own growth first.
    static void info();
    // Switches the tracker off for the rest of the run.
    static void disable();
    static bool isEnabled();
};

// The tag table and its string pool, for the scopes above and for tests.
namespace MemoryTracker {
constexpr int MAX_TAGS = 512;
constexpr int STRING_POOL_SIZE = 20480;
constexpr int MAX_STACK = 16;

// The tag of a name (exact comparison), created when new.
MemoryTrackerTag* push(const char* name);
// Copies a name into the pool: its length plus the terminator, rounded up to 4 bytes.
const char* allocString(const char* name);
int tagCount();
MemoryTrackerTag* tag(int index);
int stringPoolUsed();
// Forgets every tag, scope and pooled name and switches the tracker back on (tests).
void reset();
// The working-set probe used by the scopes (tests put a scripted one in; null restores
// getWorkingSetSize).
void setWorkingSetProbe(std::int64_t (*probe)());
} // namespace MemoryTracker

// The process's resident size in bytes, 0 when it cannot be read.
std::int64_t getWorkingSetSize();
// The memory total the report's percentages refer to; -1: none is given.
std::int64_t getTotalMemory();
