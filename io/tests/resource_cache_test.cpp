#include "io/resource_cache.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A resource with a value that deep copies carry over.
class Resource : public eRefCounter {
public:
    explicit Resource(int value) : value(value) {}
    Resource(const Resource& source, eCloner& cloner) : eRefCounter(source, cloner), value(source.value) {}
    eObject* clone(eCloner& cloner) override { return new Resource(*this, cloner); }
    int value;
};

std::vector<std::string> loads;

void loadResource(eRef<eRefCounter>& result, const char* name) {
    loads.push_back(name);
    // The value is the number of loads so far, this one included: 1 for the first, 2 for the
    // second. A copy therefore shows its origin by an equal value.
    result = new Resource(int(loads.size()));
}

void loadOther(eRef<eRefCounter>& result, const char* name) {
    loads.push_back(std::string("other:") + name);
    result = new Resource(100);
}

void loadNothing(eRef<eRefCounter>& result, const char* name) {
    loads.push_back(name);
    result = nullptr;
}

int valueOf(eRefCounter* object) {
    // The cast is unchecked, so the object must be a non-null Resource.
    return static_cast<Resource*>(object)->value;
}

class ResourceCache : public ::testing::Test {
protected:
    void SetUp() override {
        loads.clear();
        theFactory.clear();
        theFactory.setGeneration(1);
    }
    void TearDown() override { theFactory.clear(); }
};

TEST_F(ResourceCache, NamesDifferingInCaseAndSlashShareOneEntry) {
    eRef<eRefCounter> a = theFactory.getShared("Tex/A.TGA", loadResource);
    eRef<eRefCounter> b = theFactory.getShared("tex\\a.tga", loadResource);
    EXPECT_EQ(a.get(), b.get());
    // The loader sees the name as the caller gave it.
    EXPECT_EQ(loads, std::vector<std::string>{"Tex/A.TGA"});
    EXPECT_EQ(theFactory.entries().count(), 1);
    // The key is the name in lower case with backslashes, which is why both spellings above meet
    // here.
    EXPECT_STREQ(theFactory.entries()[0].key.c_str(), "tex\\a.tga");
    // The cache holds a reference of its own.
    EXPECT_EQ(a->refCount(), 3);

    // The loader belongs to the key too: the same name with another loader gets an entry and an
    // object of its own.
    eRef<eRefCounter> c = theFactory.getShared("TEX\\A.tga", loadOther);
    EXPECT_NE(c.get(), a.get());
    EXPECT_EQ(loads.size(), 2u);
}

TEST_F(ResourceCache, UniqueRequestsBorrowTheCachedObjectOnlyWhileNobodyElseHoldsIt) {
    eRef<eRefCounter> first = theFactory.getUnique("models/horse.mdl", loadResource);
    // The first handle is still held, so this request gets a deep copy, which the cache keeps no
    // reference to.
    eRef<eRefCounter> second = theFactory.getUnique("models/horse.mdl", loadResource);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(valueOf(second), valueOf(first));
    EXPECT_EQ(second->refCount(), 1);
    EXPECT_EQ(theFactory.entries()[0].useCount, 2);
    EXPECT_EQ(loads.size(), 1u);

    // Kept only to compare addresses; the cache's own reference keeps the object alive once first
    // lets go.
    eRefCounter* cached = first.get();
    first = nullptr;
    eRef<eRefCounter> third = theFactory.getUnique("models/horse.mdl", loadResource);
    EXPECT_EQ(third.get(), cached);
    EXPECT_EQ(theFactory.entries()[0].useCount, 2);
}

TEST_F(ResourceCache, ClearReleasesEverythingAndLoadsAgain) {
    eRef<eRefCounter> kept = theFactory.getShared("a.tga", loadResource);
    theFactory.clear();
    EXPECT_EQ(kept->refCount(), 1);
    EXPECT_EQ(theFactory.find("a.tga", loadResource), nullptr);
    eRef<eRefCounter> again = theFactory.getShared("a.tga", loadResource);
    // The old object is still held by kept, so its address cannot have been reused for the new
    // one.
    EXPECT_NE(again.get(), kept.get());
    EXPECT_EQ(loads.size(), 2u);
}

TEST_F(ResourceCache, EntriesOfAHigherGenerationAreFoundOnlyWhileItLasts) {
    eRef<eRefCounter> common = theFactory.getShared("common.tga", loadResource);
    theFactory.setGeneration(2);
    eRef<eRefCounter> extra = theFactory.getShared("extra.tga", loadResource);
    EXPECT_EQ(theFactory.getShared("common.tga", loadResource).get(), common.get());
    EXPECT_EQ(theFactory.getShared("extra.tga", loadResource).get(), extra.get());
    theFactory.setGeneration(1);
    EXPECT_EQ(theFactory.find("extra.tga", loadResource), nullptr);
    EXPECT_NE(theFactory.getShared("extra.tga", loadResource).get(), extra.get());
    // Three loads for five getShared calls: the two repeats in generation 2 came from the cache,
    // and extra.tga was loaded again after the return to generation 1.
    EXPECT_EQ(loads, (std::vector<std::string>{"common.tga", "extra.tga", "extra.tga"}));
}

TEST_F(ResourceCache, FindAddAndEntriesWithoutObject) {
    eRef<Resource> made = new Resource(42);
    // The loader only completes the key here; loads stays empty because it is not called.
    theFactory.add("Made\\Elsewhere.ar", made, loadResource);
    EXPECT_EQ(theFactory.find("made/elsewhere.AR", loadResource), made.get());
    EXPECT_EQ(made->refCount(), 2);
    EXPECT_EQ(theFactory.getShared("made/elsewhere.ar", loadResource).get(), made.get());
    EXPECT_TRUE(loads.empty());

    // A loader that finds nothing is asked once; the empty entry answers afterwards.
    EXPECT_EQ(theFactory.getShared("missing.tga", loadNothing).get(), nullptr);
    EXPECT_EQ(theFactory.getUnique("missing.tga", loadNothing).get(), nullptr);
    EXPECT_EQ(loads.size(), 1u);
}

} // namespace
