/*
 * Round-trips a sample bank through archive bytes at several versions, and asks banks and parts
 * built in place for their predefs, actor records and part indices. A bank holds parts and actor
 * records, a part holds groups, and a group holds predefs that may point at a bitmap layer and a
 * colour change. One predef may sit in several groups, so the tests also pin which place a lookup
 * reports. The item classes are registered in the fixture's set-up, before a test builds or reads
 * anything.
 */
#include "customisation/customization_bitmap.h"
#include "customisation/customization_items.h"
#include "customisation/tests/customisation_test_support.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CustomizationItems : public FatalReportTest {
protected:
    void SetUp() override { registerCustomisationTestClasses(); }
};

// A flag that turns true in one row stays true in the rows after it: 168 adds the secondary image
// and the private mark, 174 the layer size, blend mode and camera flag, 175 the actor records and
// 176 their scales. A new stored field needs a flag here and a row for the first version that
// carries it.
struct VersionCase {
    int version;
    bool actors;
    bool scales;
    bool secondary;
    bool sizes;
    bool blendMode;
    bool privateFlag;
    bool cameraFlag;
};

// Each row: which stored fields an archive of that version carries; the others read as defaults.
const VersionCase VERSION_CASES[] = {
    {165, false, false, false, false, false, false, false},
    {168, false, false, true, false, false, true, false},
    {174, false, false, true, true, true, true, true},
    {175, true, false, true, true, true, true, true},
    {176, true, true, true, true, true, true, true},
    {177, true, true, true, true, true, true, true},
};

TEST_F(CustomizationItems, ReadsEveryVersionWithTheDefaultsOfMissingFields) {
    for (const VersionCase& c : VERSION_CASES) {
        SCOPED_TRACE(c.version);
        // The sample is written as version c.version, so newer fields are left out of the bytes,
        // and then read with the full range of accepted versions. What is checked below is
        // therefore the reader's handling of an old archive, not a bank that was trimmed in
        // memory.
        eRef<eCustomizationBank> bank = readArchive<eCustomizationBank>(
            archiveBytes(sampleBank().get(), c.version), BANK_OLDEST_VERSION, BANK_CURRENT_VERSION);
        ASSERT_TRUE(bank);
        EXPECT_EQ(bank->_name, "stored name");
        EXPECT_EQ(bank->_id, -2);
        EXPECT_EQ(bank->_modelFolder, c.actors ? "characters\\Girl_model" : "");
        ASSERT_EQ(bank->_actors.count(), c.actors ? 1 : 0);
        if (c.actors) {
            const CustomizationActor& record = bank->_actors[0];
            EXPECT_EQ(record.name, "My_Avatar");
            EXPECT_EQ(record.prefix, "G_");
            EXPECT_EQ(record.values[0], 11);
            EXPECT_EQ(record.values[1], -1);
            EXPECT_EQ(record.values[19], 42);
            // Version 175 is the case to watch: the record is there but its scales are not, so
            // both come back as 100 instead of the stored 120 and 90.
            EXPECT_EQ(record.bodyScale, c.scales ? 120 : 100);
            EXPECT_EQ(record.headScale, c.scales ? 90 : 100);
            EXPECT_EQ(record.actor, nullptr);
        }

        ASSERT_EQ(bank->_parts.count(), 1);
        const eCustomizationPart& saddle = *bank->_parts[0];
        // The sample stores false here while a new part starts with true, so a missing field
        // (true) can be told from one that was read (false). Fields tested this way need a sample
        // value that differs from the default.
        EXPECT_EQ(saddle._requireCamera, !c.cameraFlag);
        EXPECT_FALSE(saddle._showMeshes);
        ASSERT_EQ(saddle._groups.count(), 3);
        const eCustomizationGroup& leather = *saddle._groups[0];
        EXPECT_EQ(leather._layerOrder, 3);
        ASSERT_EQ(leather._meshes.count(), 2);
        EXPECT_EQ(leather._meshes[1]->_name, "saddle_b");
        ASSERT_EQ(leather._predefs.count(), 2);
        EXPECT_EQ(leather._predefs[1]->_private, c.privateFlag);

        // The layer and the colour change shared by two predefs come back shared.
        const eCustomizationPredef& brown = *leather._predefs[0];
        // Pointers are compared, not contents: two equal copies would fail. Sharing must survive
        // the archive, or a change to the layer of one predef would no longer reach the other.
        EXPECT_EQ(brown._bitmap.get(), leather._predefs[1]->_bitmap.get());
        EXPECT_EQ(brown._hls.get(), leather._predefs[1]->_hls.get());
        EXPECT_EQ(saddle._groups[2]->_predefs[0]->_bitmap.get(), nullptr);

        const eCustomizationBitmap& layer = *brown._bitmap;
        EXPECT_EQ(layer._name, "saddle.tga");
        EXPECT_EQ(layer._x, 4);
        EXPECT_EQ(layer._y, 8);
        ASSERT_TRUE(layer._image);
        EXPECT_EQ(layer._image->getPixel(1, 2, false, false), 0x80402010u);
        EXPECT_EQ(layer._hasSecondary, c.secondary);
        // The flag and the image have to agree; before version 168 the flag is false and the image
        // pointer is null.
        EXPECT_EQ(layer._secondaryImage.get() != nullptr, c.secondary);
        EXPECT_EQ(layer._width, c.sizes ? 64 : 0);
        EXPECT_EQ(layer._height, c.sizes ? 32 : 0);
        EXPECT_EQ(layer._blendMode, c.blendMode ? 2 : 0);

        const eCustomizationHLS& colour = *brown._hls;
        EXPECT_EQ(colour._hue, 30.0f);
        EXPECT_EQ(colour._lightness, 120.0f);
        EXPECT_EQ(colour._saturation, 80.0f);
    }
}

TEST_F(CustomizationItems, NewItemsCarryTheirDefaults) {
    eRef<eCustomizationItem> plain(new eCustomizationItem);
    EXPECT_EQ(plain->_name, "undefined");
    EXPECT_EQ(plain->_id, -1);
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    EXPECT_EQ(bank->_id, -2);
    eRef<eCustomizationHLS> colour(new eCustomizationHLS);
    EXPECT_EQ(colour->_lightness, 100.0f);
    EXPECT_EQ(colour->_saturation, 100.0f);
    eRef<eCustomizationPart> part(new eCustomizationPart);
    EXPECT_TRUE(part->_requireCamera);
    EXPECT_TRUE(part->_showMeshes);
    CustomizationActor record;
    EXPECT_EQ(record.values[0], -1);
    EXPECT_EQ(record.values[19], -1);
    EXPECT_EQ(record.bodyScale, 100);
}

TEST_F(CustomizationItems, APartEnumeratesThePredefsOfItsGroupsInOrder) {
    eRef<eCustomizationPredef> shared = predef("Shared", 21);
    // Three groups of 2, 0 and 2 predefs give four choices. The shared predef counts once for each
    // group it is in, and the empty group takes up no index.
    eRef<eCustomizationPart> tack =
        part("Tack", {group("A", {predef("One", 20), shared}), group("Empty", {}),
                      group("B", {shared, predef("Hidden", 22, nullptr, nullptr, true)})});

    EXPECT_EQ(tack->getName(), "Tack");
    ASSERT_EQ(tack->getCount(), 4);
    const char* names[] = {"A / One", "A / Shared", "B / Shared", "B / Hidden (private)"};
    const int values[] = {20, 21, 21, 22};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tack->getItemName(i), names[i]) << i;
        EXPECT_EQ(tack->getItemValue(i), values[i]) << i;
    }
    // Index 2 is the first choice after the two of A. It must report the third group, _groups[2],
    // which shows that the empty group is stepped over and not returned.
    EXPECT_EQ(tack->getPredefByIdx(2).group, tack->_groups[2].get());

    // A predef in two groups is found, and named, by its first place.
    EXPECT_EQ(tack->findPredef(21), shared.get());
    EXPECT_EQ(tack->findGroupNameOf(21), "A");
    EXPECT_EQ(tack->findPredef(99), nullptr);
    EXPECT_EQ(tack->findGroupNameOf(99), "");

    // The result is the value of the group's first predef, with -1 both for a group without
    // predefs and for an unknown name. Case and trailing spaces count, so "b" and "A " find
    // nothing.
    EXPECT_EQ(tack->firstPredefOfGroup(eString("B")), 21);
    EXPECT_EQ(tack->firstPredefOfGroup(eString("Empty")), -1);
    EXPECT_EQ(tack->firstPredefOfGroup(eString("b")), -1);
    EXPECT_EQ(tack->firstPredefOfGroup(eString("A ")), -1);
}

TEST_F(CustomizationItems, AChoiceIndexOutsideThePartIsFatal) {
    eRef<eCustomizationPart> tack = part("Tack", {group("A", {predef("One", 20)})});
    // With one predef the valid range is just 0, so -1 and 1 are the nearest indices on either
    // side. The message carries the part's name and the index that failed.
    for (int index : {-1, 1}) {
        EXPECT_EQ(fatalMessage([&] { tack->getPredefByIdx(index); }),
                  "Tack: getPredefByIdx(): FAILED for ith=" + std::to_string(index));
    }
    eRef<eCustomizationPart> bare = part("Bare", {group("Empty", {})});
    EXPECT_EQ(bare->getCount(), 0);
    EXPECT_EQ(fatalMessage([&] { bare->getPredefByIdx(0); }), "Bare: getPredefByIdx(): FAILED for ith=0");
}

TEST_F(CustomizationItems, BankLookupsMatchNamesExactly) {
    eRef<eCustomizationBank> bank = sampleBank();
    bank->_actors.push(actorRecord("Npc1", "N_"));
    bank->_parts.push(part("Saddle", {}));
    // The sample bank already has one record, so the pushed one is at index 1. The pointer
    // returned leads into the bank's own array and not to a copy.
    EXPECT_EQ(bank->findActorRecord(eString("Npc1")), &bank->_actors[1]);
    EXPECT_EQ(bank->findActorRecord(eString("npc1")), nullptr);
    // The bank now holds two parts called "Saddle"; the first one, at index 0, wins.
    EXPECT_EQ(bank->findPartIndex(eString("Saddle")), 0);
    EXPECT_EQ(bank->findPartIndex(eString("saddle")), -1);
}

TEST_F(CustomizationItems, ABankWithMorePartsThanASelectionHoldsIsCutWithAnError) {
    eRef<eCustomizationBank> bank = sampleBank();
    bank->setName(eString("characters\\dovid"));
    // Starts at 1 because the sample bank brings a part of its own, which fills the bank to
    // exactly MAX_PARTS. A count equal to the limit must pass without a word on stderr; the 21st
    // part brings the report, while the returned count stays 20.
    for (int i = 1; i < eCustomizationBank::MAX_PARTS; ++i)
        bank->_parts.push(part("Extra", {}));
    std::string quiet = stderrOf([&] { EXPECT_EQ(bank->boundPartCount(), 20); });
    EXPECT_EQ(quiet, "");

    bank->_parts.push(part("One too many", {}));
    std::string reported = stderrOf([&] { EXPECT_EQ(bank->boundPartCount(), 20); });
    EXPECT_TRUE(contains(reported,
                         "Customization bank 'characters\\dovid' has 21 parts; only the first 20 are used."))
        << reported;
}

} // namespace
