/*
 * Checks how a pool turns the integer defines of one prefix into entries, and how edited entries
 * reach the persistent floats. Each test writes a definition file into a media folder, loads a
 * pool from it and looks at the entries, the published properties or the reported errors. Writes
 * made by postEdit() go through the persistent value link into a map that the tests read back. The
 * file has to be written before load(), and the link has to be set before postEdit().
 */
#include "data/persistent_values.h"
#include "data/pfa_pool.h"

#include "lang/type_property.h"
#include "testing/media_folder_test.h"

#include <map>
#include <string>

namespace {

// Keyed by the number in the define, not by the entry's position in the pool. Reading an absent
// key through operator[] gives 0 and inserts it.
std::map<int, float> persistentFloats;
struct FakeLevelList : ePersistentValueLink {
    float getPersistentFloat(int i) override { return persistentFloats[i]; }
    void setPersistentFloat(int i, float v) override { persistentFloats[i] = v; }
} theFakeLevelList;

class PfaPoolTest : public MediaFolderTest {
protected:
    void SetUp() override {
        persistentFloats.clear();
        // The link is a plain pointer to a static object, so it stays valid for the whole test;
        // TearDown takes it away again.
        setPersistentValueLink(&theFakeLevelList);
    }
    void TearDown() override { setPersistentValueLink(nullptr); }
    void define(const std::string& text) { put("scripts/persistent_floats.def", text); }
};

// A define is left out when nothing follows the prefix, when its value is a fraction or a text, or
// when the prefix differs in case. Negative integers count, and so do defines from an included
// file, which come last here because the include is the last line.
TEST_F(PfaPoolTest, PoolsTakeTheIntegerDefinitionsOfTheirPrefix) {
    put("scripts/more.def", "#define PFA_wasSeen 2\n");
    define("// persistent floats\n"
           "#define PFA_hasSaddle 12\n"
           "#define PFA_speedBonus 40\n"
           "#define AID_x 3\n"
           "#define PFA_ 5\n"
           "#define PFA_rate 0.5\n"
           "#define PFA_name \"text\"\n"
           "#define pfa_lower 6\n"
           "#define PFA_below -3\n"
           "#include \"more.def\"\n");
    // The second argument decides whether the entries are published as properties; both kinds of
    // pool read the same file.
    ePfaPool pfa("PFA_", true);
    ePfaPool aid("AID_", false);
    pfa.load();
    aid.load();

    ASSERT_EQ(pfa.getCount(), 4);
    EXPECT_EQ(pfa.getItemName(0), "hasSaddle");
    EXPECT_EQ(pfa.getItemValue(0), 12);
    EXPECT_EQ(pfa.getItemName(1), "speedBonus");
    EXPECT_EQ(pfa.getItemValue(1), 40);
    EXPECT_EQ(pfa.getItemName(2), "below");
    EXPECT_EQ(pfa.getItemValue(2), -3);
    EXPECT_EQ(pfa.getItemName(3), "wasSeen");
    EXPECT_EQ(pfa.getName(), "ePfaPool");
    ASSERT_EQ(aid.getCount(), 1);
    EXPECT_EQ(aid.getItemName(0), "x");
    EXPECT_EQ(aid.getItemValue(0), 3);

    // These lookups take the number of the persistent float: 40 finds speedBonus, which is entry
    // 1.
    EXPECT_EQ(pfa.getNameOfIndex(40), "speedBonus");
    EXPECT_TRUE(pfa.isBoolIndex(12));
    EXPECT_FALSE(pfa.isBoolIndex(40));
}

TEST_F(PfaPoolTest, PublishedPropertiesAreBoundToTheEntries) {
    define("#define PFA_hasSaddle 12\n#define PFA_speedBonus 40\n#define PFA_hasSaddleToo 12\n");
    ePfaPool pfa("PFA_", true);
    pfa.load();
    EXPECT_EQ(pfa.getTypeInfo()->name(), std::string("ePfaPool"));
    // A loaded pool has a type info of its own, with the static one as parent, because its
    // properties depend on the file.
    EXPECT_EQ(pfa.getTypeInfo()->parent(), &ePfaPool::typeInfo);
    const eTypeProperty* saddle = findDataProperty(&pfa, "hasSaddle");
    const eTypeProperty* speed = findDataProperty(&pfa, "speedBonus");
    ASSERT_NE(saddle, nullptr);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(saddle->type, PROPERTY_BOOL);
    EXPECT_EQ(speed->type, PROPERTY_FLOAT);
    // The property must point into the entry itself; otherwise the writes below would never reach
    // postEdit().
    EXPECT_EQ(saddle->fieldIn(&pfa), &pfa.entry(0).boolValue);
    EXPECT_EQ(speed->fieldIn(&pfa), &pfa.entry(1).floatValue);

    *static_cast<bool*>(saddle->fieldIn(&pfa)) = true;
    *static_cast<float*>(speed->fieldIn(&pfa)) = 2.5f;
    pfa.entry(2).boolValue = false;
    EXPECT_FALSE(pfa.postEdit());
    EXPECT_EQ(persistentFloats[40], 2.5f);
    EXPECT_EQ(persistentFloats[12], 0.0f); // two entries share float 12; the later one is written last
}

// isOpen is a yes/no name, yet without publishing its boolValue is ignored: true and 0.25 are both
// set, and 0.25 is what arrives.
TEST_F(PfaPoolTest, UnpublishedPoolsWriteEveryEntryAsAFloat) {
    define("#define AID_isOpen 4\n");
    ePfaPool aid("AID_", false);
    aid.load();
    EXPECT_EQ(findDataProperty(&aid, "isOpen"), nullptr);
    aid.entry(0).boolValue = true;
    aid.entry(0).floatValue = 0.25f;
    aid.postEdit();
    EXPECT_EQ(persistentFloats[4], 0.25f);
}

TEST_F(PfaPoolTest, CodeIsReportedOnce) {
    define("#define PFA_a 1\nvalue = 3\nmore tokens\n");
    ePfaPool pfa("PFA_", true);
    std::string boxes = stderrOf([&] { pfa.load(); });
    std::string report = continuableError("Code not expected in 'scripts\\persistent_floats.def'.");
    EXPECT_NE(boxes.find(report), std::string::npos) << boxes;
    // The first and the last match are the same position, so the box appeared once although two
    // lines are not defines.
    EXPECT_EQ(boxes.find(report), boxes.rfind(report));
    EXPECT_EQ(pfa.getCount(), 1);
}

// Of the 66 defines, f0 to f63 fill the 64 places; f64 and f65 are dropped with a report each,
// hence the search for a second match.
TEST_F(PfaPoolTest, TooManyEntriesAreReportedEachTime) {
    std::string text;
    for (int i = 0; i < 66; ++i)
        text += "#define PFA_f" + std::to_string(i) + " " + std::to_string(i) + "\n";
    define(text);
    ePfaPool pfa("PFA_", true);
    std::string boxes = stderrOf([&] { pfa.load(); });
    std::string report =
        continuableError("ePfaPool: Too many entries for prefix 'PFA_'. Increase MAX_ENTRIES (64).");
    std::size_t first = boxes.find(report);
    ASSERT_NE(first, std::string::npos) << boxes;
    EXPECT_NE(boxes.find(report, first + 1), std::string::npos);
    EXPECT_EQ(pfa.getCount(), 64);
    EXPECT_EQ(pfa.getItemName(63), "f63");
}

// Both the entries and the published properties of the first load must be gone after the second.
TEST_F(PfaPoolTest, AReloadReplacesTheEntries) {
    define("#define PFA_a 1\n#define PFA_b 2\n");
    ePfaPool pfa("PFA_", true);
    pfa.load();
    define("#define PFA_c 3\n");
    pfa.load();
    ASSERT_EQ(pfa.getCount(), 1);
    EXPECT_EQ(pfa.getItemName(0), "c");
    EXPECT_EQ(findDataProperty(&pfa, "a"), nullptr);
    EXPECT_NE(findDataProperty(&pfa, "c"), nullptr);
}

TEST_F(PfaPoolTest, NeverLoadedPoolIsEmpty) {
    ePfaPool pfa("PFA_", true);
    EXPECT_EQ(pfa.getCount(), 0);
    EXPECT_EQ(pfa.getNameOfIndex(7), "???");
    EXPECT_FALSE(pfa.isBoolIndex(7));
    EXPECT_EQ(pfa.refCount(), 1);
}

TEST_F(PfaPoolTest, DuplicatedDefinitionsAreFatalAtTheFile) {
    define("#define PFA_a 1\n#define PFA_a 2\n");
    ePfaPool pfa("PFA_", true);
    std::string message = fatalMessage([&] { pfa.load(); });
    EXPECT_TRUE(contains(message, "duplicated <define> 'PFA_a'.")) << message;
    EXPECT_TRUE(contains(message, "persistent_floats.def")) << message;
}

// The words is, has, can and was count only in lower case and only when the name ends there or
// goes on with something other than a small letter: can2 passes, island does not.
TEST(PfaNames, YesNoNames) {
    for (const char* name : {"isOpen", "hasKey", "can", "was_seen", "is", "wasA", "can2"})
        EXPECT_TRUE(isBoolName(name)) << name;
    for (const char* name : {"island", "Cancelled", "history", "isx", "hasten", "speed", ""})
        EXPECT_FALSE(isBoolName(name)) << name;
}

} // namespace
