/*
 * Checks how the asset manager loads banks, looks records up, tracks live actors and reports
 * duplicates. Each test writes small two-record bank archives into the fixture's media folder with
 * putBank, reads them back through load, and then queries the manager. The registered test classes
 * and the archive file access from SetUp must be in place before that. Banks keep their load
 * order, which the tests rely on when they index banks().
 */
#include "data/global_settings.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/tests/customisation_test_support.h"
#include "io/file_system.h"
#include "testing/archive_bytes.h"
#include "testing/leaks_ignored.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Live actors are only compared, never touched: any distinct addresses serve.
Actor* fakeActor(int n) {
    // Static storage keeps each address the same across calls, so two calls with the same n
    // compare equal; n must be 0 to 3.
    static char places[4];
    return reinterpret_cast<Actor*>(&places[n]);
}

// Owns a fresh manager per test; load returns what the manager printed, so a test can either
// compare the message or drop it.
class AssetManager : public MediaFolderTest {
protected:
    void SetUp() override {
        registerCustomisationTestClasses();
        installArchiveFileAccess();
    }
    void TearDown() override {
        manager.releaseBanks();
        // The flag is global and would otherwise make later tests look for the low bank.
        theGlobalSettings.wii = false;
    }

    // A bank of two records at the bank file of folder (with '/' separators).
    void putBank(const std::string& folder, const char* first, const char* firstPrefix, const char* second,
                 const char* secondPrefix, const char* file = "bank.car") {
        eRef<eCustomizationBank> bank = sampleBank();
        // Drops the sample's own records so that first and second sit at indices 0 and 1.
        bank->_actors = eArray<CustomizationActor>();
        bank->_actors.push(actorRecord(first, firstPrefix));
        bank->_actors.push(actorRecord(second, secondPrefix));
        bank->_modelFolder = eString((folder + "_model").c_str());
        put(folder + "/_customization/" + file, archiveBytes(bank.get(), BANK_CURRENT_VERSION));
    }
    std::string load(const char* folder) {
        return stdoutOf([&] { manager.loadBank(eString(folder)); });
    }

    eCustomisationAssetManager manager;
};

// The printed path keeps the caller's letter case, while the stored name is lower case. Lookups
// ignore case, accept either separator and collapse a doubled one.
TEST_F(AssetManager, LoadsABankUnderItsNormalisedFolderName) {
    putBank("characters/Girl_avatar", "My_Avatar", "G_", "Npc1", "N_");
    EXPECT_EQ(load("characters\\Girl_avatar"),
              " LOAD CUSTOMISATION BANK characters\\Girl_avatar\\_customization\\bank.car\n");
    ASSERT_EQ(manager.banks().count(), 1);
    EXPECT_EQ(manager.banks()[0]->_name, "characters\\girl_avatar");

    for (const char* spelling :
         {"characters\\Girl_avatar", "CHARACTERS/girl_AVATAR", "characters//Girl_avatar"})
        EXPECT_EQ(manager.getBank(eString(spelling)), manager.banks()[0].get()) << spelling;
    EXPECT_EQ(manager.getBank(eString("characters\\Boy_avatar")), nullptr);
}

// Only bank_low.car is written, so trying the ordinary file name would fail as a missing bank.
TEST_F(AssetManager, TheConsoleTargetReadsTheLowBank) {
    putBank("characters/Dovid", "Horse", "H_", "Pony", "P_", "bank_low.car");
    theGlobalSettings.wii = true;
    EXPECT_EQ(load("characters\\Dovid"),
              " LOAD CUSTOMISATION BANK characters\\Dovid\\_customization\\bank_low.car\n");
    EXPECT_EQ(manager.banks().count(), 1);
}

// A readable archive with the wrong root type is reported on stderr without an exception, and no
// bank is added.
TEST_F(AssetManager, RefusesARootThatIsNoBank) {
    eRef<eCustomizationPart> notABank = part("Saddle", {});
    put("characters/Boy_avatar/_customization/bank.car", archiveBytes(notABank.get(), BANK_CURRENT_VERSION));
    std::string errors = stderrOf([&] { load("characters\\Boy_avatar"); });
    EXPECT_EQ(errors,
              continuableError("characters\\Boy_avatar\\_customization\\bank.car: the root object is "
                               "eCustomizationPart, not an eCustomizationBank; the bank is not loaded."));
    EXPECT_EQ(manager.banks().count(), 0);
}

TEST_F(AssetManager, AMissingOrDamagedBankIsTheArchiveReadersError) {
    putBank("characters/Girl_avatar", "My_Avatar", "G_", "Npc1", "N_");
    std::string whole = contentOf("characters/Girl_avatar/_customization/bank.car");
    // Cutting the valid archive in half makes it damaged, whereas the Nobody folder has no file at
    // all; both must throw and leave the bank list empty.
    put("characters/Girl_avatar/_customization/bank.car", whole.substr(0, whole.size() / 2));
    // Declared before the loads so that it is in force while both of them throw.
    [[maybe_unused]] LeaksIgnored leaks;
    EXPECT_THROW(load("characters\\Girl_avatar"), eException);
    EXPECT_THROW(load("characters\\Nobody"), eException);
    EXPECT_EQ(manager.banks().count(), 0);
}

TEST_F(AssetManager, FindsActorsByNameWithoutCaseAndByPrefixExactly) {
    putBank("characters/Girl_avatar", "My_Avatar", "G_", "Npc1", "N_");
    putBank("characters/Dovid", "Horse", "H_", "Pony", "P_");
    load("characters\\Girl_avatar");
    load("characters\\Dovid");
    eCustomizationBank* girl = manager.banks()[0].get();
    eCustomizationBank* horse = manager.banks()[1].get();

    eCustomisationAssetManager::ActorMatch match = manager.findActor(eString("my_avatar"));
    EXPECT_EQ(match.bank, girl);
    // Compares addresses: the match must point at the record inside the bank, not at a copy.
    EXPECT_EQ(match.record, &girl->_actors[0]);
    EXPECT_EQ(manager.findActor(eString("PONY")).record, &horse->_actors[1]);
    EXPECT_EQ(manager.findActor(eString("Nobody")).bank, nullptr);

    // The hit lies in the second bank, so the search has to go past the first.
    EXPECT_EQ(manager.findActorByPrefix(eString("P_")), &horse->_actors[1]);
    EXPECT_EQ(manager.findActorByPrefix(eString("p_")), nullptr);

    eCustomisationAssetManager::ActorModel model = manager.findActorModel(eString("HORSE"));
    // The model folder comes back as the record's bank stores it, with its forward slash, unlike
    // the normalised bank name.
    EXPECT_EQ(model.modelFolder, "characters/Dovid_model");
    EXPECT_EQ(model.prefix, "H_");
    // An unknown actor gives two empty strings rather than an error.
    model = manager.findActorModel(eString("Nobody"));
    EXPECT_EQ(model.modelFolder, "");
    EXPECT_EQ(model.prefix, "");
}

TEST_F(AssetManager, RegistersLiveActorsOnTheFirstMatchingRecord) {
    putBank("characters/Girl_avatar", "My_Avatar", "G_", "Npc1", "N_");
    load("characters\\Girl_avatar");
    eCustomizationBank* girl = manager.banks()[0].get();
    manager.registerActor(eString("MY_AVATAR"), fakeActor(0));
    manager.registerActor(eString("npc1"), fakeActor(0));
    // No record has this name, so the registration must leave both records as they are.
    manager.registerActor(eString("Nobody"), fakeActor(1));
    EXPECT_EQ(girl->_actors[0].actor, fakeActor(0));
    EXPECT_EQ(girl->_actors[1].actor, fakeActor(0));

    // One actor under two names: unregistering clears the first record only.
    manager.unregisterActor(fakeActor(0));
    EXPECT_EQ(girl->_actors[0].actor, nullptr);
    EXPECT_EQ(girl->_actors[1].actor, fakeActor(0));
    // Unregistering an actor that no record holds changes nothing.
    manager.unregisterActor(fakeActor(2));
    EXPECT_EQ(girl->_actors[1].actor, fakeActor(0));
}

TEST_F(AssetManager, KeepsOneExtraCutsceneActorPerName) {
    manager.registerExtraRtcActor(eString("Cart"), fakeActor(0));
    manager.registerExtraRtcActor(eString("Dog"), fakeActor(1));
    // Registering a name again replaces its actor in place of adding an entry, so the count stays
    // at 2.
    manager.registerExtraRtcActor(eString("Cart"), fakeActor(2));
    ASSERT_EQ(manager.extraRtcActors().count(), 2);
    EXPECT_EQ(manager.findExtraRtcActor(eString("Cart")), fakeActor(2));
    // Unlike bank records, these names are matched with case.
    EXPECT_EQ(manager.findExtraRtcActor(eString("cart")), nullptr);

    // Removal goes by actor, not by name; Dog then becomes the first entry.
    manager.unregisterExtraRtcActor(fakeActor(2));
    ASSERT_EQ(manager.extraRtcActors().count(), 1);
    EXPECT_EQ(manager.extraRtcActors()[0].name, "Dog");
    EXPECT_EQ(manager.findExtraRtcActor(eString("Cart")), nullptr);
    manager.unregisterExtraRtcActor(fakeActor(3));
    EXPECT_EQ(manager.extraRtcActors().count(), 1);
}

// In each case names and prefixes 0 and 1 go into the girl bank, 2 and 3 into the horse bank.
TEST_F(AssetManager, ReportsNamesAndPrefixesUsedTwice) {
    struct Case {
        const char* what;
        const char* names[4];
        const char* prefixes[4];
        std::string expected;
    };
    // Messages quote the normalised bank names, so these are lower case although the folders are
    // not.
    const std::string girl = "characters\\girl_avatar", horse = "characters\\dovid";
    // Duplicates are found without regard to case, prefixes included, although findActorByPrefix
    // is exact. The message quotes the earlier record's spelling, 'B' for B and b. Empty prefixes
    // count as equal, and a pair sharing both reports the name before the prefix.
    const Case cases[] = {
        {"all distinct", {"A", "B", "C", "D"}, {"a_", "b_", "c_", "d_"}, ""},
        {"a name across banks, other case",
         {"A", "B", "b", "D"},
         {"a_", "b_", "c_", "d_"},
         continuableError("Customization Actor 'B' already in use. (In bank '" + girl + "' and bank '" +
                          horse + "').")},
        {"a prefix inside one bank",
         {"A", "B", "C", "D"},
         {"x_", "X_", "c_", "d_"},
         continuableError("Customization Prefix 'x_' already in use. (In bank '" + girl + "' and bank '" +
                          girl + "').")},
        {"empty prefixes, and one pair with both",
         {"A", "B", "a", "D"},
         {"", "b_", "", "d_"},
         continuableError("Customization Actor 'A' already in use. (In bank '" + girl + "' and bank '" +
                          horse + "').") +
             continuableError("Customization Prefix '' already in use. (In bank '" + girl + "' and bank '" +
                              horse + "').")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putBank("characters/Girl_avatar", c.names[0], c.prefixes[0], c.names[1], c.prefixes[1]);
        putBank("characters/Dovid", c.names[2], c.prefixes[2], c.names[3], c.prefixes[3]);
        load("characters\\Girl_avatar");
        load("characters\\Dovid");
        EXPECT_EQ(stderrOf([&] { manager.checkActorNames(); }), c.expected);
        // The next case reuses the same folders; banks left loaded would add their own duplicates
        // to its output.
        manager.releaseBanks();
    }
}

} // namespace
