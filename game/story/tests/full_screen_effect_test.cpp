// The full-screen effect: its archive object hung in the actor's UI group and prepared, shown in the
// middle of the screen, faded out over its duration and hidden; its load errors.
#include "engine/anim/ctrl.h"
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/framework/net/net_mgr.h"
#include "game/story/full_screen_effect.h"
#include "game/story/tests/story_class_table.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A visibility controller with a constant value, so a blend that stands still under it does so
// because a controller is set and not because its value changes.
class SteadyVisibility final : public eCtrl<float> {
public:
    float evaluate(float) override { return 1.0f; }
};

// Builds an actor named "hero" in a live scene with the UI manager begun, and puts small hand-made
// archives in the resource cache so that no media files are needed. A test calls putEffect, then
// make, then begin, in that order, because begin looks the archive up by the gadget's name.
class FullScreenEffect : public FatalReportTest {
protected:
    // Binding returns at once when the table is already registered, so several suites in one
    // program can call it.
    static void SetUpTestSuite() { bindStoryClassTable(); }
    void SetUp() override {
        scene = new eScene();
        eScene::setCurrent(scene.get());
        theUIManager.begin(nullptr, nullptr);
        owner->setName(eString("hero"));
        scene->attachChild(owner.get());
    }
    void TearDown() override {
        // The effect is ended while its owner, the UI manager and the cache are still up; one
        // without an owner is just released.
        if (fx && fx->owner())
            fx->end(owner.get(), nullptr);
        fx = nullptr;
        theUIManager.end(nullptr, nullptr);
        theFactory.clear();
        eScene::setCurrent(nullptr);
    }

    // A pivot with a transform and a mesh under it, entered in the cache as "<name>.ar".
    ePivot* putEffect(const char* name) {
        // This reference ends with the function, so the raw pointer returned stays good only while
        // something else, such as the cache entry, holds the pivot.
        eRef<ePivot> root(new ePivot(eString("flash")));
        auto* frame = new eTransform(eString("frame"), root.get());
        mesh = new eTriMesh(eString("quad"), frame, eRef<eMaterial>(new eMaterial()), 0, 0, 0, 64, 64, 1);
        theFactory.add((std::string(name) + ".ar").c_str(), root.get(), loadGroupFromFile);
        return root.get();
    }
    void make(const char* name) {
        fx = static_cast<eFullScreenEffect*>(eFullScreenEffect::typeInfo.create());
        fx->name = eString(name);
    }
    void begin() {
        // The restart matters as well as the begin: it sets the default duration of 15 frames.
        fx->begin(owner.get(), nullptr);
        fx->restart();
    }
    // The alpha after each of n updates of one frame, and whether the effect was still visible.
    std::vector<float> fade(int n, std::vector<bool>* visible = nullptr) {
        std::vector<float> alphas;
        for (int i = 0; i < n; ++i) {
            // The alpha is read after the update. The first update of a blend still shows 1.0, so
            // entry i belongs to i frames of fading.
            fx->advance(1.0f);
            alphas.push_back(fx->effect()->getAlpha());
            if (visible)
                visible->push_back(fx->effect()->isVisible());
        }
        return alphas;
    }
    int send(eMsg* msg) {
        // Holds the new message for the length of the call and frees it on return, so callers can
        // pass a bare new.
        eRef<eMsg> held(msg);
        return eFullScreenEffect::meta(fx.get(), msg);
    }

    eRef<eScene> scene;
    eRef<Actor> owner{new Actor()};
    eRef<eFullScreenEffect> fx;
    eTriMesh* mesh = nullptr;
};

TEST_F(FullScreenEffect, BeginHangsThePreparedObjectLastInTheActorsUIGroupHidden) {
    ePivot* loaded = putEffect("fx\\flash");
    eGroup* group = theUIManager.getGroupForActor(owner.get(), false);
    ASSERT_NE(group, nullptr);
    // With another child already in the group, being last differs from being first.
    group->attachChild(new eGroup(eString("earlier")));
    make("fx\\flash");
    begin();

    ASSERT_EQ(fx->effect(), loaded);
    EXPECT_EQ(group->child(group->childCount() - 1), loaded);
    EXPECT_STREQ(loaded->getName().c_str(), "eFullScreenEffect: fx\\flash hero");
    // Nothing under the root collides any more.
    EXPECT_EQ(loaded->child(0)->getNoCollideFlags() & 0xFF, 255);
    // The mesh is a grandchild of the root, so this shows the flags reach the whole depth and not
    // just the direct children.
    EXPECT_EQ(mesh->getNoCollideFlags() & 0xFF, 255);
    EXPECT_NE(mesh->getMaterial()->flags & eMaterial::TWO_SIDED, 0u);
    EXPECT_FALSE(loaded->isVisible());
    EXPECT_FALSE(loaded->isEnabled());

    fx->end(owner.get(), nullptr);
    EXPECT_EQ(loaded->getParent(), nullptr) << "end takes the object out of the UI";
    // Just the "earlier" group is left, so end removes its own object and nothing else.
    EXPECT_EQ(group->childCount(), 1);
}

TEST_F(FullScreenEffect, ABadArchiveObjectIsFatal) {
    putEffect("fx\\flash");
    // A cached name with no object behind it gives the "no target." case; the plain transform
    // below is an object of the wrong class.
    theFactory.add("fx\\empty.ar", nullptr, loadGroupFromFile);
    theFactory.add("fx\\plain.ar", new eTransform(eString("plain")), loadGroupFromFile);
    struct Case {
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {"fx\\empty", "no target."},
        {"fx\\plain", "fx\\plain.ar is not an ePivot."},
    };
    for (const Case& c : cases) {
        make(c.name);
        EXPECT_NE(fatalMessage([&] { fx->begin(owner.get(), nullptr); }).find(c.message), std::string::npos)
            << c.name;
        // The begin was cut short by the fatal report, so the gadget is dropped without an end.
        fx = nullptr;
    }
}

TEST_F(FullScreenEffect, AMissingUIGroupIsFatalOnlyInANetworkGame) {
    putEffect("fx\\flash");
    // Ending the manager takes the actor's group away, which the next line confirms before the
    // test relies on it.
    theUIManager.end(nullptr, nullptr);
    ASSERT_EQ(theUIManager.getGroupForActor(owner.get(), false), nullptr);
    make("fx\\flash");
    begin();
    EXPECT_EQ(fx->effect()->getParent(), nullptr) << "alone, the effect just hangs nowhere";
    fx->end(owner.get(), nullptr);

    // Giving a server address puts the global net manager into a network game, where the same
    // missing group becomes fatal.
    theNetMgr.setServerAddress(eString());
    make("fx\\flash");
    std::string message = fatalMessage([&] { fx->begin(owner.get(), nullptr); });
    // The net manager is shared by the whole program, so it is put back before the result is
    // checked and later tests start alone again.
    theNetMgr.endNetGame();
    theNetMgr.reset();
    theNetMgr.setPlayerSlots(1);
    EXPECT_NE(message.find("Cannot find uiGadget->getEnviroment() in actor hero"), std::string::npos)
        << message;
    fx = nullptr;
}

TEST_F(FullScreenEffect, ShowPlacesItInTheMiddleAtFullAlpha) {
    putEffect("fx\\flash");
    make("fx\\flash");
    fx->scale = 2.5f;
    begin();
    ePivot* effect = fx->effect();
    // Lowered first, so the 1.0 found below proves that showing resets the alpha.
    effect->setAlpha(0.25f);
    EXPECT_EQ(send(new eMsg(eString("showEffect"))), 1);

    const eSRP& srp = effect->getLocalSRP();
    EXPECT_FLOAT_EQ(srp.position.x, uiScreenWidth() / 2.0f);
    EXPECT_FLOAT_EQ(srp.position.y, uiScreenHeight() / 2.0f);
    EXPECT_FLOAT_EQ(srp.position.z, 0.0f);
    EXPECT_FLOAT_EQ(srp.scale, 2.5f);
    EXPECT_TRUE(effect->isVisible());
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_TRUE(effect->hasFlags(eNode::UPDATE));
    EXPECT_FALSE(effect->animation()->isFrozen());
    EXPECT_FLOAT_EQ(effect->getAlpha(), 1.0f);

    // Hiding has to undo each thing that showing switched on: visibility, the enabled state and
    // updating.
    EXPECT_EQ(send(new eMsg(eString("hideEffect"))), 1);
    EXPECT_FALSE(effect->isVisible());
    EXPECT_FALSE(effect->isEnabled());
    EXPECT_FALSE(effect->hasFlags(eNode::UPDATE));
    EXPECT_FALSE(effect->hasFlags(eNode::RESTART_ENABLED));
}

TEST_F(FullScreenEffect, ABlendFadesLinearlyOverItsDurationThenHides) {
    putEffect("fx\\flash");
    make("fx\\flash");
    begin();
    fx->showEffect();
    // No duration given: the 15 frames a restart sets.
    send(new eMsg(eString("blendEffect")));
    EXPECT_FLOAT_EQ(fx->duration(), 15.0f);
    std::vector<bool> visible;
    // Entry i is 1 - i/15, so entry 5 is 0.6667 and entry 15 is 0. The effect is still visible at
    // entry 15; the update after it, the 17th, hides it and ends the blend.
    std::vector<float> alphas = fade(17, &visible);
    for (int i = 0; i <= 15; ++i)
        EXPECT_NEAR(alphas[std::size_t(i)], 1.0f - float(i) / 15.0f, 1e-5f) << i;
    EXPECT_TRUE(visible[15]);
    EXPECT_FLOAT_EQ(alphas[16], 0.0f);
    EXPECT_FALSE(visible[16]);
    EXPECT_FALSE(fx->isBlending());
    EXPECT_FLOAT_EQ(fade(1)[0], 0.0f) << "a finished blend changes nothing";

    // A duration given once stays for the next blend without one, until a restart.
    fx->showEffect();
    send(new eFloatMsg(eString("blendEffect"), 4.0f));
    // Quarters are exact in a float, so the whole list can be compared with ==. The fifth update
    // reaches 0 and the sixth hides the effect.
    EXPECT_EQ(fade(6), (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
    fx->showEffect();
    send(new eMsg(eString("blendEffect")));
    EXPECT_FLOAT_EQ(fx->duration(), 4.0f);
    fx->restart();
    EXPECT_FLOAT_EQ(fx->duration(), 15.0f);
    EXPECT_FALSE(fx->isBlending());
}

TEST_F(FullScreenEffect, ABlendWaitsWhileFramesAreReplayedOrAVisibilityControllerRules) {
    putEffect("fx\\flash");
    make("fx\\flash");
    begin();
    fx->showEffect();
    fx->blendEffect(nullptr);
    // This first update leaves the alpha at 1.0 but starts the clock, so the next one that counts
    // must give 1 - 1/15.
    fx->advance(1.0f);
    theNetMgr.setResimulating(true);
    std::vector<float> replayed = fade(3);
    theNetMgr.setResimulating(false);
    EXPECT_EQ(replayed, (std::vector<float>(3, 1.0f)));

    // With a controller set the blend leaves the alpha alone. Three replayed and three controlled
    // updates pass, and the fade then goes on from where it stood, without a jump.
    eRef<eCtrl<float>> visibility(new SteadyVisibility);
    fx->effect()->setVisCtrl(visibility.get());
    EXPECT_EQ(fade(3), (std::vector<float>(3, 1.0f)));
    fx->effect()->setVisCtrl(nullptr);
    EXPECT_NEAR(fade(1)[0], 1.0f - 1.0f / 15.0f, 1e-5f);
}

// A blend over no time, or a negative one, would divide by zero or brighten forever.
TEST_F(FullScreenEffect, ABlendOverNoTimeHidesAtOnce) {
    putEffect("fx\\flash");
    make("fx\\flash");
    begin();
    for (float duration : {0.0f, -5.0f}) {
        fx->showEffect();
        // The duration goes in by pointer; a null one, as in the test above, keeps the duration
        // already set.
        fx->blendEffect(&duration);
        std::vector<bool> visible;
        EXPECT_EQ(fade(1, &visible), (std::vector<float>{0.0f})) << duration;
        EXPECT_FALSE(visible[0]) << duration;
        EXPECT_FALSE(fx->isBlending()) << duration;
    }
}

} // namespace
