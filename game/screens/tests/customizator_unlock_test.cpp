// The customisation screen's unlock conditions: the table of conditions, a condition set through
// the screen's class record locks or unlocks its predef by the persistent values, the slots and
// their display names, and a bank offering more predefs than there are slots.
#include "customisation/tests/customisation_test_support.h"
#include "game/framework/progress/level_list.h"
#include "game/screens/customizator_screen.h"
#include "game/screens/tests/screen_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the unlock side of eUICustomizator against a small bank built by hand. buildUnlocks
// turns the bank's public predefs into slots and gives each a property named after its key, such
// as predef_21. setCondition writes a condition index into such a property, and isChoiceUnlocked
// and isPressUnlocked then weigh that condition against theGame's persistent cells. Tests
// therefore call buildUnlocks before they look up a property or ask about a predef.
class CustomizatorUnlock : public ScreenTest {
protected:
    void TearDown() override {
        // theGame outlives the test, so a value left here could unlock predefs in a later one. A
        // test that writes another cell must add it to this list.
        for (int cell : {161, 167, 247, 248})
            theGame.setPersistentFloat(cell, 0.0f);
        ScreenTest::TearDown();
    }
    // Saddle: Leather (Brown 11, private Black 12), Western (Plain 13); Bridle: Rope 21, Chain 22.
    // The player's record wears Plain and Chain.
    static eRef<eCustomizationBank> bank() {
        eRef<eCustomizationBank> made(new eCustomizationBank);
        made->_parts.push(part(
            "Saddle", {group("Leather", {predef("Brown", 11), predef("Black", 12, nullptr, nullptr, true)}),
                       group("Western", {predef("Plain", 13)})}));
        made->_parts.push(part("Bridle", {group("Plain", {predef("Rope", 21), predef("Chain", 22)})}));
        CustomizationActor record;
        record.name = "My_Avatar";
        // values is indexed by part in push order: entry 0 picks key 13 from Saddle, entry 1 key
        // 22 from Bridle. The parts above and these entries must change together.
        record.values[0] = 13;
        record.values[1] = 22;
        made->_actors.push(record);
        return made;
    }
    // Sets the predef's condition as an editor does: through the instance's class record.
    static void setCondition(eUICustomizator& screen, const char* property, std::int32_t condition) {
        // The lookup needs a slot for that key, so buildUnlocks must already have run with a bank
        // that offers it. A failed ASSERT leaves only this helper; the calling test carries on.
        const eTypeProperty* p = findDataProperty(&screen, property);
        ASSERT_NE(p, nullptr) << property;
        ASSERT_EQ(p->type, PROPERTY_ENUM);
        // The screen itself describes the enum of its predef properties. The cast yields the
        // address of its eINgEnumDesc base, which may differ from the screen's own.
        EXPECT_EQ(p->typeDesc, static_cast<const eINgEnumDesc*>(&screen));
        *static_cast<std::int32_t*>(p->fieldIn(&screen)) = condition;
        screen.postEdit();
    }
};

TEST_F(CustomizatorUnlock, TheConditionsTable) {
    eUICustomizator screen;
    screen.buildUnlocks(nullptr, eString());
    // One ALWAYS, seven titles of five steps and two single goals: 1 + 7 * 5 + 2 = 38. COWBOY is
    // the fifth title, so its third step is 1 + 4 * 5 + 2 = 23.
    ASSERT_EQ(screen.getCount(), 38);
    EXPECT_EQ(screen.getName(), "eUICustomizator");
    // A label has one star per threshold step, each followed by a space, so the trailing space
    // counts in the comparison. Cells do not run in table order: JUMPER is the third title but
    // reads 167.
    const struct {
        int index;
        const char* label;
        int cell, threshold;
        const char* tooltip;
    } cases[] = {
        {0, "ALWAYS", 0, 0, ""},
        {3, "RIDER * * * ", 161, 3, "tooltip_rider"},
        {6, "TRAINER * ", 162, 1, "tooltip_trainer"},
        {15, "JUMPER * * * * * ", 167, 5, "tooltip_jockey"},
        {16, "REPORTER * ", 165, 1, "tooltip_reporter"},
        {23, "COWBOY * * * ", 164, 3, "tooltip_cowgirl"},
        {30, "BREEDER * * * * * ", 166, 5, "tooltip_breeder"},
        {31, "CARETAKER * ", 163, 1, "tooltip_caretaker"},
        {36, "COMPLETED_QUIZ", 247, 1, ""},
        {37, "GAME_FINISHED", 248, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const eUnlockCondition& condition = screen.condition(c.index);
        EXPECT_EQ(condition.label, c.label);
        EXPECT_EQ(screen.getItemName(c.index), c.label);
        EXPECT_EQ(screen.getItemValue(c.index), c.index);
        EXPECT_EQ(condition.cell, c.cell);
        EXPECT_EQ(condition.threshold, c.threshold);
        EXPECT_EQ(condition.tooltip, c.tooltip);
    }
}

TEST_F(CustomizatorUnlock, ASetConditionLocksByTheTruncatedPersistentValue) {
    // The value is cut to a whole number before it meets the threshold: 2.7 becomes 2 and stays
    // below 3, while 4.5 becomes 4 and passes. In the last row condition 11 reads cell 167, so 9
    // in cell 161 leaves it locked.
    const struct {
        int condition;
        int cell;
        float value;
        bool unlocked;
    } cases[] = {
        {3, 161, 2.7f, false},   {3, 161, 3.0f, true},   {3, 161, 4.5f, true},  {36, 247, 1.0f, true},
        {36, 247, 0.99f, false}, {37, 248, 0.0f, false}, {37, 248, 1.0f, true}, {0, 161, 0.0f, true},
        {11, 167, 1.0f, true},   {11, 161, 9.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "condition " << c.condition << " cell " << c.cell << " = " << c.value);
        eUICustomizator screen;
        screen.buildUnlocks(bank().get(), eString("My_Avatar"));
        setCondition(screen, "predef_21", c.condition);
        // Values outlast a row. Without this, the 1.0 that the ninth row puts in cell 167 would
        // unlock the tenth.
        for (int cell : {161, 167, 247, 248})
            theGame.setPersistentFloat(cell, 0.0f);
        theGame.setPersistentFloat(c.cell, c.value);
        EXPECT_EQ(screen.isChoiceUnlocked(21), c.unlocked);
        EXPECT_EQ(screen.isPressUnlocked(21), c.unlocked);
        EXPECT_TRUE(screen.isChoiceUnlocked(22)) << "a predef whose property was never set is ALWAYS";
    }
}

TEST_F(CustomizatorUnlock, SlotsFollowTheBankAndNameTheDefaultOfThePlayersRecord) {
    eUICustomizator screen;
    screen.buildUnlocks(bank().get(), eString("My_Avatar"));
    // The display name joins part, group and predef with dots, and (@) marks the keys worn in
    // My_Avatar's record. Key 13 sits in slot 1 because private 12 is passed over.
    const struct {
        std::int32_t key;
        const char* property;
        const char* display;
    } cases[] = {
        {11, "predef_11", "Saddle.Leather.Brown"},
        {13, "predef_13", "Saddle.Western.Plain (@)"},
        {21, "predef_21", "Bridle.Plain.Rope"},
        {22, "predef_22", "Bridle.Plain.Chain (@)"},
    };
    ASSERT_EQ(screen.slotCount(), 4) << "the private predef has no slot";
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(cases[n].property);
        EXPECT_EQ(screen.slot(n).key, cases[n].key);
        EXPECT_EQ(screen.slot(n).displayName, cases[n].display);
        const eTypeProperty* p = findDataProperty(&screen, cases[n].property);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(screen.getPropertyDisplayName(p), eWString(cases[n].display));
    }
    EXPECT_EQ(findDataProperty(&screen, "predef_12"), nullptr);
    EXPECT_FALSE(screen.isChoiceUnlocked(12)) << "no slot: never picked at random";
    EXPECT_TRUE(screen.isPressUnlocked(12)) << "no slot: a press applies it";

    const eTypeProperty* clear = findDataProperty(&screen, "_clearColor");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(screen.getPropertyDisplayName(clear), eWString("clearColor"));

    // Slot 1 holds key 13. The bank has no record called Somebody_else, so the rebuild drops the
    // (@), yet the 37 must survive it.
    setCondition(screen, "predef_13", 37);
    screen.buildUnlocks(bank().get(), eString("Somebody_else"));
    EXPECT_EQ(screen.slot(1).displayName, "Saddle.Western.Plain");
    EXPECT_EQ(screen.slot(1).condition, 37) << "a new begin keeps the conditions set";
}

TEST_F(CustomizatorUnlock, OffersBeyondTheSlotTableGetNoSlot) {
    eRef<eCustomizationBank> big(new eCustomizationBank);
    big->setName(eString("characters\\big"));
    eRef<eCustomizationGroup> many = group("Many", {});
    // Keys run from 1000 to 1129. With 128 slots the last goes to 1127, which leaves 1128 and 1129
    // as the 2 in the warning.
    for (int i = 0; i < 130; ++i)
        many->_predefs.push(predef("P", 1000 + i));
    eRef<eCustomizationPart> only = part("Coat", {});
    only->_groups.push(many);
    big->_parts.push(only);

    eUICustomizator screen;
    const std::string out = consoleOf([&] { screen.buildUnlocks(big.get(), eString()); });
    EXPECT_NE(out.find("offers 130 predefs; the last 2 have no unlock condition"), std::string::npos) << out;
    ASSERT_EQ(screen.slotCount(), eUICustomizator::SLOT_COUNT);
    EXPECT_NE(findDataProperty(&screen, "predef_1127"), nullptr);
    EXPECT_EQ(findDataProperty(&screen, "predef_1128"), nullptr);
    EXPECT_TRUE(screen.isChoiceUnlocked(1127));
    EXPECT_FALSE(screen.isChoiceUnlocked(1129));
    EXPECT_TRUE(screen.isPressUnlocked(1129));
}

} // namespace
