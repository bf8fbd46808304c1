/*
 * Keeps one list of the objects noted during a load and the loads nested in it, with a map from
 * each object to its position so that a destroyed object can be blanked. The outermost scope
 * empties the log on entry and decides on exit, by the root's class, whether to keep it.
 * takeArchiveCreations then hands the list over once, to a caller naming that same root.
 */
#include "lang/archive_creation_log.h"

#include "lang/object.h"

#include <unordered_map>

namespace {

// Nonzero while a load runs; set while the log holds a root or objects.
int loadDepth = 0;
bool holding = false;

struct Log {
    const eTypeInfo* rootClass = nullptr;
    const eObject* root = nullptr;
    bool spoiled = false;
    // Creation order; a slot is null once its object is gone.
    std::vector<eObject*> objects;
    std::unordered_map<const eObject*, std::size_t> slots;

    // rootClass stays, so the watched class holds from one load to the next.
    void clear() {
        root = nullptr;
        spoiled = false;
        objects.clear();
        slots.clear();
        holding = false;
    }
};

// Never destroyed: objects that outlive static destruction still report themselves gone.
Log& theLog() {
    static Log* log = new Log;
    return *log;
}

} // namespace

bool archiveLoadRunning() noexcept {
    return loadDepth > 0;
}

void noteArchiveCreation(eObject* object) {
    if (loadDepth == 0)
        return;
    Log& log = theLog();
    // An object noted twice keeps its first place. The slot is the list size before the push, so
    // the third object gets slot 2.
    if (log.slots.emplace(object, log.objects.size()).second)
        log.objects.push_back(object);
    holding = true;
}

void archiveCreationGone(const eObject* object) {
    if (!holding)
        return;
    Log& log = theLog();
    if (object == log.root) {
        log.clear();
        return;
    }
    auto found = log.slots.find(object);
    if (found == log.slots.end())
        return;
    // Blanking instead of erasing keeps the positions stored for later objects valid. Dropping the
    // key lets a new object at the same address be noted.
    log.objects[found->second] = nullptr;
    log.slots.erase(found);
}

void watchArchiveCreations(const eTypeInfo* rootClass) {
    theLog().rootClass = rootClass;
}

bool isArchiveCreation(const eObject* object) {
    return holding && theLog().slots.count(object) != 0;
}

void spoilArchiveCreations() {
    theLog().spoiled = true;
}

bool takeArchiveCreations(const eObject* root, std::vector<eObject*>& objects) {
    Log& log = theLog();
    objects.clear();
    if (loadDepth > 0 || !root || root != log.root || log.spoiled)
        return false;
    for (eObject* object : log.objects)
        if (object)
            objects.push_back(object);
    log.clear();
    return true;
}

ArchiveCreationScope::ArchiveCreationScope() : _outermost(loadDepth == 0) {
    if (_outermost)
        theLog().clear();
    ++loadDepth;
}

ArchiveCreationScope::~ArchiveCreationScope() {
    --loadDepth;
    if (!_outermost)
        return;
    Log& log = theLog();
    // _root is still null when loaded was not called, as when an exception ends the load.
    if (_root && log.rootClass && _root->isKindOf(log.rootClass)) {
        log.root = _root;
        holding = true;
    } else {
        log.clear();
    }
}

void ArchiveCreationScope::loaded(eObject* root) {
    _root = root;
}
