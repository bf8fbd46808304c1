/*
 * Checks the bank reader and writer against sample banks from the media source folder and against
 * short broken descriptions held in the test. The fixture binds the classes once, then each test
 * turns text into banks: one compares archive bytes after a round trip, one looks up single
 * fields, and one collects the fatal error that stops the reading. The field checks depend on the
 * contents of the sample XML, so editing those banks can mean editing the expected values here.
 */
#include "customisation/customisation_classes.h"
#include "customisation/customization_bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "tools/make_bank/bank_description.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

class BankDescription : public FatalReportTest {
protected:
    void SetUp() override {
        // SetUp runs before each test but the class table outlives them, so only the first run
        // binds. The bindings are all made before registerAll.
        if (ClassTable::isRegistered())
            return;
        bindScriptVocabularyClasses();
        bindScriptRuntimeClasses();
        bindSceneClasses();
        ClassTable::bind(materialClassRegistrations());
        bindCustomisationClasses();
        ClassTable::registerAll();
    }

    static std::string sample(const char* asset) {
        std::string path =
            std::string(QUILL_MEDIA_SOURCE) + "/characters/" + asset + "/_customization/bank.xml";
        std::ifstream in(path, std::ios::binary);
        // A missing file fails the test but does not stop it; the empty text returned is then
        // refused by the reader.
        EXPECT_TRUE(in) << path;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(BankDescription, TheSampleBanksSurviveAWriteReadWriteByteForByte) {
    for (const char* asset : {"Girl_avatar", "Boy_avatar", "Dovid"}) {
        SCOPED_TRACE(asset);
        eRef<eCustomizationBank> made = readBankDescription(asset, sample(asset));
        std::vector<std::uint8_t> bytes = bankArchiveBytes(made.get(), BANK_CURRENT_VERSION);
        eRef<eCustomizationBank> loaded =
            readArchive<eCustomizationBank>(bytes, BANK_OLDEST_VERSION, BANK_CURRENT_VERSION);
        // Stops here on a failed load, since the lines below dereference the bank.
        ASSERT_TRUE(loaded);
        // Comparing the second writing with the first covers whatever the archive holds, without
        // naming each field.
        EXPECT_EQ(bankArchiveBytes(loaded.get(), BANK_CURRENT_VERSION), bytes);
        EXPECT_LE(loaded->_parts.count(), eCustomizationBank::MAX_PARTS);
        EXPECT_FALSE(loaded->_actors.isEmpty());
    }
}

TEST_F(BankDescription, ReadsEveryFieldAndSharesDeclaredItems) {
    eRef<eCustomizationBank> girl = readBankDescription("girl", sample("Girl_avatar"));
    EXPECT_EQ(girl->_modelFolder, "characters\\Girl_avatar");
    EXPECT_EQ(girl->_id, -2);
    ASSERT_EQ(girl->_actors.count(), 2);
    const CustomizationActor& npc = girl->_actors[1];
    EXPECT_EQ(npc.name, "Npc1");
    EXPECT_EQ(npc.prefix, "Npc1_");
    EXPECT_EQ(npc.bodyScale, 120);
    EXPECT_EQ(npc.headScale, 90);
    // Values run parallel to the parts: entry 2 is a predef id for _parts[2], and the -1 in entry
    // 3 means none for that part.
    EXPECT_EQ(npc.values[2], 301);
    EXPECT_EQ(npc.values[3], -1);
    EXPECT_EQ(girl->_actors[0].bodyScale, 100);

    const eCustomizationPart& hair = *girl->_parts[1];
    EXPECT_EQ(hair.getCount(), 4);
    EXPECT_EQ(hair.getItemName(3), "Long / Festival (private)");
    EXPECT_EQ(hair._groups[1]->_layerOrder, 1);
    EXPECT_EQ(hair._groups[1]->_meshes[0]->_name, "girl_hair_long");
    // Pointers are compared, not contents: both predefs must hold the one bitmap object declared
    // under their key.
    EXPECT_EQ(hair.findPredef(200)->_bitmap.get(), hair.findPredef(203)->_bitmap.get());
    // 350 and 140 are exact as floats, so no tolerance is needed.
    EXPECT_EQ(hair.findPredef(201)->_hls->_hue, 350.0f);
    EXPECT_EQ(hair.findPredef(201)->_hls->_saturation, 140.0f);

    const eCustomizationBitmap& shirt = *girl->_parts[2]->findPredef(300)->_bitmap;
    EXPECT_TRUE(shirt._hasSecondary);
    EXPECT_EQ(shirt._width, 64);
    EXPECT_EQ(girl->_parts[2]->findPredef(302)->_bitmap->_blendMode, 1);

    eRef<eCustomizationBank> horse = readBankDescription("horse", sample("Dovid"));
    EXPECT_EQ(horse->findPartIndex(eString("Saddle.western")), 3);
    // Both values are checked, so a reader that ignored the attribute would fail on one of them.
    EXPECT_FALSE(horse->_parts[3]->_requireCamera);
    EXPECT_TRUE(horse->_parts[0]->_requireCamera);
    EXPECT_EQ(horse->_parts[3]->firstPredefOfGroup(eString("Dark")), 1301);
    EXPECT_EQ(horse->_parts[1]->findPredef(1100)->_bitmap.get(), nullptr);
}

TEST_F(BankDescription, RefusesBrokenDescriptionsNamingTheFile) {
    // Messages are matched whole. 99999999999 is all digits but beyond a 32-bit int's 2147483647,
    // so it gets the same message as 7x; the actor with 21 values is one over the limit; and a bad
    // entry in a list is quoted alone, as "two" from '1 two'.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"<part name='x'/>", "b.xml: the root element is <part>, not <bank>."},
        {"", "b.xml: no <bank> element."},
        {"<bank><part><group>", "b.xml: <group> is not closed."},
        {"<bank><group/></bank>", "b.xml: <group> belongs inside <part>."},
        {"<bank><part><predef/></part></bank>", "b.xml: <predef> belongs inside <group>."},
        {"<bank><saddle/></bank>", "b.xml: unknown element <saddle>."},
        {"<bank><part colour='1'/></bank>", "b.xml: <part> has an unknown attribute 'colour'."},
        {"<bank><part id='7x'/></bank>", "b.xml: <part> id=\"7x\" is not a whole number."},
        {"<bank><part id='99999999999'/></bank>", "b.xml: <part> id=\"99999999999\" is not a whole number."},
        {"<bank><part showMeshes='yes'/></bank>", "b.xml: <part> showMeshes=\"yes\" is not 0 or 1."},
        {"<bank><hls key='a' hue='warm'/></bank>", "b.xml: <hls> hue=\"warm\" is not a number."},
        {"<bank><bitmap name='a.tga'/></bank>", "b.xml: <bitmap> has no key."},
        {"<bank><hls key='a'/><hls key='a'/></bank>", "b.xml: a second <hls> with key 'a'."},
        {"<bank><part><group><predef bitmap='coat'/></group></part></bank>",
         "b.xml: <predef> names the undeclared bitmap 'coat'."},
        {"<bank><actor name='A' values='1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21'/></bank>",
         "b.xml: <actor> 'A' has more than 20 values."},
        {"<bank><actor values='1 two'/></bank>", "b.xml: <actor> values=\"two\" is not a whole number."},
        {"<bank>text</bank>", "b.xml: text outside an attribute."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fatalMessage([&] { readBankDescription("b.xml", c.text); }), c.message);
    }
}

} // namespace
