// Scopes of the start-up memory tracker. A step opens a named scope and closes it
// when done; each call site passes a static cache pointer of its own so that later
// calls skip the name search. The tracker books nothing yet: push and pop do
// nothing, so callers can already mark their steps.
#pragma once

struct MemoryTrackerTag;

class eMemoryTracker {
public:
    static void push(const char* name, MemoryTrackerTag** cache);
    static void pop();
};
