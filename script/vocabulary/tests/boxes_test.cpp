/*
 * Checks that the string box and the float pair come back from an archive with the values they
 * went in with. Each test sends a box through roundTrip and compares what the new object returns.
 */
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/ref.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/vocabulary_classes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes the object and reads it back as a new object of the same class.
template <class T>
eRef<T> roundTrip(T* object) {
    Archive writer;
    writer.beginWrite(177, false);
    eObject* root = object;
    writer.serializeObject(root);
    writer.endWrite();
    // The bytes are copied out, so reading works on a buffer separate from the writer's.
    std::vector<std::uint8_t> bytes(writer.data(), writer.data() + writer.size());
    eObject* read = loadObjectFromArchive(bytes.data(), int(bytes.size()), 139, 177);
    EXPECT_TRUE(read && read->isKindOf(&T::typeInfo));
    return eRef<T>(static_cast<T*>(read));
}

class ScriptBoxes : public ::testing::Test {
protected:
    // Runs before each test, so registration repeats within one process.
    void SetUp() override {
        installErrorfThrower();
        registerScriptVocabularyClasses();
    }
};

TEST_F(ScriptBoxes, StringBoxKeepsItsTextThroughAnArchive) {
    eRef<eString2> box(new eString2(eString("-quality=2")));
    EXPECT_EQ(roundTrip(box.get())->getValue(), "-quality=2");
}

// The values differ in size and sign, so swapped halves would show.
TEST_F(ScriptBoxes, FloatPairKeepsBothValuesInOrder) {
    eRef<eFloatPair> pair(new eFloatPair(1.5f, -2.25f));
    eRef<eFloatPair> read = roundTrip(pair.get());
    EXPECT_EQ(read->first(), 1.5f);
    EXPECT_EQ(read->second(), -2.25f);
}

} // namespace
