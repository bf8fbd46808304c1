/*
 * Reads the process's resident size when a scope opens and again when it closes, and books the
 * difference to the scope's tag. Tags are found or created by name in a fixed table, their names
 * are copied into a string pool, and a stack of tag pointers records which scopes are open; all of
 * it sits in one static state object. Pushes and pops must pair up, and info() demands that every
 * scope is closed. The limit checks rely on eErrorfAt not returning, since the code after them
 * would run past the tables.
 */
#include "platform/memory_tracker.h"

#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The report sites of the tracker, as its messages name them.
constexpr eErrorSite STRING_POOL_OVERFLOW{"MemoryTracker", 42};
constexpr eErrorSite TOO_MANY_TAGS{"MemoryTracker", 134};
constexpr eErrorSite STACK_OVERFLOW{"MemoryTracker", 156};
constexpr eErrorSite STACK_UNDERFLOW{"MemoryTracker", 167};
constexpr eErrorSite STACK_NOT_EMPTY{"MemoryTracker", 225};

// Tag names point into pool and stack entries into tags, so the contents are meaningful only in
// place, not in a copy.
struct TrackerState {
    bool enabled = true;
    MemoryTrackerTag tags[MemoryTracker::MAX_TAGS] = {};
    int tagCount = 0;
    char pool[MemoryTracker::STRING_POOL_SIZE] = {};
    int poolUsed = 0;
    MemoryTrackerTag* stack[MemoryTracker::MAX_STACK] = {};
    int depth = 0;
    std::int64_t (*probe)() = nullptr;
};

// Constant initialisation makes the tracker usable from the static initialisers of other files,
// whatever their order.
constinit TrackerState theTracker;

std::int64_t workingSet() {
    return theTracker.probe ? theTracker.probe() : getWorkingSetSize();
}

} // namespace

namespace MemoryTracker {

const char* allocString(const char* name) {
    int length = int(std::strlen(name));
    // Room for the terminator, rounded up to a multiple of 4: "abc" takes 4 bytes, "abcd" takes 8.
    int size = (length + 1 + 3) & ~3;
    if (theTracker.poolUsed + size > STRING_POOL_SIZE)
        eErrorfAt(STRING_POOL_OVERFLOW,
                  "MemoryTracker: StringPool overflow. (string='%s', STRING_POOL_SIZE=%i).", name,
                  STRING_POOL_SIZE);
    char* copy = theTracker.pool + theTracker.poolUsed;
    theTracker.poolUsed += size;
    std::memcpy(copy, name, std::size_t(length) + 1);
    return copy;
}

MemoryTrackerTag* push(const char* name) {
    // Names are compared by content, so call sites using the same name share one tag. Entries
    // never move, which is what lets callers keep the returned pointer.
    for (int i = 0; i < theTracker.tagCount; ++i)
        if (std::strcmp(theTracker.tags[i].name, name) == 0)
            return &theTracker.tags[i];
    if (theTracker.tagCount == MAX_TAGS)
        eErrorfAt(TOO_MANY_TAGS, "MemoryTracker::push(): too many entries. (Max %i)", MAX_TAGS);
    MemoryTrackerTag& tag = theTracker.tags[theTracker.tagCount];
    tag = MemoryTrackerTag{allocString(name), 0, 0, 0, 0};
    ++theTracker.tagCount;
    return &tag;
}

int tagCount() {
    return theTracker.tagCount;
}

MemoryTrackerTag* tag(int index) {
    return &theTracker.tags[index];
}

int stringPoolUsed() {
    return theTracker.poolUsed;
}

void reset() {
    // The fresh state would clear the probe too, so it is carried over.
    auto probe = theTracker.probe;
    theTracker = TrackerState{};
    theTracker.probe = probe;
}

void setWorkingSetProbe(std::int64_t (*probe)()) {
    theTracker.probe = probe;
}

} // namespace MemoryTracker

void eMemoryTracker::push(const char* name, MemoryTrackerTag** cache) {
    if (!theTracker.enabled)
        return;
    if (*cache == nullptr)
        *cache = MemoryTracker::push(name);
    if (theTracker.depth == MemoryTracker::MAX_STACK) {
        for (int i = 0; i < theTracker.depth; ++i)
            std::printf("_stack#%i: \"%s\"\n", i, theTracker.stack[i]->name);
        std::fflush(stdout);
        eErrorfAt(STACK_OVERFLOW, "eMemoryTracker::push(): _stack overflow (%s).", (*cache)->name);
    }
    // The working set is read last, so memory touched by the name search or by creating the tag is
    // not booked to the new scope itself.
    theTracker.stack[theTracker.depth++] = *cache;
    (*cache)->workingSetAtEntry = workingSet();
}

void eMemoryTracker::pop() {
    if (!theTracker.enabled)
        return;
    if (theTracker.depth == 0)
        eErrorfAt(STACK_UNDERFLOW, "eMemoryTracker::pop(): Stack underflow.");
    MemoryTrackerTag* tag = theTracker.stack[--theTracker.depth];
    std::int64_t growth = workingSet() - tag->workingSetAtEntry;
    tag->count += 1;
    tag->selfMemory += growth;
    tag->hierarchicalMemory += growth;
    tag->workingSetAtEntry = 0;
    // Takes the nested growth out of the parent in advance, as the parent's own pop will add its
    // whole growth. Example: outer opens at 10 MB, inner runs from 12 to 15 MB, outer closes at 16
    // MB. Inner gets 3 MB; outer gets -3 + 6 = 3 MB of its own and 6 MB hierarchical.
    if (theTracker.depth > 0)
        theTracker.stack[theTracker.depth - 1]->selfMemory -= growth;
}

void eMemoryTracker::info() {
    if (!theTracker.enabled)
        return;
    if (theTracker.depth != 0)
        eErrorfAt(STACK_NOT_EMPTY, "eMemoryTracker::info(): _stack is not empty.");
    MemoryTrackerTag* sorted[MemoryTracker::MAX_TAGS];
    int count = theTracker.tagCount;
    for (int i = 0; i < count; ++i)
        sorted[i] = &theTracker.tags[i];
    // Only pointers are sorted, so the table and the tags cached by call sites stay put; equal
    // tags keep their order of creation.
    std::stable_sort(sorted, sorted + count, [](const MemoryTrackerTag* a, const MemoryTrackerTag* b) {
        return a->selfMemory > b->selfMemory;
    });

    // Has no terminator: each print must give a precision of at most 128.
    char rule[128];
    std::memset(rule, '-', sizeof rule);
    std::printf("%*s%s\n", 97, "", "tag count     self memory       hierarchical memory");
    std::printf("  %.*s %.*s %.*s  %.*s\n", 98, rule, 5, rule, 20, rule, 20, rule);

    // Nested growth was subtracted from its parent, so this sum counts it once.
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += sorted[i]->selfMemory;
    std::int64_t budget = getTotalMemory();
    if (budget == -1)
        budget = total;
    // Keeps the percentages from dividing by zero or a negative total when the process did not
    // grow.
    if (budget < 1)
        budget = 1;

    char line[256];
    for (int i = 0; i < count; ++i) {
        const MemoryTrackerTag& tag = *sorted[i];
        if (tag.selfMemory == 0)
            continue;
        std::snprintf(line, sizeof line, "%100s %5i [%6.2f%%%8.3f MB]  [%6.2f%%%8.3f MB]", tag.name,
                      tag.count, double(float(tag.selfMemory) * 100.0f / float(budget)),
                      double(float(tag.selfMemory) / 1048576.0f),
                      double(float(tag.hierarchicalMemory) * 100.0f / float(budget)),
                      double(float(tag.hierarchicalMemory) / 1048576.0f));
        // Flushing before and after the colour change confines the colour to this row.
        std::fflush(stdout);
        if (std::strchr(tag.name, '!'))
            setConsoleColorGreen();
        else if (std::strchr(tag.name, '*'))
            setConsoleColorRed();
        else if (std::strchr(tag.name, '$'))
            setConsoleColorBlue();
        std::printf("%s\n", line);
        std::fflush(stdout);
        setConsoleColorDefault();
    }
    std::printf("  %.*s%*s%.*s\n", 98, rule, 7, "", 20, rule);
    std::printf("%100s       [%6.2f%%%8.3f MB]\n", "TOTAL:", double(float(total) * 100.0f / float(budget)),
                double(float(total) / 1048576.0f));
    std::fflush(stdout);
}

// Scopes still open are not booked: their pops return at once.
void eMemoryTracker::disable() {
    theTracker.enabled = false;
}

bool eMemoryTracker::isEnabled() {
    return theTracker.enabled;
}

std::int64_t getWorkingSetSize() {
    // Scopes ask at every push and pop, so the file stays open and is read again in place; "self"
    // was resolved at open, so a forked child opens its own.
    static int statm = -1;
    static pid_t owner = 0;
    if (statm < 0 || owner != getpid()) {
        if (statm >= 0)
            close(statm);
        statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        owner = getpid();
        if (statm < 0)
            return 0;
    }
    char text[128];
    // Reading at offset 0 leaves the file position alone, so each call gets the current figures
    // without a seek.
    ssize_t length = pread(statm, text, sizeof text - 1, 0);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    long long pages = 0;
    long long resident = 0;
    if (std::sscanf(text, "%lld %lld", &pages, &resident) != 2)
        return 0;
    // The second field counts resident pages: 2560 pages of 4096 bytes give 10 MB.
    return std::int64_t(resident) * std::int64_t(sysconf(_SC_PAGESIZE));
}

std::int64_t getTotalMemory() {
    return -1;
}
