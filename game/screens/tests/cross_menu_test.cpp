// The cross menu: slots and their move effects as directions come and go, registration rules
// (replacing, refusing another target, directions outside the cross), the select - press -
// deselect cycle with its events and locks, and the action buttons with the accept latch.
#include "game/screens/cross_menu.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One opaque white pixel.
std::string tinyTarga() {
    const std::uint8_t bytes[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 255, 255, 255, 255};
    // The length is passed explicitly because the array begins with a zero byte; built from the
    // pointer alone, the string would end there and be empty.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Builds the smallest menu asset these tests need. The order inside "actionButton" matters,
// because label() reads the text as child 2, after the two images. The effects share one target
// node, since the tests look at the names played and not at what moves.
std::string crossAsset() {
    using namespace exui;
    std::string effects;
    for (const char* name : {"activate_A", "activate_up", "activate_right", "activate_down", "activate_left"})
        effects += blend(name, "$._nodes[0]", 10.0f);
    // Eight moves in all, four directions by slots 1 and 2. Slots 0 and 3 have no move effect,
    // which is why a direction placed there plays just its activation.
    for (const char* d : {"up", "right", "down", "left"})
        for (int slot : {1, 2})
            effects += blend(("move_" + std::string(d) + "_to_" + std::to_string(slot)).c_str(),
                             "$._nodes[0]", 10.0f);
    return asset(area("actionButton", image("enabled") + image("disabled") + text("label")), effects);
}

// Notes each effect the menu asks for, as "+name" when played forward and "-name" when played
// backward, then hands the call on to the base class so that the menu behaves as usual.
class RecordingCrossMenu : public eUICrossMenu {
public:
    std::vector<std::string> played;

protected:
    void playCrossEffect(const eString& name, bool forward) override {
        played.push_back(std::string(forward ? "+" : "-") + name.c_str());
        eUICrossMenu::playCrossEffect(name, forward);
    }
};

using Played = std::vector<std::string>;

class CrossMenu : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ScreenHost<RecordingCrossMenu>>(crossAsset());
        // Both pictures are put into the media before host->begin() starts the menu below.
        host->media.put("ui/crossMenu/LMB.tga", tinyTarga());
        host->media.put("ui/crossMenu/LMB_disabled.tga", tinyTarga());
        owner = new RecordingActor;
        target = new RecordingActor;
        other = new RecordingActor;
        menu = host->begin(owner.get());
        // Drops whatever begin() recorded, so that a test's first played() holds the effects of
        // its own calls.
        menu->played.clear();
    }
    // Members are destroyed in reverse order, which would leave the host until after the three
    // actors' references. Resetting it here ends the menu while the fixture still holds the
    // actors.
    void TearDown() override { host.reset(); }
    // Hands over the effects recorded so far and leaves the list empty, so each check sees what
    // happened since the previous call. Called without using the result, it discards them.
    Played played() {
        Played seen;
        seen.swap(menu->played);
        return seen;
    }
    std::string label() {
        auto* text = static_cast<eUITextArea*>(menu->getNode(eString("actionButton"))->child(2));
        return text->getText().toNarrow().c_str();
    }
    // Shortens registerForEvent() and reorders its arguments. The event name "unregister" takes a
    // direction away instead of adding one, and works just for the target that registered it.
    void add(int direction, const char* event, RecordingActor* to, const char16_t* text = u"") {
        menu->registerForEvent(eWString(text), direction, to, eString(event));
    }

    std::unique_ptr<ScreenHost<RecordingCrossMenu>> host;
    eRef<RecordingActor> owner;
    eRef<RecordingActor> target;
    eRef<RecordingActor> other;
    RecordingCrossMenu* menu = nullptr;
};

TEST_F(CrossMenu, SlotsFillInOrderAndCloseUpWhenOneLeaves) {
    add(eUICrossMenu::RIGHT, "onRight", target.get());
    add(eUICrossMenu::DOWN, "onDown", target.get());
    add(eUICrossMenu::LEFT, "onLeft", target.get());
    // RIGHT takes slot 0 and has no move to play. DOWN takes slot 1 and LEFT slot 2, so each
    // activation is followed by the move to that slot.
    EXPECT_EQ(played(), (Played{"+activate_right", "+activate_down", "+move_down_to_1", "+activate_left",
                                "+move_left_to_2"}));
    add(eUICrossMenu::UP, "onUp", target.get());
    EXPECT_EQ(played(), (Played{"+activate_up"})) << "slot 3 has no move";

    add(eUICrossMenu::RIGHT, "unregister", target.get());
    // With slot 0 free, the others step down by one. DOWN goes from 1 to 0, so its old move is
    // just undone; LEFT goes from 2 to 1, so one move is undone and another played; UP goes from 3
    // to 2 and has no old move to undo.
    EXPECT_EQ(played(), (Played{"-activate_A", "-activate_right", "-move_down_to_1", "-move_left_to_2",
                                "+move_left_to_1", "+move_up_to_2"}));
    ASSERT_EQ(menu->slotOrder().count(), 3);
    EXPECT_EQ(menu->slotOrder()[0], eUICrossMenu::DOWN);
    EXPECT_EQ(menu->slotOrder()[1], eUICrossMenu::LEFT);
    EXPECT_EQ(menu->slotOrder()[2], eUICrossMenu::UP);
    EXPECT_FALSE(menu->entry(eUICrossMenu::RIGHT).registered);
    EXPECT_EQ(menu->entry(eUICrossMenu::RIGHT).target.get(), nullptr) << "the target is let go";

    // Unregistering by another target, or a direction not registered, changes nothing.
    add(eUICrossMenu::DOWN, "unregister", other.get());
    add(eUICrossMenu::RIGHT, "unregister", target.get());
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(menu->slotOrder().count(), 3);

    // A restart empties the slots and also puts the default event name back, "onCrossDown" in
    // place of the registered "onDown".
    menu->restart();
    EXPECT_EQ(menu->slotOrder().count(), 0);
    EXPECT_FALSE(menu->entry(eUICrossMenu::DOWN).registered);
    EXPECT_EQ(menu->entry(eUICrossMenu::DOWN).event, "onCrossDown");
}

TEST_F(CrossMenu, EndLetsGoOfEveryTarget) {
    // Counts are compared with this starting value because the fixture holds a reference of its
    // own.
    const int before = target->refCount();
    add(eUICrossMenu::UP, "onUp", target.get());
    menu->registerActionButton(eWString(u"Go"), 1, target.get(), eString("onGo"));
    // One reference belongs to the direction's entry and one to the action button.
    EXPECT_EQ(target->refCount(), before + 2) << "registered targets are held";
    menu->end(nullptr, nullptr);
    EXPECT_EQ(target->refCount(), before);
}

TEST_F(CrossMenu, RegistrationRules) {
    add(eUICrossMenu::UP, "first", target.get(), u"One");
    // Throws away the "+activate_up" of the first registration, so that the check below sees just
    // the replacement.
    played();
    add(eUICrossMenu::UP, "second", target.get(), u"Two");
    EXPECT_EQ(menu->entry(eUICrossMenu::UP).event, "second") << "its own target replaces";
    // Replacing an entry plays its activation again but takes no second slot.
    EXPECT_EQ(played(), (Played{"+activate_up"}));
    EXPECT_EQ(menu->slotOrder().count(), 1);

    // The message names the event already in place, "second", and not the refused "third".
    std::string out = consoleOf([&] { add(eUICrossMenu::UP, "third", other.get()); });
    EXPECT_NE(out.find("There is something already registered for event second"), std::string::npos) << out;
    EXPECT_EQ(menu->entry(eUICrossMenu::UP).event, "second");
    EXPECT_EQ(menu->entry(eUICrossMenu::UP).target.get(), target.get());

    // The values just below and just above the valid range of 0 to 3.
    for (int direction : {-1, 4}) {
        out = consoleOf([&] { add(direction, "outside", target.get()); });
        EXPECT_NE(out.find("direction " + std::to_string(direction) + " is not one of 0 to 3"),
                  std::string::npos)
            << out;
    }
    EXPECT_TRUE(played().empty());
}

TEST_F(CrossMenu, SelectPressDeselectSendsEventsAndHoldsTheLock) {
    add(eUICrossMenu::UP, "onJump", target.get(), u"Jump");
    EXPECT_EQ(menu->getAction(), "dummy");
    menu->processAction(eString("upPressed"));
    EXPECT_TRUE(target->received.empty()) << "not selected yet";

    // Starts the owner's list afresh, so that the sequence checked further down begins with
    // "upSelected".
    owner->received.clear();
    menu->processAction(eString("upSelected"));
    EXPECT_EQ(label(), "Jump");
    EXPECT_TRUE(menu->isActionButtonLocked());
    menu->processAction(eString("upPressed"));
    // One press sends two events to the target: the general "uiCrossMenuEvent" first, then the
    // name registered for the direction.
    EXPECT_EQ(target->received, (std::vector<std::string>{"uiCrossMenuEvent", "onJump"}));
    EXPECT_EQ(menu->getAction(), "onJump");
    menu->processAction(eString("upPressed"));
    EXPECT_EQ(target->received.size(), 2u) << "pressed once until selected again";

    // The next update locks the action button again while "upPressed" is the last action.
    menu->setLockActionButton(false);
    menu->advance(0.0f, false);
    EXPECT_TRUE(menu->isActionButtonLocked());

    menu->processAction(eString("upDepressed"));
    menu->processAction(eString("upDeselected"));
    EXPECT_TRUE(menu->isActionButtonLocked()) << "a pressed direction keeps the lock";
    // Five actions were processed since the list was cleared, and the owner hears five times
    // "action". The second "upPressed" is among them although it sent nothing to the target. The
    // mouse is given back between the third and the fourth.
    EXPECT_EQ(owner->received,
              (std::vector<std::string>{"disableMouseInteraction", "action", "action", "action",
                                        "enableMouseInteraction", "action", "action"}));

    menu->setLockCross(true);
    menu->processAction(eString("upSelected"));
    EXPECT_FALSE(menu->entry(eUICrossMenu::UP).selected) << "a locked cross ignores its actions";
}

TEST_F(CrossMenu, ActionButtonsChooseAndFireOncePerPress) {
    // With no buttons the expected index is -1. The pair 2, 2 registers the event "e2" twice for
    // the same target, which updates the first button instead of adding another, so its index
    // stays 0.
    const struct {
        std::vector<int> numbers;
        int chosen;
    } cases[] = {{{}, -1}, {{4}, 0}, {{1, 5, 3}, 2}, {{5, 1, 3}, 0}, {{2, 2}, 0}};
    for (const auto& c : cases) {
        // Empties the buttons, so that the expected indexes count from 0 in each case.
        menu->restart();
        for (int n : c.numbers)
            menu->registerActionButton(eWString(u"x"), n, target.get(), eString::format("e%d", n));
        EXPECT_EQ(menu->chosenButton(), c.chosen) << c.numbers.size();
    }

    menu->restart();
    menu->registerActionButton(eWString(u"Open"), 1, target.get(), eString("onOpen"));
    menu->registerActionButton(eWString(u"Talk"), 2, other.get(), eString("onTalk"));
    // "Talk" has the number 2 and "Open" the number 1, so "Talk" is shown.
    EXPECT_EQ(label(), "Talk");
    menu->registerActionButton(eWString(u"Chat"), 2, other.get(), eString("onTalk"));
    EXPECT_EQ(menu->buttons().count(), 2) << "the same target and event updates";
    EXPECT_EQ(label(), "Chat");

    // Accept is held while events are off. This does not use up the press: once events are on, the
    // first update with accept still held fires.
    menu->advance(1.0f, true);
    EXPECT_TRUE(other->received.empty()) << "events off";
    menu->setCanProcessEvents(true);
    menu->advance(1.0f, true);
    menu->advance(1.0f, true);
    // Unlike a direction of the cross, an action button sends just its own event, with no
    // "uiCrossMenuEvent" before it.
    EXPECT_EQ(other->received, (std::vector<std::string>{"onTalk"})) << "held: once";
    // The release falls into the locked time, so the latch stays set and the next press after
    // unlocking sends nothing. The release further down, seen unlocked, sets it free.
    menu->setLockActionButton(true);
    menu->advance(1.0f, false);
    menu->setLockActionButton(false);
    menu->advance(1.0f, true);
    EXPECT_EQ(other->received.size(), 1u) << "a release seen while locked does not count";
    menu->advance(1.0f, false);
    menu->advance(1.0f, true);
    EXPECT_EQ(other->received.size(), 2u);

    played();
    // With the chosen button gone the label falls back to the remaining one. No effect is played,
    // since there is still something to show.
    menu->unregisterActionButton(other.get(), eString("onTalk"));
    EXPECT_EQ(label(), "Open");
    EXPECT_TRUE(played().empty());
    // Target and event must both match; a known target with an unknown event removes nothing.
    menu->unregisterActionButton(target.get(), eString("nothing"));
    EXPECT_EQ(menu->buttons().count(), 1);
    menu->unregisterActionButton(target.get(), eString("onOpen"));
    EXPECT_EQ(label(), "");
    // The button's activation is played backward when the last button leaves.
    EXPECT_EQ(played(), (Played{"-activate_A"}));
}

} // namespace
