// The customisation screen's pages on its own actor: buttons cloned from the templates, their
// pages, page moves and the visible range, presses that dress the actor (a locked one does
// nothing), private and surplus values, and a "buttons" area that cannot fill a page.
#include "data/lang.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/render_to_bitmap.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera.h"
#include "game/framework/progress/level_list.h"
#include "game/screens/customizator_screen.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "io/file_system.h"
#include "lang/type_property.h"
#include "script/runtime/actor/script.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder_test.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "xml/object_xml.h"
#include "xml/xml_document.h"
#include "xml/xml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace quizkit;

// A button: its frame takes the press; "setchosen" and "hide" fade markers of their own.
std::string buttonAsset() {
    // The numbers given to the effects are positions among the root nodes: frame 0, chosen 1,
    // hidden 2. Reordering the nodes would make the effects fade the wrong one.
    return asset(image("frame") + hidden("chosen") + hidden("hidden"),
                 blendOn("setchosen", 1, 1) + blendOn("hide", 2, 1));
}

// A button with its lock marks: the frame's ninth child holds five stars, each tinted through its
// fourth child.
std::string markedButtonAsset() {
    // The tint is the last of four images, so it is child 3 of its star.
    std::string stars;
    for (int k = 0; k < 5; ++k)
        stars +=
            area(("s" + std::to_string(k)).c_str(), image("a") + image("b") + image("c") + image("tint"));
    // Eight images come first so that "stars" becomes child 8 of the face. Child 1 among them is
    // the image that previewImage() returns.
    std::string face;
    for (int c = 0; c < 8; ++c)
        face += image(("c" + std::to_string(c)).c_str());
    face += area("stars", stars);
    std::string effects;
    // Starts at 1 because the face is node 0. Each effect then gets the hidden node added in the
    // same turn, so playing one effect does not fade another's marker or the face.
    int index = 1;
    std::string roots = area("face", face);
    for (const char* effect : {"setchosen", "hide", "show_stars", "show_grad", "show_crown", "unlock"}) {
        roots += hidden((std::string("fx_") + effect).c_str());
        effects += blendOn(effect, index++, 1);
    }
    return asset(roots, effects);
}

// A button that swings by 8 degrees.
std::string swingingButtonAsset() {
    // The swing runs from 0 to 8 degrees on the frame. A test below reads the end angle of each
    // clone to see whether its sign was turned.
    return asset(image("frame"),
                 "<item value=\"eUIRotateEffect\">" + prop("_name", "string", "swing") +
                     prop("_duration", "float", "1") + prop("_node", "weakPtr", "$._nodes[0]") +
                     prop("_startDegrees", "float", "0") + prop("_endDegrees", "float", "8") + "</item>");
}

// The screen: "buttons" with templates 60 units apart, "tokens.txt", the arrows and "show".
std::string screenAsset(int templates, const char* button = "ui\\cbutton.exui") {
    std::string buttons;
    for (int i = 0; i < templates; ++i) {
        // Three columns, 60 units apart both ways: template 4 is column 1, row 1 and stands at
        // 70,80.
        const std::string at = std::to_string(10 + 60 * (i % 3)) + "," + std::to_string(20 + 60 * (i / 3));
        // The middle column leans right.
        const std::string tilt = i % 3 == 1 ? prop("_rotationDegrees", "float", "4") : "";
        buttons += sized("eUIXrefNode", ("b" + std::to_string(i)).c_str(), at.c_str(), "50,50",
                         prop("_asset", "objectRef", button) + tilt);
    }
    // The root order is buttons 0, tokens.txt 1, left 2, right 3, and the three effects refer to
    // the nodes by these numbers.
    return asset(sized("eUIArrayArea", "buttons", "0,0", "600,400", nodes(buttons)) + text("tokens.txt") +
                     hidden("left") + hidden("right"),
                 blendOn("show", 0, 1) + blendOn("onHideLeft", 2, 1) + blendOn("onHideRight", 3, 1));
}

// A renderer that keeps what the screen asks of it: "begin", "show <i>", "draw <node>", "end <i>".
class RecordingRenderer : public eRenderToBitmapHelper {
public:
    // The target count is chosen by the test, so that a renderer with too few targets can be tried
    // without a render device.
    explicit RecordingRenderer(int targets) : _targets(targets) {}
    void createTargets(int, int, int) override {}
    eBitmap* getBitmap(int) override { return nullptr; }
    int targetCount() const override { return _targets; }
    // Returns a new material at each call, so a test can tell by the pointer that a button's image
    // was given its target.
    eRef<eMaterial> showInMaterial(eMaterial*, int index) override {
        calls.push_back("show " + std::to_string(index));
        return eRef<eMaterial>(new eMaterial);
    }
    void begin(float, float, float, float) override { calls.push_back("begin"); }
    void draw(eDrawContext*, eNode* node, eObserver*) override {
        calls.push_back(std::string("draw ") + node->getName().c_str());
        // The hook runs inside draw(), while the actor still wears the choice and the pose for the
        // picture. Checks made after the call would find them already put back.
        if (onDraw)
            onDraw();
    }
    void end(int index) override { calls.push_back("end " + std::to_string(index)); }

    std::vector<std::string> calls;
    // What a test looks at while the picture is drawn.
    std::function<void()> onDraw;

private:
    int _targets;
};

class CustomizatorPages : public MediaFolderTest {
protected:
    // Prepares the rider without a bank or a screen; a test adds these with useBank() and open().
    // The actor records the events it receives, and its customizator comes from the script's
    // "looks" gadget, which must be declared before it is looked up.
    void SetUp() override {
        registerScreenTestClasses();
        installArchiveFileAccess();
        theLang.tolerateMissingTags = true;
        put("ui/cbutton.exui", buttonAsset());
        put("ui/mbutton.exui", markedButtonAsset());
        put("ui/sbutton.exui", swingingButtonAsset());
        script = new Script(eString("rider"));
        script->declareGadget(script.get(), eString("looks"), &eCustomizator::typeInfo);
        rider = new RecordingActor;
        rider->setName(eString("rider"));
        rider->setScript(script.get());
        looks = findCustomizatorOf(rider.get());
        looks->Gadget::begin(rider.get(), nullptr);
    }
    // Some tests end their screen themselves or have none, hence the check. Others call TearDown()
    // and SetUp() in the middle of a loop to get a fresh rider, so everything here must leave the
    // members ready to be filled again.
    void TearDown() override {
        if (screen)
            screen->end(nullptr, nullptr);
        screen = nullptr;
        looks->Gadget::end(rider.get(), nullptr);
        looks = nullptr;
        rider = nullptr;
        theCustomisationManager.releaseBanks();
        // The persistent cells and the language flag are global and would otherwise carry over
        // into the next test.
        theGame.setPersistentFloat(161, 0.0f);
        theLang.tolerateMissingTags = false;
    }

    // Part 0 "Saddle" offers values 100 onwards, with one private value 99 among them; with a
    // camera the part asks for "C_Saddle", which the rider holds.
    void useBank(int values, bool camera = false) {
        // The same bank path is used each time, so the banks loaded before are released first; a
        // test may call this repeatedly with different sizes.
        theCustomisationManager.releaseBanks();
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        bank->_modelFolder = eString("characters\\test_model");
        // The private value comes first in the group, so a screen that counted it would shift the
        // others: button 0 would no longer offer 100.
        eRef<eCustomizationGroup> leather = group("Leather", {predef("Secret", 99, nullptr, nullptr, true)});
        // Value 100 + v is the v-th offered one, so button i stands for 100 + i.
        for (int v = 0; v < values; ++v)
            leather->_predefs.push(predef(("P" + std::to_string(v)).c_str(), 100 + v));
        eRef<eCustomizationPart> saddle = part("Saddle", {leather});
        saddle->_requireCamera = camera;
        bank->_parts.push(saddle);
        put("characters/test/_customization/bank.car", archiveBytes(bank.get(), BANK_CURRENT_VERSION));
        stdoutOf([] { theCustomisationManager.loadBank(eString("characters\\test")); });
        looks->setBank(theCustomisationManager.getBank(eString("characters\\test")), nullptr);
    }
    // The screen on the rider, opened on the saddles.
    std::string open(int perColumn, int perRow, int templates, const char* button = "ui\\cbutton.exui") {
        // The page size and the target flag are set between make() and begin(), because begin()
        // builds the buttons from them. The returned text covers begin(), restart() and the choice
        // of part 0.
        make(templates, button);
        screen->_useActorAsTarget = true;
        screen->_buttonsPerColumn = perColumn;
        screen->_buttonsPerRow = perRow;
        return consoleOf([&] {
            screen->begin(rider.get(), nullptr);
            screen->restart();
            screen->selectPart(0);
        });
    }
    // Loaded assets are kept by name: every screen reads a file of its own.
    void make(int templates, const char* button = "ui\\cbutton.exui") {
        // The counter is raised in place through hostCount(), so the next file name differs from
        // this one.
        const std::string name = "customizator" + std::to_string(++hostCount()) + ".exui";
        put("ui/" + name, screenAsset(templates, button));
        screen = new eUICustomizator;
        screen->_rootAssetFilename = ("ui\\" + name).c_str();
    }
    void act(const char* action) {
        consoleOf([&] { screen->processAction(eString(action)); });
    }
    // Writes a condition straight into the screen's field through its "predef_<value>" property.
    // The key is the value of the choice, such as 101, and not the index of its button.
    void setCondition(int key, int condition) {
        const eTypeProperty* p = findDataProperty(screen.get(), eString::format("predef_%d", key).c_str());
        ASSERT_NE(p, nullptr) << key;
        *static_cast<std::int32_t*>(p->fieldIn(screen.get())) = condition;
    }
    // Takes the nodes above the button into account as well, not just its own flag.
    bool enabled(int i) { return screen->button(i)->isEnabledInTree(); }

    eRef<Script> script;
    eRef<RecordingActor> rider;
    eRef<eCustomizator> looks;
    eRef<eUICustomizator> screen;
};

TEST_F(CustomizatorPages, TwelveValuesOnThreeByThreePages) {
    useBank(12);
    open(3, 3, 9);
    // Two sets of nine clones from the nine templates: one for the page shown and one for the page
    // moving in.
    ASSERT_EQ(screen->buttonCount(), 18);
    EXPECT_EQ(screen->offeredCount(), 12) << "the private value is not offered";
    EXPECT_EQ(screen->moveEffectCount(), 3);
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        // The press action sits on the first node of the clone's own asset, which is how a press
        // tells the buttons apart.
        eUINode* first =
            static_cast<eUINode*>(static_cast<eUIXrefNode*>(screen->button(i))->asset()->_nodes[0].get());
        EXPECT_EQ(first->_pressedAction, eString::format("button%d", i));
        // The buttons of the first page alone take presses at the start.
        EXPECT_EQ(enabled(i), i < 9);
        // Buttons 12 to 17 have no value to offer. They are faded out, and their choice repeats
        // what the actor already wears.
        EXPECT_EQ(screen->button(i)->_blend, i < 12 ? 1.0f : 0.0f);
        EXPECT_EQ(screen->choice(i).values[0], i < 12 ? 100 + i : looks->selection.values[0]);
    }
    // The second set lies one page (3 x 72) to the right of the first.
    EXPECT_EQ(screen->button(10)->_leftTop.x - screen->button(1)->_leftTop.x, 216.0f);
    EXPECT_FALSE(screen->canScrollLeft());
    EXPECT_TRUE(screen->canScrollRight());
    // The end of the range is exclusive: the first page covers 0 to 8.
    EXPECT_EQ(screen->rangeEnd(), 9);

    act("scrollRight");
    EXPECT_TRUE(screen->isPlaying(eString("move0")));
    EXPECT_EQ(screen->page(), 1);
    // The whole second set is enabled, including the empty buttons 12 to 17.
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(enabled(i), i >= 9) << i;
    EXPECT_TRUE(screen->canScrollLeft());
    EXPECT_FALSE(screen->canScrollRight());
    EXPECT_EQ(screen->rangeStart(), 9);
    // A full page would end at 18; the range stops at the 12 values offered.
    EXPECT_EQ(screen->rangeEnd(), 12);

    act("scrollLeft");
    EXPECT_EQ(screen->page(), 0);
    EXPECT_EQ(screen->rangeStart(), 0);
    EXPECT_EQ(screen->rangeEnd(), 9);
}

TEST_F(CustomizatorPages, PageLayouts) {
    // With 3 by 3 the page is nine buttons and 216 wide, with 4 by 2 eight buttons and 240 wide.
    // Two pages of buttons are made in both cases, and nine templates are enough for either.
    const struct {
        int perColumn, perRow, buttons, moves;
        float pageWidth;
    } cases[] = {{3, 3, 18, 3, 216.0f}, {4, 2, 16, 2, 240.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perColumn);
        useBank(20);
        const std::string out = open(c.perColumn, c.perRow, 9);
        EXPECT_EQ(screen->buttonCount(), c.buttons);
        EXPECT_EQ(screen->moveEffectCount(), c.moves);
        EXPECT_EQ(screen->button(c.buttons / 2)->_leftTop.x - screen->button(0)->_leftTop.x, c.pageWidth);
        // The limit on offered values is 18 in both layouts, also where there are just 16 buttons.
        // The warning gives 20, so the private value is not counted in it.
        EXPECT_EQ(screen->offeredCount(), 18);
        EXPECT_NE(out.find("Too many elements(20) for Saddle in "), std::string::npos) << out;
        EXPECT_NE(out.find(", 18 is max."), std::string::npos) << out;
        // The screen is ended before the next turn releases the bank and makes another screen.
        screen->end(nullptr, nullptr);
        screen = nullptr;
    }
}

TEST_F(CustomizatorPages, APageMoveSwingsTheButtonsAndTheySettle) {
    useBank(12);
    open(3, 3, 9);
    // Button 4 is the middle of the first page. Its resting place is kept to compare with the
    // place where it settles.
    const ePoint2 rest = screen->button(4)->_leftTop;
    act("scrollRight");
    float widest = 0.0f;
    // The rotation is sampled through the first second, because the swing goes both ways and its
    // widest point is at no fixed frame.
    for (int frame = 0; frame < 30; ++frame) {
        screen->updateFrames(1.0f);
        screen->step(1.0f / 30.0f);
        widest = std::max(widest, std::fabs(screen->button(4)->getRuntimeRotation()));
    }
    EXPECT_GT(widest, 1.0f) << "degrees";
    // Two minutes of steps give the swing time to die down. The button comes back to the same
    // _leftTop although the page has moved.
    for (int frame = 0; frame < 30 * 120; ++frame)
        screen->step(1.0f / 30.0f);
    EXPECT_NEAR(screen->button(4)->getRuntimeRotation(), 0.0f, 0.05f);
    EXPECT_NEAR(screen->button(4)->_leftTop.x, rest.x, 0.05f);
    EXPECT_NEAR(screen->button(4)->_leftTop.y, rest.y, 0.05f);
}

TEST_F(CustomizatorPages, EachCloneSwingsAgainstItsTemplatesTilt) {
    useBank(12);
    open(3, 3, 9, "ui\\sbutton.exui");
    // The second set repeats the nine templates, and since nine is a multiple of three, i % 3
    // still finds the leaning column: clone 10 comes from template 1.
    for (int i = 0; i < screen->buttonCount(); ++i) {
        SCOPED_TRACE(i);
        auto* swing = static_cast<eUIRotateEffect*>(static_cast<eUIXrefNode*>(screen->button(i))
                                                        ->asset()
                                                        ->findEffectByType(&eUIRotateEffect::typeInfo));
        ASSERT_NE(swing, nullptr);
        // The middle column leans by 4 degrees, so its clones have the swing turned to -8; the
        // upright ones keep 8.
        EXPECT_EQ(swing->_endDegrees, i % 3 == 1 ? -8.0f : 8.0f);
    }
}

TEST_F(CustomizatorPages, AScrollPastTheLastMoveKeepsThePageButMovesTheRangeOn) {
    useBank(12);
    open(3, 3, 9);
    for (int i = 0; i < 3; ++i)
        act("scrollRight");
    // There are three move effects, so three scrolls reach page 3 and a fourth finds no further
    // move.
    EXPECT_EQ(screen->page(), 3);
    const int end = screen->rangeEnd();
    act("scrollRight");
    EXPECT_EQ(screen->page(), 3);
    // The visible range goes on by itself: it now starts where the last one ended, while the page
    // number stays.
    EXPECT_EQ(screen->rangeStart(), end);
    EXPECT_LE(screen->rangeEnd(), screen->rangeStart()) << "no further previews for that page";
}

TEST_F(CustomizatorPages, APressDressesTheActorUnlessItsChoiceIsLocked) {
    useBank(12);
    open(3, 3, 9);
    // Button 3 offers 100 + 3.
    act("button3");
    EXPECT_EQ(looks->selection.values[0], 103);
    // "button" and a number beyond the offered values, or without a number: nothing.
    act("button14");
    act("button");
    EXPECT_EQ(looks->selection.values[0], 103);

    // Value 105 wants the third rider level; 2.7 is only the second.
    eUnlockSlot* slot = const_cast<eUnlockSlot*>(screen->findSlot(105));
    ASSERT_NE(slot, nullptr);
    slot->condition = 3;
    theGame.setPersistentFloat(161, 2.7f);
    act("button5");
    EXPECT_EQ(looks->selection.values[0], 103);
    // The condition is tested at the press, so raising the cell to 3 is enough for the same button
    // to work, with no redraw in between.
    theGame.setPersistentFloat(161, 3.0f);
    act("button5");
    EXPECT_EQ(looks->selection.values[0], 105);
}

TEST_F(CustomizatorPages, ButtonsAreTheScreensOwnOtherActionsReachTheScript) {
    useBank(12);
    open(3, 3, 9);
    // Forgets the events from opening the screen.
    rider->received.clear();
    act("button1");
    act("scrollRight");
    act("back");
    std::vector<std::string> heard;
    // Effects that end and changes of dress send events of their own. Without them just the
    // "action" caused by "back" is left, so the button press and the scroll did not reach the
    // script.
    for (const std::string& e : rider->received)
        if (e != "endPlayEffect" && e != "avatarCustomized")
            heard.push_back(e);
    EXPECT_EQ(heard, std::vector<std::string>{"action"});
}

TEST_F(CustomizatorPages, AButtonsAreaThatCannotFillAPageIsFatal) {
    useBank(12);
    // make() is used instead of open(), because begin() itself is expected to fail. The page size
    // is left as the screen sets it, and seven templates are too few for it.
    make(7);
    screen->_useActorAsTarget = true;
    const std::string message =
        fatalMessage([&] { consoleOf([&] { screen->begin(rider.get(), nullptr); }); });
    EXPECT_NE(message.find("\"buttons\""), std::string::npos) << message;
    EXPECT_NE(message.find("holds 7 button templates"), std::string::npos) << message;
}

TEST_F(CustomizatorPages, OtherPageSizesWarnAndHaveNoPageWidth) {
    useBank(4);
    // Two by two has no page width of its own. The screen warns and still makes eight buttons, but
    // the second set lies exactly on the first.
    const std::string out = open(2, 2, 4);
    EXPECT_NE(out.find("4 buttons a page"), std::string::npos) << out;
    EXPECT_EQ(screen->buttonCount(), 8);
    EXPECT_EQ(screen->button(4)->_leftTop.x, screen->button(0)->_leftTop.x);
}

TEST_F(CustomizatorPages, LockMarksAfterAPreview) {
    useBank(12);
    open(3, 3, 9, "ui\\mbutton.exui");
    // Values 101, 102 and 103 belong to buttons 1, 2 and 3. Each gets a different kind of
    // condition: a rider level, the quiz and the finished game.
    setCondition(101, 3); // RIDER * * *
    setCondition(102, eUICustomizator::COMPLETED_QUIZ);
    setCondition(103, eUICustomizator::GAME_FINISHED);
    // The first node of the button's asset, which carries the tooltip and the lock marks.
    auto face = [&](int i) {
        return static_cast<eUINode*>(static_cast<eUIXrefNode*>(screen->button(i))->asset()->_nodes[0].get());
    };
    auto playing = [&](int i, const char* effect) {
        return static_cast<eUIXrefNode*>(screen->button(i))->asset()->isPlayingEffect(eString(effect));
    };

    theGame.setPersistentFloat(161, 2.7f);
    screen->decorateButton(1);
    EXPECT_EQ(face(1)->getTooltip(), "tooltip_rider");
    eUINode* stars = face(1)->child(8);
    // Three stars are needed for level 3. They stand 22 apart around the middle, at -22, 0 and 22,
    // and stars 3 and 4 stay invisible.
    const float xs[] = {-22.0f, 0.0f, 22.0f};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(stars->child(k)->getBlend(), k < 3 ? 1.0f : 0.0f);
        if (k < 3) {
            EXPECT_EQ(stars->child(k)->_leftTop.x, xs[k]);
            EXPECT_EQ(stars->child(k)->_leftTop.y, 41.0f);
        }
    }
    EXPECT_TRUE(playing(1, "show_stars"));
    // Level 3 is reached, and decorating the button again takes the tooltip away.
    theGame.setPersistentFloat(161, 3.0f);
    screen->decorateButton(1);
    EXPECT_EQ(face(1)->getTooltip(), "");

    // For both kinds the cell must reach 1: 0.99 in cell 247 still locks the quiz choice, and 0.5
    // in cell 248 the other one.
    const struct {
        int button, cell;
        float value;
        const char* tooltip;
    } cases[] = {{2, 247, 0.99f, "tooltip_quiz_unlock"},
                 {2, 247, 1.0f, ""},
                 {3, 248, 0.5f, "tooltip_game_unlock"},
                 {3, 248, 1.0f, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        theGame.setPersistentFloat(c.cell, c.value);
        screen->decorateButton(c.button);
        EXPECT_EQ(face(c.button)->getTooltip(), c.tooltip);
        // TearDown() resets cell 161 alone, so the cells used here are put back at once.
        theGame.setPersistentFloat(c.cell, 0.0f);
    }
    // A value that was never given a condition is always there.
    screen->decorateButton(4);
    EXPECT_EQ(face(4)->getTooltip(), "");
    EXPECT_TRUE(playing(4, "unlock"));
}

TEST_F(CustomizatorPages, WithoutAPartCameraThePreviewWaitsAndSaysSo) {
    useBank(12);
    open(3, 3, 9);
    screen->setVisible(true);
    screen->showChoices();
    // Forty frames let the screen open far enough for its first preview to be requested.
    for (int frame = 0; frame < 40; ++frame)
        screen->updateFrames(1.0f);
    std::string out = consoleOf([&] { screen->onPostTick(); });
    // A second tick with the same request still open separates the messages given once from the
    // one repeated at each tick.
    out += consoleOf([&] { screen->onPostTick(); });
    // Counts how often a text occurs in the collected output.
    auto count = [&](const std::string& line) {
        int n = 0;
        for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("No camera for Saddle"), 1) << out;
    EXPECT_EQ(count("Customization part Saddle has field _requireCamera set on false"), 1) << out;
    EXPECT_EQ(count("NO camera..."), 2) << out;
    // Without a camera the request is not used up: it stays open and still concerns button 0.
    EXPECT_TRUE(screen->isPreviewRequested());
    EXPECT_EQ(screen->nextPreview(), 0);
    // A new part choice warns again.
    screen->selectPart(0);
    EXPECT_FALSE(screen->cameraWarned());
}

} // namespace

namespace {

// The rider's tracks; the pelvis stands at height 85 in every track but the render pose's (and its
// variants, "customization_render_pose-..."), where it crouches to 40.
void giveTracks(Actor* rider, eTransform* pelvis, const std::vector<const char*>& tracks) {
    // Adds one track to the rider and one pelvis controller per name, in the same order, so that
    // track i goes with child i. Skipping a name in one of the two would pair poses with the wrong
    // tracks.
    eRef<eSRPMultiCtrl> pose(new eSRPMultiCtrl);
    for (const char* name : tracks) {
        rider->animation()->addTrack(eRef<eTrack>(new eTrack(eString(name), 0.0f, 30.0f, LOOP_REPEAT)));
        const float z = std::string(name).starts_with("customization_render_pose") ? 40.0f : 85.0f;
        pose->addChild(new eSRPCombineCtrl(nullptr, nullptr, new ePoint3LeafCtrl(ePoint3(0.0f, 0.0f, z))));
    }
    pelvis->setSRPCtrl(pose.get());
}

// The rider with its part camera aimed at a pelvis transform (or at nothing), and a screen that draws
// its previews through a recording renderer of the given targets.
class CustomizatorPreviews : public CustomizatorPages {
protected:
    // With tracks the rider has them and the pelvis is animated by them.
    void openWithCamera(bool aimed, int perColumn, int perRow, int targets, bool materials = true,
                        const std::vector<const char*>& tracks = {}) {
        // Without tracks the pelvis simply stays at height 85, the same height the standing tracks
        // give it.
        pelvis = new eTransform;
        pelvis->setName(eString("E_B_pelvis"));
        pelvis->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 85.0f)));
        rider->attachChild(pelvis.get());
        if (!tracks.empty())
            giveTracks(rider.get(), pelvis.get(), tracks);
        eRef<eCamera> camera(new eCamera(eString("C_Saddle")));
        camera->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, -250.0f, 90.0f)));
        // Left without a target in the unaimed case, which is how a test gets a camera that exists
        // but shows nothing of the actor.
        if (aimed)
            camera->setCameraTarget(pelvis.get());
        rider->attachChild(camera.get());
        // The part now asks for its camera, "C_Saddle", so the camera is already attached to the
        // rider at this point.
        useBank(12, true);
        renderer = new RecordingRenderer(targets);
        make(perColumn * perRow, "ui\\mbutton.exui");
        // The recording renderer is set before begin(), so the screen has it from the start.
        screen->setRenderer(renderer.get());
        screen->_useActorAsTarget = true;
        screen->_buttonsPerColumn = perColumn;
        screen->_buttonsPerRow = perRow;
        begun = consoleOf([&] {
            screen->begin(rider.get(), nullptr);
            screen->restart();
            screen->selectPart(0);
        });
        // The images need a material before a target can be shown in them. With materials off the
        // loop ends at once and they stay without.
        for (int i = 0; materials && i < screen->buttonCount(); ++i) {
            eRef<eMaterial> material(new eMaterial);
            material->layers.push(eRef<eTexture>(new eTexture));
            previewImage(i)->setMaterial(material.get());
        }
        // Opens the screen and runs its frames, so that a test starts with the first preview
        // already requested.
        screen->setVisible(true);
        screen->showChoices();
        for (int frame = 0; frame < 40; ++frame)
            screen->updateFrames(1.0f);
    }
    eUIImage* previewImage(int i) {
        auto* face =
            static_cast<eUINode*>(static_cast<eUIXrefNode*>(screen->button(i))->asset()->_nodes[0].get());
        return static_cast<eUIImage*>(face->child(1));
    }
    bool received(const char* name) {
        return std::count(rider->received.begin(), rider->received.end(), name) > 0;
    }

    eRef<eTransform> pelvis;
    eRef<RecordingRenderer> renderer;
    // What the screen's begin wrote.
    std::string begun;
};

TEST_F(CustomizatorPreviews, OneRequestDrawsTheNextButtonsChoiceIntoItsTargetAndGivesTheRiderBack) {
    openWithCamera(true, 3, 3, 18);
    // A copy, taken before the tick changes the rider's dress for the picture.
    const CustomizatorSelection before = looks->selection;
    ASSERT_TRUE(screen->isPreviewRequested());
    eMaterial* old = previewImage(0)->getMaterial();
    consoleOf([&] { screen->onPostTick(); });
    // The target is shown in the button before the actor is drawn, and the target's index is the
    // button's own.
    EXPECT_EQ(renderer->calls, (std::vector<std::string>{"begin", "show 0", "draw rider", "end 0"}));
    EXPECT_NE(previewImage(0)->getMaterial(), old) << "button 0 shows its target";
    EXPECT_TRUE(received("preRenderCustomization"));
    EXPECT_EQ(screen->nextPreview(), 1);
    EXPECT_FALSE(screen->isPreviewRequested());
    // The picture wore choice 0; the rider has its own look and pose back.
    EXPECT_EQ(std::vector<std::int32_t>(looks->selection.values, looks->selection.values + 4),
              std::vector<std::int32_t>(before.values, before.values + 4));
    EXPECT_EQ(pelvis->getLocalSRP().position, ePoint3(0.0f, 0.0f, 85.0f));

    // The next request, 2 units later, draws button 1.
    renderer->calls.clear();
    // 1.9 units are not yet enough; the 0.1 after them makes up the full 2.
    screen->step(1.9f);
    EXPECT_FALSE(screen->isPreviewRequested());
    screen->step(0.1f);
    ASSERT_TRUE(screen->isPreviewRequested());
    consoleOf([&] { screen->onPostTick(); });
    EXPECT_EQ(renderer->calls, (std::vector<std::string>{"begin", "show 1", "draw rider", "end 1"}));
}

// Page sizes and target counts: a camera with no target shows the button without drawing the actor;
// a page size with no previews, or a renderer with fewer targets than the button's index, touches no
// target; an image without a material is not given the target; every request is answered all the
// same.
TEST_F(CustomizatorPreviews, TargetsAreOnlyUsedWhereTheyExist) {
    const struct {
        bool aimed;
        int perColumn, perRow, targets;
        bool materials;
        std::vector<std::string> calls;
    } cases[] = {
        {false, 3, 3, 18, true, {"begin", "show 0", "end 0"}},
        {true, 2, 2, 18, true, {}},
        {true, 3, 3, 0, true, {}},
        {true, 3, 3, 18, false, {"begin", "draw rider", "end 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.perColumn) + "x" + std::to_string(c.perRow) + " targets " +
                     std::to_string(c.targets) + (c.aimed ? " aimed" : ""));
        // openWithCamera() attaches a pelvis and a camera to the rider, so each case needs a new
        // one; otherwise it could find those of the case before.
        TearDown();
        SetUp();
        consoleOf([&] { openWithCamera(c.aimed, c.perColumn, c.perRow, c.targets, c.materials); });
        ASSERT_TRUE(screen->isPreviewRequested());
        consoleOf([&] { screen->onPostTick(); });
        EXPECT_EQ(renderer->calls, c.calls);
        // The request counts as answered even where nothing was drawn, so one button without a
        // picture does not hold up the next.
        EXPECT_EQ(screen->nextPreview(), 1);
        EXPECT_FALSE(screen->isPreviewRequested());
    }
}

} // namespace

namespace {

TEST_F(CustomizatorPreviews, TheRiderIsDrawnInItsRenderPoseOrElseInTrackZero) {
    // An exact name and a variant with a suffix both give the crouch at 40. With neither, the
    // rider is drawn in track 0, "stand", at 85, and the missing pose is reported.
    const struct {
        std::vector<const char*> tracks;
        float drawnAt;
        bool warned;
    } cases[] = {
        {{"stand", "customization_render_pose"}, 40.0f, false},
        {{"customization_render_pose-long", "stand"}, 40.0f, false},
        {{"stand", "walk"}, 85.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks[0]);
        TearDown();
        SetUp();
        openWithCamera(true, 3, 3, 18, true, c.tracks);
        EXPECT_EQ(begun.find("Animation 'customization_render_pose' not found.") != std::string::npos,
                  c.warned)
            << begun;
        // The world position is brought up to date first, since both the hook and the last check
        // read it.
        pelvis->updateWorldSRP();
        // No track gives -1, so this value would remain if nothing were drawn.
        float drawnAt = -1.0f;
        renderer->onDraw = [&] { drawnAt = pelvis->getWorldSRP().position.z; };
        const std::string out = consoleOf([&] { screen->onPostTick(); });
        EXPECT_EQ(drawnAt, c.drawnAt);
        EXPECT_EQ(out.find("not found"), std::string::npos) << "the warning comes once, at begin: " << out;
        // This also holds in the second case, where track 0 itself is the crouching pose: the
        // pelvis is put back to where it was and not to track 0.
        EXPECT_EQ(pelvis->getLocalSRP().position.z, 85.0f) << "the rider stands again";
        EXPECT_EQ(pelvis->getWorldSRP().position.z, 85.0f);
    }
}

// Sub-actors are the target's pivots named "#subActor...": a running one holds still for the picture
// and runs on after it; one that was already still stays still.
TEST_F(CustomizatorPreviews, ARunningSubActorHoldsStillForThePictureAndRunsOnAfterIt) {
    eRef<ePivot> tail(new ePivot(eString("#subActor_tail")));
    // The capitals show that the name's prefix is matched without regard to case.
    eRef<ePivot> mane(new ePivot(eString("#SUBACTOR_mane")));
    eRef<ePivot> hat(new ePivot(eString("hat")));
    // Mane is still from the outset, so the screen must remember which sub-actors it stopped
    // itself; starting them all again would set this one moving.
    mane->pauseAnim();
    // The pivots are attached before the screen begins on the rider. "hat" lacks the prefix, so
    // two of the three count as sub-actors, and the hat keeps moving during the picture.
    for (ePivot* pivot : {tail.get(), mane.get(), hat.get()})
        rider->attachChild(pivot);
    openWithCamera(true, 3, 3, 18);
    EXPECT_EQ(screen->subActorCount(), 2);
    std::vector<bool> stillWhileDrawn;
    renderer->onDraw = [&] {
        for (ePivot* pivot : {tail.get(), mane.get(), hat.get()})
            stillWhileDrawn.push_back(pivot->animation()->isFrozen());
    };
    consoleOf([&] { screen->onPostTick(); });
    EXPECT_EQ(stillWhileDrawn, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(tail->animation()->isFrozen());
    EXPECT_TRUE(mane->animation()->isFrozen());
}

// The conditions are fields of the screen's own class record, so the object reader (a property
// store, an editor's file) sets them once the screen has begun; the previews of the visible range
// are then drawn again, so that the buttons show their new marks.
TEST_F(CustomizatorPreviews, ConditionsSetThroughTheClassRecordLockChoicesAndRedrawThePreviews) {
    openWithCamera(true, 3, 3, 18);
    // Each turn answers one request and waits the 2 units for the next. After two pictures the
    // next preview is button 2, so a return to the start can be seen.
    for (int i = 0; i < 2; ++i) {
        consoleOf([&] { screen->onPostTick(); });
        screen->step(2.0f);
    }
    ASSERT_EQ(screen->nextPreview(), 2);
    // Value 101 gets level 3, and 102 gets 36, the number of COMPLETED_QUIZ. 5000 is not a value
    // of the bank, and setting it must not create a slot.
    const std::string text = "<gadgetProps name=\"choices\">"
                             "<property name=\"predef_101\" type=\"enum\" value=\"3\"/>"
                             "<property name=\"predef_102\" type=\"enum\" value=\"36\"/>"
                             "<property name=\"predef_5000\" type=\"enum\" value=\"37\"/>"
                             "</gadgetProps>";
    eXmlReader reader("memory", text.data(), int(text.size()));
    eXmlDocument document;
    document.load(reader, "windows-1250");
    consoleOf([&] { readIntoObjectXml(screen.get(), document.getRoot()); });
    EXPECT_EQ(screen->findSlot(101)->condition, 3);
    EXPECT_EQ(screen->findSlot(102)->condition, eUICustomizator::COMPLETED_QUIZ);
    EXPECT_EQ(screen->findSlot(103)->condition, 0);
    EXPECT_EQ(screen->findSlot(5000), nullptr);
    theGame.setPersistentFloat(161, 2.7f);
    // 101 fails at 2.7 against 3, and 102 fails because the quiz cell was not raised. 103 was not
    // mentioned in the text and keeps condition 0, which means unlocked.
    EXPECT_FALSE(screen->isChoiceUnlocked(101));
    EXPECT_FALSE(screen->isChoiceUnlocked(102));
    EXPECT_TRUE(screen->isChoiceUnlocked(103));
    // The preview counter went from 2 back to the start of the visible range, so the buttons
    // already drawn get new pictures too.
    EXPECT_EQ(screen->nextPreview(), screen->rangeStart());
}

} // namespace
