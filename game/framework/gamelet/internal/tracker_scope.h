// A named memory-tracker scope around one step of the game's start-up or of a level load, so
// that the memory report books what the step grew to its name. TRACKER_SCOPE("name") opens one
// until the end of the enclosing block, with the call site's own tag cache; NamedTrackerScope
// formats a name that carries a file (its tag is looked up anew). Main thread only.
#pragma once

#include "platform/memory_tracker.h"

#include <cstdio>

class TrackerScope {
public:
    TrackerScope(const char* name, MemoryTrackerTag** cache) { eMemoryTracker::push(name, cache); }
    ~TrackerScope() { eMemoryTracker::pop(); }
    TrackerScope(const TrackerScope&) = delete;
    TrackerScope& operator=(const TrackerScope&) = delete;
};

class NamedTrackerScope {
public:
    NamedTrackerScope(const char* format, const char* value) {
        char name[256];
        std::snprintf(name, sizeof name, format, value);
        MemoryTrackerTag* tag = nullptr;
        eMemoryTracker::push(name, &tag);
    }
    ~NamedTrackerScope() { eMemoryTracker::pop(); }
    NamedTrackerScope(const NamedTrackerScope&) = delete;
    NamedTrackerScope& operator=(const NamedTrackerScope&) = delete;
};

#define TRACKER_SCOPE_JOIN2(a, b) a##b
#define TRACKER_SCOPE_JOIN(a, b) TRACKER_SCOPE_JOIN2(a, b)
#define TRACKER_SCOPE_WITH_ID(name, id)                                                                      \
    static MemoryTrackerTag* TRACKER_SCOPE_JOIN(trackerTag_, id) = nullptr;                                  \
    TrackerScope TRACKER_SCOPE_JOIN(trackerScope_, id)(name, &TRACKER_SCOPE_JOIN(trackerTag_, id))
// Each use gets variables of its own, also several in one line.
#define TRACKER_SCOPE(name) TRACKER_SCOPE_WITH_ID(name, __COUNTER__)
