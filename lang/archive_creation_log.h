// What archive loads create, for the step that prepares a loaded tree so that it need not walk
// every node: objects of the classes that note themselves from their constructors while a
// loadObjectFromArchive runs, in the order they were made, with the root of the outermost load. It
// holds no references: noted objects and that root report themselves gone from their destructors,
// so it never names a freed object. Main thread only.
#pragma once

#include <vector>

class eObject;
class eTypeInfo;

// Loads whose root is not of this class keep no log; nothing is kept until it is set.
void watchArchiveCreations(const eTypeInfo* rootClass);

bool archiveLoadRunning() noexcept;
// Constructors note themselves while a load runs; destructors report themselves gone while the
// log holds anything. Outside loads both return at once.
void noteArchiveCreation(eObject* object);
void archiveCreationGone(const eObject* object);
bool isArchiveCreation(const eObject* object);

// A change made during a load that the log cannot follow; the load's log is then never taken.
void spoilArchiveCreations();

// The live objects noted during the load that returned root, in the order they were made; the
// log is emptied. False, with the log left as it is, when root is not the last load's root, a load
// still runs or the log was spoiled.
bool takeArchiveCreations(const eObject* root, std::vector<eObject*>& objects);

// Brackets one load. The outermost one starts a fresh log; when it ends without a root (the load
// failed) it keeps nothing.
class ArchiveCreationScope {
public:
    ArchiveCreationScope();
    ~ArchiveCreationScope();
    ArchiveCreationScope(const ArchiveCreationScope&) = delete;
    ArchiveCreationScope& operator=(const ArchiveCreationScope&) = delete;
    void loaded(eObject* root);

private:
    bool _outermost;
    eObject* _root = nullptr;
};
