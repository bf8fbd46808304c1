// Breeding a foal from two horses over one bank: each named part's rule (one group copies, two
// groups swap at the same position or the last, an unknown value starts at the first), the
// values the rule leaves alone, the missing-part warning once, "next" without a parent, and
// parents over other banks.
#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "game/screens/crossbreeding.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "io/file_system.h"
#include "script/runtime/actor/script.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These serve as indexes into selection.values, so their order must be the order in which
// putBank() pushes the parts.
enum Part { COAT, HEAD_PATTERN, MANE, EYES, LEG_PATTERN, COAT_PATTERN, PARTS };

class Crossbreeding : public MediaFolderTest {
protected:
    // The order counts: archive access must be installed before the banks are loaded, and bank "a"
    // must be loaded before addHorse() asks for it.
    void SetUp() override {
        registerScreenTestClasses();
        installArchiveFileAccess();
        putBank("horses/a");
        putBank("horses/b");
        for (const char* name : {"foal", "hero", "second"})
            horses.push_back(addHorse(name));
        screen = new eUICrossbreeding2;
        // The screen is told not to use its own preview actors, so the tests hand the three horses
        // over themselves. With the flag left as it is, begin() looks for the preview, as the last
        // test shows.
        screen->_useCrossbreadingActors = false;
        screen->begin(nullptr, nullptr);
    }
    void TearDown() override {
        screen->end(nullptr, nullptr);
        screen = nullptr;
        // The customizators are ended while their owners are still alive; the actors are let go
        // after them and the banks last. The qualified call runs the base class's end(), the
        // counterpart of the begin() in addHorse().
        for (eRef<eCustomizator>& c : horses)
            c->Gadget::end(c->owner(), nullptr);
        horses.clear();
        actors.clear();
        theCustomisationManager.releaseBanks();
    }

    // The parts in Part order; TAIL is missing.
    void putBank(const std::string& folder) {
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        bank->_modelFolder = eString((folder + "_model").c_str());
        // No value occurs twice in the bank, so a number alone tells its part, group and position:
        // 43 is MANE, group 1, position 3.
        bank->_parts.push(part("COAT", {group("All", {predef("a", 1), predef("b", 2), predef("c", 3)})}));
        bank->_parts.push(part("HEAD_PATTERN", {group("Small", {predef("a", 10), predef("b", 11),
                                                                predef("c", 12), predef("d", 13)}),
                                                group("Large", {predef("a", 20), predef("b", 21)})}));
        bank->_parts.push(part("MANE", {group("Short", {predef("a", 30)}),
                                        group("Long", {predef("a", 40), predef("b", 41), predef("c", 42),
                                                       predef("d", 43), predef("e", 44)})}));
        bank->_parts.push(part("EYES", {group("Brown", {predef("a", 50)}), group("Blue", {predef("a", 60)}),
                                        group("Green", {predef("a", 70)})}));
        // The second group is empty on purpose, for the case where there is nothing to swap to.
        bank->_parts.push(part("LEG_PATTERN", {group("Socks", {predef("a", 80)}), group("None", {})}));
        bank->_parts.push(part("COAT_PATTERN", {group("Spots", {predef("a", 90), predef("b", 91)}),
                                                group("Stripes", {predef("a", 95)})}));
        // No camera is set up on these horses, so the parts are told not to ask for one.
        for (const eRef<eCustomizationPart>& p : bank->_parts)
            p->_requireCamera = false;
        // The bank is written as an archive and read back through the manager, so the tests use a
        // loaded bank and not this object. It is loaded by a name with a forward slash and later
        // fetched with a backslash.
        put(folder + "/_customization/bank.car", archiveBytes(bank.get(), BANK_CURRENT_VERSION));
        stdoutOf([&] { theCustomisationManager.loadBank(eString(folder.c_str())); });
    }
    // Builds an actor whose script declares an eCustomizator gadget. The gadget is declared before
    // the script is given to the actor, and findCustomizatorOf() then finds it there. The actor's
    // name is what the screen's messages print.
    eRef<eCustomizator> addHorse(const char* name) {
        eRef<Script> script(new Script(eString(name)));
        script->declareGadget(script.get(), eString("looks"), &eCustomizator::typeInfo);
        eRef<Actor> actor(new Actor);
        actor->setName(eString(name));
        actor->setScript(script.get());
        eRef<eCustomizator> c(findCustomizatorOf(actor.get()));
        c->Gadget::begin(actor.get(), nullptr);
        c->setBank(theCustomisationManager.getBank(eString("horses\\a")), nullptr);
        actors.push_back(actor);
        scripts.push_back(script);
        return c;
    }
    // Overwrites the first values of the horse's present selection and keeps the rest, so
    // wear(hero(), {2}) changes COAT alone.
    void wear(eCustomizator* horse, std::vector<std::int32_t> values) {
        CustomizatorSelection s;
        horse->getSelection(s);
        for (std::size_t k = 0; k < values.size(); ++k)
            s.values[k] = values[k];
        horse->setSelection(s);
    }
    // The three roles are positions in the list, fixed by the order of the names in SetUp().
    eCustomizator* foal() { return horses[0].get(); }
    eCustomizator* hero() { return horses[1].get(); }
    eCustomizator* second() { return horses[2].get(); }
    // Calls the breeding directly, without the "next" action, and returns what it wrote to the
    // console.
    std::string breed() {
        return consoleOf([&] { screen->performCrossbreading2(foal(), hero(), second()); });
    }

    std::vector<eRef<Script>> scripts;
    std::vector<eRef<Actor>> actors;
    std::vector<eRef<eCustomizator>> horses;
    eRef<eUICrossbreeding2> screen;
};

TEST_F(Crossbreeding, EachPartFollowsItsParentByTheRule) {
    wear(foal(), {1, 10, 30, 50, 80, 90});
    // Hero gives COAT, EYES, LEG_PATTERN; second gives HEAD_PATTERN, MANE, COAT_PATTERN.
    wear(hero(), {3, 11, 44, 70, 80, 91});
    // 999 is in no group of COAT_PATTERN and stands for an unknown value.
    wear(second(), {2, 13, 43, 60, 80, 999});
    const std::string out = breed();
    // With two groups the foal gets the same position in the group the parent's value is not in.
    // HEAD_PATTERN 13 is group 0 position 3; group 1 ends at position 1, so the result is 21. The
    // unknown 999 counts as group 0 position 0, so the swap gives 95, the first of group 1.
    const struct {
        Part part;
        std::int32_t expected;
        const char* why;
    } cases[] = {
        {COAT, 3, "one group: the hero's value"},
        {HEAD_PATTERN, 21, "group 0 position 3: group 1 has two, so its last"},
        {MANE, 30, "group 1 position 3: group 0 has one"},
        {EYES, 50, "the hero's value is in the third group: the foal keeps its own"},
        {LEG_PATTERN, 80, "the other group is empty: the foal keeps its own"},
        {COAT_PATTERN, 95, "an unknown value counts as group 0 position 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foal()->selection.values[c.part], c.expected) << c.why;
    // The banks have no TAIL part, yet the breeding looks for one and reports it by the foal's
    // name.
    EXPECT_NE(out.find("Part 'TAIL' not found in foal."), std::string::npos) << out;
    EXPECT_EQ(breed().find("TAIL"), std::string::npos) << "the warning is given once";
}

TEST_F(Crossbreeding, NextWithoutAllThreeParentsDoesNothing) {
    wear(foal(), {1, 10, 30, 50, 80, 90});
    wear(hero(), {3, 11, 44, 70, 80, 91});
    wear(second(), {2, 13, 43, 60, 80, 999});
    // The hero is the missing parent here. The values checked below are one of the second parent
    // and one of the foal, so a step that ran halfway would show.
    screen->setParents(foal(), nullptr, second());
    consoleOf([&] { screen->processAction(eString("next")); });
    EXPECT_EQ(second()->selection.values[HEAD_PATTERN], 13) << "the second parent is not rerolled";
    EXPECT_EQ(foal()->selection.values[COAT], 1) << "no breeding";

    screen->setParents(foal(), hero(), second());
    consoleOf([&] { screen->processAction(eString("next")); });
    // COAT is checked because it comes from the hero; a new roll of the second parent's values
    // cannot change it.
    EXPECT_EQ(foal()->selection.values[COAT], 3);
}

TEST_F(Crossbreeding, ParentsOverOtherBanksAreReportedAndStillBreed) {
    // Both banks come from putBank() and have the same parts and values, so a value from bank "b"
    // also exists in the foal's bank "a".
    hero()->setBank(theCustomisationManager.getBank(eString("horses\\b")), nullptr);
    second()->setBank(theCustomisationManager.getBank(eString("horses\\b")), nullptr);
    wear(hero(), {2});
    const std::string out = breed();
    // The mismatch is reported once for each parent, and the breeding goes on: the foal still
    // takes the hero's 2.
    EXPECT_NE(out.find("Customization banks must match: foal != hero."), std::string::npos) << out;
    EXPECT_NE(out.find("Customization banks must match: foal != second."), std::string::npos) << out;
    EXPECT_EQ(foal()->selection.values[COAT], 2);
}

TEST_F(Crossbreeding, WithoutThePreviewTheHorsesMustBeHandedOver) {
    // A second screen with its flag untouched, so that begin() looks for the preview actor and
    // reports that it is not there.
    eRef<eUICrossbreeding2> fromScene(new eUICrossbreeding2);
    const std::string out = consoleOf([&] { fromScene->begin(nullptr, nullptr); });
    EXPECT_NE(out.find("Need 'eHorseAndRiderOnOrtho'."), std::string::npos) << out;
    fromScene->end(nullptr, nullptr);
}

} // namespace
