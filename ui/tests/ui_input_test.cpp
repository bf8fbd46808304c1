// The screen's input pass driven by keyboard events through the window layer: accept and cancel
// fire once a press, an effect ending in the frame swallows the press, a locked or blocked screen
// takes no action, the pointer selects action nodes inside their select area, and a deselect runs
// before the next select; pad control without navigation selects nothing.
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "engine/window/tests/pad_input.h"
#include "engine/window/window.h"
#include "script/runtime/actor/actor.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "sound/sound_device.h"
#include "sound/tests/wave_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "ui/fs_op.h"
#include "ui/tests/ui_test_classes.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"
#include "ui/ui_screen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A screen that remembers the actions it ran.
class RecordingRoot : public eUIRoot {
public:
    void processAction(const eString& action) override {
        actions.push_back(action.c_str());
        eUIRoot::processAction(action);
    }
    std::vector<std::string> actions;
};

class UIInput : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerUIClassTable(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        ASSERT_TRUE(openPadInput());
    }
    void TearDown() override {
        closePadInput();
        FatalReportTest::TearDown();
    }

    void start(int controlType) {
        setPadControlType(controlType);
        initPads();
        setDefaultKeyMap();
        frame();
    }
    void key(SDL_Scancode scancode, bool down) { pushKey(scancode, down); }
    // The pads read, then the screen's pass.
    void frame() {
        updatePads(ePadFrame{});
        screen.processInput(1.0f);
    }

    // The pointer at a point of the UI screen (the pointer area is 640 x 480 pixels).
    void pointAt(float x, float y) {
        setPadPointerArea(640, 480);
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = int(x / uiScreenWidth() * 640.0f + 0.5f);
        event.motion.y = int(y / uiScreenHeight() * 480.0f + 0.5f);
        SDL_PushEvent(&event);
        pumpWindowMessages();
    }

    // An action node of the screen: a box of 100 x 50 at (x, y).
    eUIImage* button(const char* pressed, float x, float y) {
        auto* node = new eUIImage;
        node->_leftTop = ePoint2(x, y);
        node->_maxSpace = ePoint2(100.0f, 50.0f);
        node->_pressedAction = pressed;
        root->addChild(node);
        return node;
    }
    void collect() {
        asset->addNode(root.get());
        asset->postEdit();
        screen.setRootAsset(asset.get());
        screen.collectNodes();
    }

    eRef<eUIAsset> asset{new eUIAsset};
    eRef<eUIArrayArea> root{new eUIArrayArea};
    RecordingRoot screen;
};

TEST_F(UIInput, AcceptAndCancelFireOncePerPress) {
    start(0);
    key(SDL_SCANCODE_SPACE, true);
    frame();
    frame();
    key(SDL_SCANCODE_SPACE, false);
    frame();
    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_EQ(screen.actions, (std::vector<std::string>{"accept", "accept"}));

    screen.actions.clear();
    key(SDL_SCANCODE_SPACE, false);
    frame();
    screen.setInputLocked(true);
    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_TRUE(screen.actions.empty()) << "a locked screen hears nothing";
    screen.setInputLocked(false);
    screen.setSteeringEnabled(false);
    key(SDL_SCANCODE_SPACE, false);
    frame();
    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_TRUE(screen.actions.empty()) << "nor does one whose steering is off";
}

TEST_F(UIInput, TheFrameAnEffectEndsInSwallowsTheAcceptPress) {
    start(0);
    auto* wait = new eUIEmptyEffect;
    wait->_duration = 1.0f;
    screen.addEffect(eString("wait"), wait, eString(), eString(), false);
    screen.playEffect(eString("wait"), 0, true);
    key(SDL_SCANCODE_SPACE, true);
    updatePads(ePadFrame{});
    screen.updateFrames(2.0f);
    EXPECT_TRUE(screen.actions.empty());
    frame();
    EXPECT_TRUE(screen.actions.empty()) << "still the same press";
}

TEST_F(UIInput, AnInputBlockingEffectStopsActionsWhileItPlays) {
    start(0);
    auto* wait = new eUIEmptyEffect;
    wait->_duration = 10.0f;
    screen.addEffect(eString("opening"), wait, eString(), eString(), true);
    screen.playEffect(eString("opening"), 0, true);
    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_FALSE(screen.inputAllowed());
    EXPECT_TRUE(screen.actions.empty());
}

TEST_F(UIInput, ThePointerSelectsInsideTheSelectAreaAndPressesRunTheAction) {
    eUIImage* play = button("play", 0.0f, 0.0f);
    play->_selectArea = ePoint2(0.5f, 0.5f);
    play->_selectAction = "overPlay";
    play->_deselectAction = "offPlay";
    eUIImage* quit = button("quit", 200.0f, 0.0f);
    quit->_selectAction = "overQuit";
    collect();
    start(0);
    ASSERT_EQ(screen.actionNodes().count(), 2);
    pointAt(15.0f, 5.0f);
    frame();
    EXPECT_FALSE(play->selectedLatch) << "outside the centred half of the box";
    EXPECT_TRUE(screen.wantsCursor()) << "a visible action node wants the cursor";
    pointAt(50.0f, 25.0f);
    frame();
    EXPECT_TRUE(play->selectedLatch);
    key(SDL_SCANCODE_SPACE, true);
    frame();
    frame();
    key(SDL_SCANCODE_SPACE, false);
    pointAt(250.0f, 25.0f);
    frame();
    EXPECT_TRUE(quit->selectedLatch);
    EXPECT_EQ(screen.actions,
              (std::vector<std::string>{"overPlay", "accept", "play", "offPlay", "overQuit"}));
}

// A screen that swaps its asset for one it builds keeps no node of the old one to select or press.
TEST_F(UIInput, ANewRootAssetDropsTheNodesCollectedFromTheOldOne) {
    eUIImage* play = button("play", 0.0f, 0.0f);
    play->_selectAction = "overPlay";
    collect();
    start(0);
    ASSERT_EQ(screen.actionNodes().count(), 1);
    screen.setRootAsset(new eUIAsset);
    EXPECT_EQ(screen.actionNodes().count(), 0);
    pointAt(5.0f, 5.0f);
    frame();
    EXPECT_TRUE(screen.actions.empty());
}

TEST_F(UIInput, PadControlWithoutNavigationSelectsNothing) {
    eUIImage* play = button("play", 0.0f, 0.0f);
    collect();
    start(2);
    key(SDL_SCANCODE_DOWN, true);
    frame();
    key(SDL_SCANCODE_DOWN, false);
    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_EQ(screen.selection(), 0);
    EXPECT_FALSE(play->selectedLatch);
    EXPECT_EQ(screen.actions, std::vector<std::string>{"accept"}) << "no node action, only the global one";
    EXPECT_EQ(screen.getSelectedAction(), eString());
}

// The scene's ambient emitter, remembering what it was asked to play.
class ListeningEmitter : public eSndEmiterAmb {
public:
    eSound* play(eSample* sample, float volume, float pitch, float pan, eNode*, eSoundCallback*) override {
        played.push_back(sample ? sample->name().c_str() : "(none)");
        EXPECT_EQ(volume, 1.0f);
        EXPECT_EQ(pitch, 1.0f);
        EXPECT_EQ(pan, 0.0f);
        return nullptr;
    }
    std::vector<std::string> played;
};

// The screen reads its select and accept sounds as it begins in a loading level and plays them on
// the scene's ambient emitter: selecting a node with a press action sounds select, pressing it
// sounds accept. Begun after the load, it plays only what was read before and reads no file.
TEST_F(UIInput, SelectingAndPressingAnActionNodePlayTheInterfaceSounds) {
    MediaFolder media;
    media.put("ui/_sound/menu/select2.wav", makeWave({.data = toneData16(200, 22050, 520)}));
    media.put("ui/_sound/menu/accept2.wav", makeWave({.data = toneData16(200, 22050, 780)}));
    setSoundInitialised(true);
    soundLoadingBegins();
    eRef<eScene> scene(new eScene);
    eScene::setCurrent(scene.get());
    eRef<ListeningEmitter> emitter(new ListeningEmitter);
    emitter->setName(eString("&SceneAmbSndEmtr"));
    scene->attachChild(emitter.get());
    eRef<Actor> owner(new Actor);

    eUIImage* play = button("play", 0.0f, 0.0f);
    collect();
    screen.begin(owner.get(), nullptr);
    soundLoadingEnds();
    start(0);
    pointAt(50.0f, 25.0f);
    frame();
    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_TRUE(play->selectedLatch);
    EXPECT_EQ(emitter->played,
              (std::vector<std::string>{"ui\\_sound\\menu\\select2.wav", "ui\\_sound\\menu\\accept2.wav"}));
    screen.end(owner.get(), nullptr);

    clearSampleCache();
    emitter->played.clear();
    screen.begin(owner.get(), nullptr);
    key(SDL_SCANCODE_SPACE, false);
    pointAt(300.0f, 300.0f);
    frame();
    pointAt(50.0f, 25.0f);
    frame();
    key(SDL_SCANCODE_SPACE, true);
    frame();
    EXPECT_TRUE(emitter->played.empty()) << "nothing read outside a load";
    EXPECT_EQ(cachedSampleCount(), 0);
    screen.end(owner.get(), nullptr);
    eScene::setCurrent(nullptr);
    setSoundInitialised(false);
}

} // namespace
