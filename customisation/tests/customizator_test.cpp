#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/framework/progress/level_list.h"
#include "lang/random.h"
#include "platform/memory.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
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
        for (const eRef<eCustomizationPart>& p : bank->_parts)
            p->_requireCamera = false;
        return bank;
    }
    std::vector<std::int32_t> values() const {
        return std::vector<std::int32_t>(gadget->selection.values, gadget->selection.values + 4);
    }
    static std::vector<std::int32_t> block(const char* name) {
        std::int32_t stored[CustomizatorSelection::PARTS];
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
    EXPECT_EQ(gadget->selection.entries[0].link, 0);
    EXPECT_EQ(gadget->selection.entries[1].link, -1);
    EXPECT_EQ(gadget->selection.entries[2].link, 0);
    EXPECT_EQ(gadget->selection.entries[3].link, -1);
    EXPECT_EQ(values(), (std::vector<std::int32_t>{1, 4, 5, 7}));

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
    EXPECT_EQ(values(), (std::vector<std::int32_t>{1, 8, -1, -1}));
    std::uint32_t seed = randomInt15Seed();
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
    third->selection.values[3] = -1;

    gadget->customizeFromOther(other.get());
    EXPECT_TRUE(gadget->customizedFromOther);
    EXPECT_FALSE(gadget->usesSaveBlock());
    EXPECT_EQ(values(), (std::vector<std::int32_t>{2, 4, 6, 7}));
    gadget->customizeFromOther(third.get());
    EXPECT_EQ(values(), (std::vector<std::int32_t>{2, 4, 6, 7}));
    // The borrowed selection never reaches the block.
    EXPECT_EQ(block("Pony"), (std::vector<std::int32_t>{1, 4, 5, 7}));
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
    gadget->hidePartByName(eString("Saddle"));
    gadget->restartSession();
    EXPECT_TRUE(gadget->performed);
    EXPECT_TRUE(saddle->isEnabled());

    gadget->hidePartByName(eString("Saddle"));
    gadget->restartSession();
    EXPECT_FALSE(saddle->isEnabled());
    gadget->performCustomization(false, true);
    EXPECT_FALSE(saddle->isEnabled());
    gadget->showPartByName(eString("saddle"));
    EXPECT_TRUE(saddle->isEnabled());
}

} // namespace
