/*
 * Drives customizator gadgets on hand-built actors and banks: choosing a predef per part, carrying
 * linked parts along, storing the selection in a save block, borrowing another gadget's selection,
 * hiding parts and previewing. A bank is set first, which fills the selection with first choices;
 * performing then corrects the values and, where a block name is given, saves them. The second
 * fixture loads a bank from a media folder and dresses several prefixed sets of meshes from a
 * comma-separated string. Save blocks live in the global game object, so that fixture empties the
 * store before each test.
 */
#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/framework/progress/level_list.h"
#include "io/file_system.h"
#include "lang/random.h"
#include "platform/memory.h"
#include "script/runtime/actor/actor.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class Customizator : public FatalReportTest {
protected:
    void SetUp() override {
        registerCustomisationTestClasses();
        tempArea_init();
        actor = new Actor;
        actor->setName(eString("Pony"));
        gadget = new eCustomizator;
        // The qualified call runs the base class's begin() directly and bypasses any override, so
        // the gadget is tied to its actor and the test decides when a bank is set and a look
        // performed. TearDown() ends it in the same way.
        gadget->Gadget::begin(actor.get(), nullptr);
    }
    void TearDown() override { gadget->Gadget::end(actor.get(), nullptr); }

    // Saddle.leather and Saddle.western on groups Light and Dark (leather's Dark has two predefs),
    // Bridle, and ".odd" whose leading '.' joins nothing.
    static eRef<eCustomizationBank> saddles(bool leatherHasDark = true) {
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        bank->setName(eString("characters\\pony"));
        if (leatherHasDark)
            bank->_parts.push(
                part("Saddle.leather", {group("Light", {predef("Tan", 1)}),
                                        group("Dark", {predef("Brown", 2), predef("Black", 3)})}));
        else
            bank->_parts.push(part("Saddle.leather", {group("Light", {predef("Tan", 1)})}));
        bank->_parts.push(part("Bridle", {group("Plain", {predef("Rope", 4)})}));
        bank->_parts.push(part("Saddle.western", {group("Light", {predef("Natural", 5)}),
                                                  group("Dark", {predef("Walnut", 6)})}));
        bank->_parts.push(part(".odd", {group("Any", {predef("One", 7)})}));
        // New parts start with _requireCamera true, and these tests supply no camera, so the flag
        // is cleared on every part before a gadget sees the bank.
        for (const eRef<eCustomizationPart>& p : bank->_parts)
            p->_requireCamera = false;
        return bank;
    }
    // Just the first four slots are compared, one for each part of saddles(). A bank with fewer
    // parts leaves -1 in the rest.
    std::vector<std::int32_t> values() const {
        return std::vector<std::int32_t>(gadget->selection.values, gadget->selection.values + 4);
    }
    static std::vector<std::int32_t> block(const char* name) {
        std::int32_t stored[CustomizatorSelection::PARTS];
        // readSaveBlock() returns true on failure. An absent block then becomes an empty vector,
        // which cannot equal the four expected values.
        if (theGame.readSaveBlock(name, stored, sizeof stored))
            return {};
        return std::vector<std::int32_t>(stored, stored + 4);
    }

    eRef<Actor> actor;
    eRef<eCustomizator> gadget;
};

TEST_F(Customizator, LinksPartsSharingTheirPrefixAndCarriesThemToTheSameGroup) {
    eRef<eCustomizationBank> bank = saddles();
    gadget->setBank(bank.get(), nullptr);
    EXPECT_EQ(gadget->selection.linkCount, 1);
    // Parts 0 and 2 share the text before the '.', "Saddle", and so get the same link number 0.
    // Parts that join nothing have -1, and linkCount counts the links and not the parts in them.
    EXPECT_EQ(gadget->selection.entries[0].link, 0);
    EXPECT_EQ(gadget->selection.entries[1].link, -1);
    EXPECT_EQ(gadget->selection.entries[2].link, 0);
    EXPECT_EQ(gadget->selection.entries[3].link, -1);
    EXPECT_EQ(values(), (std::vector<std::int32_t>{1, 4, 5, 7}));
    // Each part is a property of the gadget, stored in its value.
    ASSERT_EQ(gadget->getTypeInfo(), &gadget->typeRecord);
    // The type record belongs to this gadget and its properties follow the bank's part order, so
    // property 2 writes straight into selection.values[2]. The part itself serves as the list of
    // choices.
    const eTypeProperty& western = gadget->typeRecord.property(2);
    EXPECT_EQ(western.name, "Saddle.western");
    EXPECT_EQ(western.enumDesc(), static_cast<eINgEnumDesc*>(bank->_parts[2].get()));
    EXPECT_EQ(western.fieldIn(gadget.get()), &gadget->selection.values[2]);

    // Western moves to Dark: leather follows to the first predef of its own Dark.
    gadget->performCustomization(false, true);
    gadget->selection.values[2] = 6;
    gadget->performCustomization(false, true);
    EXPECT_EQ(values(), (std::vector<std::int32_t>{2, 4, 6, 7}));
    // Already on Dark, leather keeps its choice; a value of no predef falls back to the first.
    gadget->selection.values[0] = 3;
    gadget->selection.values[1] = 99;
    gadget->performCustomization(false, true);
    EXPECT_EQ(values(), (std::vector<std::int32_t>{3, 4, 6, 7}));

    // Here leather has no Dark group at all. When western goes to 6, leather has nothing to follow
    // to and ends at -1, no choice, instead of staying on Light.
    eRef<eCustomizationBank> noDark = saddles(false);
    gadget->setBank(noDark.get(), nullptr);
    gadget->performCustomization(false, true);
    gadget->selection.values[2] = 6;
    gadget->performCustomization(false, true);
    EXPECT_EQ(values(), (std::vector<std::int32_t>{-1, 4, 6, 7}));
}

TEST_F(Customizator, RandomDefaultsAvoidPrivatePredefsUnlessAllArePrivate) {
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    bank->_parts.push(
        part("Coat", {group("All", {predef("Secret", 1, nullptr, nullptr, true), predef("Bay", 2),
                                    predef("Hidden", 3, nullptr, nullptr, true)})}));
    bank->_parts.push(part("Mane", {group("All", {predef("Only", 8, nullptr, nullptr, true)})}));
    bank->_parts.push(part("Empty", {}));
    for (const eRef<eCustomizationPart>& p : bank->_parts)
        p->_requireCamera = false;
    gadget->setBank(bank.get(), nullptr);
    // Setting the bank takes the first predef even if it is private, hence 1 for Coat. The random
    // choice below is what avoids private ones. Part 2 has no predefs and slot 3 no part, so both
    // hold -1.
    EXPECT_EQ(values(), (std::vector<std::int32_t>{1, 8, -1, -1}));
    // The random seed is global, so it is kept here and put back at the end for the tests that
    // follow. The checks in the loop are EXPECTs, which do not return early and so cannot skip the
    // restore.
    std::uint32_t seed = randomInt15Seed();
    // Two of Coat's three predefs are private, so a choice that ignored the mark would almost
    // surely show within 39 seeds.
    for (std::uint32_t s = 1; s < 40; ++s) {
        setRandomInt15Seed(s);
        gadget->choosePartValues(true);
        EXPECT_EQ(gadget->selection.values[0], 2) << s;
        EXPECT_EQ(gadget->selection.values[1], 8) << s;
        EXPECT_EQ(gadget->selection.values[2], -1) << s;
    }
    setRandomInt15Seed(seed);
}

TEST_F(Customizator, StoresItsSelectionUnderTheActorsNameAndBorrowsOnce) {
    eRef<eCustomizationBank> bank = saddles();
    // The pattern is filled in from the actor, which SetUp() named "Pony", so actors with
    // different names get different blocks.
    gadget->savegameId = "$(Name)";
    EXPECT_EQ(gadget->getSaveBlockName(), "Pony");
    gadget->setBank(bank.get(), nullptr);
    gadget->performCustomization(false, true);
    EXPECT_EQ(block("Pony"), (std::vector<std::int32_t>{1, 4, 5, 7}));

    eRef<eCustomizator> other(new eCustomizator);
    other->setBank(bank.get(), nullptr);
    other->selection.values[0] = 2;
    other->selection.values[2] = 6;
    eRef<eCustomizator> third(new eCustomizator);
    third->setBank(bank.get(), nullptr);
    // Gives the third gadget {1, 4, 5, -1}, which differs from both the own and the first borrowed
    // selection, so a second borrow that took effect would be seen.
    third->selection.values[3] = -1;

    gadget->customizeFromOther(other.get());
    EXPECT_TRUE(gadget->customizedFromOther);
    EXPECT_FALSE(gadget->usesSaveBlock());
    EXPECT_EQ(values(), (std::vector<std::int32_t>{2, 4, 6, 7}));
    // Already borrowing, the gadget ignores this call. Otherwise the borrowed values would take
    // the place of the own selection that has to come back later.
    gadget->customizeFromOther(third.get());
    EXPECT_EQ(values(), (std::vector<std::int32_t>{2, 4, 6, 7}));
    // The borrowed selection never reaches the block.
    EXPECT_EQ(block("Pony"), (std::vector<std::int32_t>{1, 4, 5, 7}));
    // The own selection is restored as the block holds it, which is why nothing may be written
    // there while usesSaveBlock() is false.
    gadget->uncustomizeFromOther();
    EXPECT_FALSE(gadget->customizedFromOther);
    EXPECT_EQ(values(), (std::vector<std::int32_t>{1, 4, 5, 7}));
}

TEST_F(Customizator, WithoutASaveBlockTheOwnSelectionComesBackFromMemory) {
    eRef<eCustomizationBank> bank = saddles();
    gadget->setBank(bank.get(), nullptr);
    gadget->selection.values[1] = 4;
    gadget->selection.values[3] = 7;
    eRef<eCustomizator> other(new eCustomizator);
    other->setBank(bank.get(), nullptr);
    other->selection.values[0] = 2;
    other->selection.values[2] = 6;

    // No savegameId is set here, so the gadget must remember {1, 4, 5, 7} itself before it takes
    // over {2, 4, 6, 7}.
    gadget->customizeFromOther(other.get());
    EXPECT_EQ(values(), (std::vector<std::int32_t>{2, 4, 6, 7}));
    gadget->uncustomizeFromOther();
    EXPECT_EQ(values(), (std::vector<std::int32_t>{1, 4, 5, 7}));

    // Another bank's selection is refused, naming both banks.
    eRef<eCustomizationBank> foreign = saddles();
    foreign->setName(eString("characters\\foal"));
    eRef<eCustomizator> stranger(new eCustomizator);
    stranger->setBank(foreign.get(), nullptr);
    std::string warned = stderrOf([&] { gadget->customizeFromOther(stranger.get()); });
    EXPECT_TRUE(contains(warned, "characters\\pony")) << warned;
    EXPECT_TRUE(contains(warned, "characters\\foal")) << warned;
    EXPECT_FALSE(gadget->customizedFromOther);
}

TEST_F(Customizator, TheFirstLookIsBakedOnceAndShowsPartsHiddenBefore) {
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    bank->_parts.push(part("Saddle", {group("Plain", {predef("Tan", 1)}, {"saddle"})}));
    bank->_parts[0]->_requireCamera = false;
    auto* saddle = new eTriMesh;
    saddle->setName(eString("saddle"));
    actor->attachChild(saddle);
    gadget->setBank(bank.get(), nullptr);
    // Hidden before anything was performed: the first session bakes the look and shows the mesh
    // again. After that, neither a restart nor another perform brings back a part that was hidden.
    gadget->hidePartByName(eString("Saddle"));
    gadget->restartSession();
    EXPECT_TRUE(gadget->performed);
    EXPECT_TRUE(saddle->isEnabled());

    gadget->hidePartByName(eString("Saddle"));
    gadget->restartSession();
    EXPECT_FALSE(saddle->isEnabled());
    gadget->performCustomization(false, true);
    EXPECT_FALSE(saddle->isEnabled());
    // The part is called "Saddle", so this lookup ignores case, unlike the bank's findPartIndex().
    gadget->showPartByName(eString("saddle"));
    EXPECT_TRUE(saddle->isEnabled());
}

TEST_F(Customizator, APreviewPutsBackTheSelectionTexturesAndVisibility) {
    eRef<eCustomizationBank> bank = saddles();
    gadget->setBank(bank.get(), nullptr);
    eRef<eBitmap> baked(new eBitmap(4, 4, eBitmap::RGBA8));
    auto* coat = new eTriMesh;
    coat->setName(eString("coat"));
    // The temporary reference keeps the new material alive until the end of this statement, by
    // which time the mesh has to hold its own.
    coat->setMaterial(eRef<eMaterial>(new eMaterial(baked.get())).get());
    coat->setEnabled(true);
    actor->attachChild(coat);
    // Has no material set and starts disabled. It shows that visibility is restored mesh by mesh
    // to what it was, and not simply switched on.
    auto* bare = new eTriMesh;
    bare->setName(eString("bare"));
    bare->setEnabled(false);
    actor->attachChild(bare);

    // Takes the snapshot, so the meshes must be attached and in their normal state by now.
    // Everything changed until endPreview() is undone: the value 99 returns to 4, the bitmap to
    // baked, and both enabled flags swap back.
    gadget->beginPreview();
    EXPECT_TRUE(gadget->previewActive);
    gadget->selection.values[1] = 99;
    eRef<eBitmap> preview(new eBitmap(2, 2, eBitmap::RGBA8));
    coat->getMaterial()->layers[0]->bitmap = preview;
    coat->setEnabled(false);
    bare->setEnabled(true);
    gadget->endPreview();

    EXPECT_FALSE(gadget->previewActive);
    EXPECT_EQ(gadget->selection.values[1], 4);
    EXPECT_EQ(coat->getMaterial()->layers[0]->bitmap.get(), baked.get());
    EXPECT_TRUE(coat->isEnabled());
    EXPECT_FALSE(bare->isEnabled());
    EXPECT_TRUE(gadget->previewImages.empty());
}

class MultiCustomizator : public MediaFolderTest {
protected:
    void SetUp() override {
        registerCustomisationTestClasses();
        installArchiveFileAccess();
        tempArea_init();
        // The store is part of the global game object; a block left by another test would be taken
        // for the player's saved choice. The cast is needed because saveBlocks() gives a const
        // reference.
        const_cast<eNamedBlockStore&>(theGame.saveBlocks()).clearBlockStore();
        // Coat: group A shows "body", group B "cape"; presets My_Avatar (G_, A), Npc1 (N_, B).
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        eRef<eCustomizationPart> coat = part(
            "Coat", {group("A", {predef("Bay", 1)}, {"body"}), group("B", {predef("Grey", 2)}, {"cape"})});
        coat->_requireCamera = false;
        bank->_parts.push(coat);
        bank->_actors.push(actorRecord("My_Avatar", "G_", 1));
        bank->_actors.push(actorRecord("Npc1", "N_", 2));
        put("characters/multi/_customization/bank.car", archiveBytes(bank.get(), BANK_CURRENT_VERSION));
        // Loads the bank through the manager from the file just written, with stdout captured to
        // keep the test log quiet.
        stdoutOf([] { theCustomisationManager.loadBank(eString("characters\\multi")); });
        actor = new Actor;
        // All four meshes start enabled, so one that is hidden later was hidden by the gadget. The
        // prefixes G_ and N_ let two presets share the bank's mesh names "body" and "cape" within
        // one actor.
        for (const char* name : {"G_body", "G_cape", "N_body", "N_cape"}) {
            auto* mesh = new eTriMesh;
            mesh->setName(eString(name));
            mesh->setEnabled(true);
            actor->attachChild(mesh);
        }
        gadget = new eMultiCustomizator;
        gadget->Gadget::begin(actor.get(), nullptr);
    }
    void TearDown() override {
        // The reverse of SetUp(): the gadget ends before the manager releases the bank it was
        // dressed from.
        gadget->Gadget::end(actor.get(), nullptr);
        theCustomisationManager.releaseBanks();
    }
    // The name must exist in the actor, as the found node is used without a null check.
    bool shown(const char* name) { return actor->findNode(eString(name))->isEnabled(); }
    static bool hasBlock(const char* name) {
        const eNamedBlockStore& store = theGame.saveBlocks();
        // The count is also held to MAX_BLOCKS, so the loop stays within the directory whatever
        // count says.
        for (std::uint32_t i = 0; i < store.count && i < std::uint32_t(eNamedBlockStore::MAX_BLOCKS); ++i)
            if (std::strcmp(store.directory[i].name, name) == 0)
                return true;
        return false;
    }

    eRef<Actor> actor;
    eRef<eMultiCustomizator> gadget;
};

TEST_F(MultiCustomizator, DressesEachPresetPieceAndKeepsThePlayersOwnInTheSave) {
    // The player's own block already chose B.
    std::int32_t own[CustomizatorSelection::PARTS];
    for (std::int32_t& value : own)
        value = -1;
    // Record and block disagree on purpose: the record says 1 (body), the block 2 (cape). G_cape
    // showing proves that the block wins.
    own[0] = 2;
    theGame.writeSaveBlock("My_Avatar", own, sizeof own);

    // The piece without '@' and the empty one do not stop those after them. An unknown name is
    // reported with its '@'.
    std::string reported = stderrOf([&] { gadget->dressCharacters(eString("x,@My_Avatar,,@Npc1,@Ghost")); });
    EXPECT_TRUE(contains(reported, "GameActor '@Ghost' not found in theCustomisationManager.")) << reported;
    EXPECT_FALSE(shown("G_body"));
    EXPECT_TRUE(shown("G_cape"));
    EXPECT_FALSE(shown("N_body"));
    EXPECT_TRUE(shown("N_cape"));
    std::int32_t stored[CustomizatorSelection::PARTS];
    ASSERT_FALSE(theGame.readSaveBlock("My_Avatar", stored, sizeof stored));
    EXPECT_EQ(std::memcmp(stored, own, sizeof own), 0);
    // Npc1 is dressed from its record and leaves no block behind, while the player's block is
    // unchanged to the byte.
    EXPECT_FALSE(hasBlock("Npc1"));
}

TEST_F(MultiCustomizator, APlayersPresetWithoutABlockStartsFromTheRecord) {
    // The lower-case name still finds the record "My_Avatar". With no block to read, the record's
    // choice 1 is used and then saved under the name as the string spells it.
    gadget->dressCharacters(eString("@my_avatar"));
    EXPECT_TRUE(shown("G_body"));
    EXPECT_FALSE(shown("G_cape"));
    std::int32_t stored[CustomizatorSelection::PARTS];
    ASSERT_FALSE(theGame.readSaveBlock("my_avatar", stored, sizeof stored));
    EXPECT_EQ(stored[0], 1);
    // The bank has a single part, yet slot 19 is saved with the record's value as well, so the
    // whole record is copied and not just the slots in use.
    EXPECT_EQ(stored[19], 42);
}

} // namespace
