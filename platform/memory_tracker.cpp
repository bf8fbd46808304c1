#include "platform/memory_tracker.h"

void eMemoryTracker::push(const char*, MemoryTrackerTag**) {}

void eMemoryTracker::pop() {}
