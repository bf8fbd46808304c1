// The UI manager: the overlay branch in the one- and two-player layouts, the group of an actor,
// the fade towards the visibility, the screen size and aspect, and "setSender"; the global fonts.
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/environment.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"
#include "ui/built_in_font.h"
#include "ui/font.h"
#include "ui/ortho_2d.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"
#include "ui/ui_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reports a two-player game and knows one actor; others get -1, which stands for no player. While
// hero is null, a null actor would match it and get heroIndex.
class TwoPlayers : public eUIManagerLink {
public:
    bool isMPMode() override { return true; }
    int playerIndexOfHero(const eObject* actor) override { return actor == hero ? heroIndex : -1; }
    const eObject* hero = nullptr;
    // Index 1 selects the group of player 1, the second one, so a wrong fallback to the first
    // group would show.
    int heroIndex = 1;
};

// Kept at namespace scope because the hook is a free function. The values outlast a test, so a
// test that reads them clears them first.
std::vector<float> opacities;

void recordOpacity(float opacity) {
    opacities.push_back(opacity);
}

// "name{child,child}" for the subtree.
std::string shape(eNode* node) {
    std::string text = node->getName().c_str();
    // A leaf and a group without children both give the bare name, so an expected string cannot
    // tell them apart.
    auto* group = dynamic_cast<eGroup*>(node);
    if (!group || group->childCount() == 0)
        return text;
    text += "{";
    for (int i = 0; i < group->childCount(); ++i)
        text += (i ? "," : "") + shape(group->child(i));
    return text + "}";
}

class UIManager : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    // The link, the opacity hook, the aspect and the current scene are set through free functions
    // and outlast the fixture. A link left in place would point at a TwoPlayers object of a
    // finished test.
    void TearDown() override {
        // This also runs after tests that never call begin, so end has to accept a manager without
        // a branch.
        manager.end(nullptr, nullptr);
        setUIManagerLink(nullptr);
        setFullScreenOpacityHook(nullptr);
        // TheScreenSizeFollowsTheAspect expects 4:3 before it sets its own aspect, so the ratio
        // must not leak from one test into another.
        setAspectRatio(4, 3);
        eScene::setCurrent(nullptr);
    }

    eUIManager manager;
};

TEST_F(UIManager, BuildsTheBranchOfEitherLayout) {
    manager.begin(nullptr, nullptr);
    EXPECT_EQ(shape(manager.orthoNode()), "OrthoNode{UI Enviroment{UI group for player 0,UI Common Group}}");
    EXPECT_TRUE(manager.orthoNode()->startsPostProcess());
    // With one player there is no separate switch node; the environment takes its place.
    EXPECT_EQ(manager.switchNode(), manager.environment());
    manager.end(nullptr, nullptr);
    EXPECT_EQ(manager.orthoNode(), nullptr);

    TwoPlayers players;
    // The link is set before begin, because the layout is built there. The common group stays
    // outside the switch node, next to it.
    setUIManagerLink(&players);
    manager.begin(nullptr, nullptr);
    EXPECT_EQ(shape(manager.orthoNode()),
              "OrthoNode{UI Enviroment{UI Switch Node{UI group for player 0,UI group for "
              "player 1},UI Common Group}}");
    // The player groups come first and the common group last; the assert guards the index 2 below.
    ASSERT_EQ(manager.groups().count(), 3);
    EXPECT_EQ(manager.groups()[2]->getName(), eString("UI Common Group"));
}

// A level's scene carries the UI as its last branch, found there by name; a later child or
// another scene moves it, never duplicates it.
TEST_F(UIManager, TheOrthoNodeIsTheScenesLastBranch) {
    manager.begin(nullptr, nullptr);
    eRef<eScene> first(new eScene), second(new eScene);
    first->attachChild(new eGroup(eString("ground")));
    manager.attachToScene(first.get());
    // Cutting at the first brace drops the scene's own name from the comparison.
    EXPECT_EQ(shape(first.get()).substr(shape(first.get()).find('{')),
              "{ground," + shape(manager.orthoNode()) + "}");
    EXPECT_EQ(first->findNode(eString("OrthoNode")), manager.orthoNode());
    EXPECT_EQ(first->findNodeOfType(&eOrtho2D::typeInfo), manager.orthoNode());
    first->attachChild(new eGroup(eString("late")));
    manager.attachToScene(first.get());
    // Attaching again must leave three children, ground, late and the UI; a duplicate would make
    // four.
    EXPECT_EQ(first->childCount(), 3);
    EXPECT_EQ(first->child(2), manager.orthoNode());
    manager.attachToScene(second.get());
    EXPECT_EQ(first->childCount(), 2);
    EXPECT_EQ(manager.orthoNode()->getParent(), second.get());
}

TEST_F(UIManager, AnActorGetsItsPlayersGroupElseTheCommonOne) {
    TwoPlayers players;
    setUIManagerLink(&players);
    manager.begin(nullptr, nullptr);
    eRef<Actor> hero(new Actor), other(new Actor);
    players.hero = hero.get();
    eGroup* common = manager.groups()[2].get();
    EXPECT_EQ(manager.getGroupForActor(hero.get(), false), manager.groups()[1].get());
    // The link answers -1 for this actor, which leads to the common group.
    EXPECT_EQ(manager.getGroupForActor(other.get(), false), common);
    // An index past the player groups must not reach the common group's slot or beyond.
    players.heroIndex = 2;
    EXPECT_EQ(manager.getGroupForActor(hero.get(), false), common);
    // Asking for the override group before one is set falls back to the common group.
    EXPECT_EQ(manager.getGroupForActor(hero.get(), true), common);
    eRef<eGroup> menu(new eGroup(eString("menuOrtho2DGroup")));
    manager.setOverrideGroup(menu.get());
    EXPECT_EQ(manager.getGroupForActor(hero.get(), true), menu.get());
}

// The alpha moves by 0.1 times the scene's step per call: from 1 the first call gives 0.9, the
// fifth 0.5.
TEST_F(UIManager, FadesByATenthPerFrameStepAndTellsTheFullScreenSprite) {
    manager.begin(nullptr, nullptr);
    eRef<eScene> scene(new eScene);
    scene->step = 1.0f;
    eScene::setCurrent(scene.get());
    setFullScreenOpacityHook(recordOpacity);
    opacities.clear();
    manager.setVisible(false);
    // Two calls more than the ten that reach 0, so the value must stop there instead of going
    // negative.
    for (int i = 0; i < 12; ++i)
        manager.updateFade();
    ASSERT_EQ(opacities.size(), 12u);
    EXPECT_NEAR(opacities[0], 0.9f, 1e-6f);
    EXPECT_NEAR(opacities[4], 0.5f, 1e-6f);
    // Compared exactly: ten float steps of 0.1 need not add up to 1, so the fade has to be clamped
    // at 0.
    EXPECT_EQ(opacities[10], 0.0f);
    EXPECT_EQ(manager.environment()->getAlpha(), 0.0f);
    scene->step = 2.0f;
    // After restart the fade rises again, from 0 by 0.1 * 2 = 0.2 in one call.
    manager.restart();
    manager.updateFade();
    EXPECT_NEAR(manager.environment()->getAlpha(), 0.2f, 1e-6f);
}

// The height stays at 448 and the width follows the ratio: 448 * 4 / 3 is about 597.3, 448 * 16 /
// 9 about 796.4.
TEST_F(UIManager, TheScreenSizeFollowsTheAspect) {
    EXPECT_FLOAT_EQ(manager.getOrthoW(), 448.0f * 4.0f / 3.0f);
    manager.setAspect(16, 9);
    EXPECT_EQ(manager.getOrthoW(), 796.44446f);
    EXPECT_EQ(manager.getAspect(), 1.7777778f);
    EXPECT_EQ(manager.getOrthoH(), 448.0f);
}

TEST_F(UIManager, OnlyAnActorMaySetItselfAsSender) {
    eRef<Actor> actor(new Actor);
    eMsg fromActor("setSender");
    fromActor.setSender(actor.get());
    EXPECT_GE(manager.handleMsg(&fromActor), 0);
    EXPECT_EQ(manager.sender(), actor.get());
    // A group is a node but not an Actor, so the same message ends in a fatal report, whose text
    // is captured here.
    eRef<eGroup> group(new eGroup);
    eMsg fromNode("setSender");
    fromNode.setSender(group.get());
    EXPECT_EQ(fatalMessage([&] { manager.handleMsg(&fromNode); }),
              "setSender can be called only from character actor");
}

TEST_F(UIManager, TheGlobalFontsComeFromTheBuiltInFontOrTheFiles) {
    // The fonts are global, and modes 1 and 2 keep what is already loaded, so fonts left by
    // another test have to go first.
    releaseFonts();
    loadFonts(1);
    ASSERT_NE(uiTextFont, nullptr);
    EXPECT_NE(uiTextFont, uiTextFontCopy);
    EXPECT_EQ(uiDigitalFont, uiTextFontCopy);
    EXPECT_GE(uiTextFont->findGlyph(eFont::REPLACEMENT), 0);
    EXPECT_GE(uiTextFont->findGlyph(0xE000), 0) << "the Enter button's glyph";
    eFont* first = uiTextFont.get();
    loadFonts(1);
    EXPECT_EQ(uiTextFont.get(), first) << "modes 1 and 2 load once";
    releaseFonts();
    loadFonts(2);
    EXPECT_EQ(uiTextFont->layers.count(), 0);

    MediaFolder media;
    installArchiveFileAccess();
    const std::vector<std::uint8_t> image = builtInFontImage();
    for (const char* name : {"ui/fonts/TextFontArchivePC.ar", "ui/fonts/digitalFontArchive.ar"})
        media.put(name, image);
    // Mode 0 loads from the two files even though the fonts of mode 2 have not been released.
    std::string out = stdoutOf([] { loadFonts(0); });
    EXPECT_EQ(out, "PC Font loaded \n");
    ASSERT_NE(uiTextFont, nullptr);
    EXPECT_NE(uiTextFont.get(), first);
    // Both files hold the same image, so the two fonts must agree in their glyph count.
    EXPECT_EQ(uiTextFont->glyphCount(), uiDigitalFont->glyphCount());
    EXPECT_NE(uiTextFontCopy, uiTextFont);
    releaseFonts();
    EXPECT_EQ(uiTextFont, nullptr);
}

} // namespace

namespace {

TEST_F(UIManager, ATextFieldKeepsToItsCapacity) {
    releaseFonts();
    loadFonts(1);
    // The field takes the global text font when it is made, so the fonts have to be loaded before
    // it.
    eRef<eTextField> field(new eTextField(10));
    EXPECT_EQ(field->font(), uiTextFont.get());
    struct Case {
        const char* text;
        int shown;
    };
    // Text longer than the capacity shows one glyph less than the capacity: 12 characters give 9,
    // while exactly 10 still give 10.
    for (const Case& c : {Case{"abcdefghijkl", 9}, Case{"abcdefghij", 10}, Case{"abc", 3}, Case{"", 0}}) {
        field->setText(eString(c.text), false);
        EXPECT_EQ(field->laidOutCount(), c.shown) << c.text;
    }
    field->setText(eString("ab"), false);
    // Two triangles a glyph: top-left, bottom-right, top-right, bottom-right, top-left, bottom-left.
    const eArray<ePoint4>& p = field->positions();
    EXPECT_EQ(p[0].y, p[2].y);
    EXPECT_EQ(p[1].y, p[5].y);
    EXPECT_GT(p[1].y, p[0].y);
    EXPECT_EQ(p[6].x, p[2].x) << "the second glyph starts where the first ends";

    // Glyph 2 would start at vertex 2 * 6 = 12, but "ab" laid out just glyphs 0 and 1, so the
    // write is dropped.
    field->setCharColour(2, 1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(field->colours()[12].y, 1.0f) << "past the laid-out count nothing changes";
    // A count of 3 covers vertices 0 to 17, past the two glyphs laid out; vertex 18 keeps its old
    // colour.
    field->setColour(0.0f, 0.0f, 1.0f, 1.0f, 3);
    EXPECT_EQ(field->colours()[17].x, 0.0f);
    EXPECT_EQ(field->colours()[18].x, 1.0f);
    // A count of -1 reaches the whole capacity: 10 glyphs of 6 vertices end at vertex 59.
    field->setColour(0.5f, 0.5f, 0.5f, 1.0f, -1);
    EXPECT_EQ(field->colours()[59].x, 0.5f);
    EXPECT_FLOAT_EQ(field->getTextSize().x, uiTextFont->getTextWidth(u"ab", 1.0f));
    releaseFonts();
}

} // namespace
