// The care screens against a small scene: a camera at the origin looking along +y and a horse
// whose body is a five-triangle mesh 200 units ahead. The brush ray finds the horse and its hit
// point and gives up after seven traces through walls that belong to no actor; brushing each of n
// spots takes 100/n off the need; a foal shown without an extra box is never touched, and one
// stroked at a moderate pace is soothed by exactly twenty hearts.
#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "gadgets/hero/extra_albox.h"
#include "game/framework/progress/level_list.h"
#include "game/screens/foal_care.h"
#include "game/screens/grooming_activities.h"
#include "game/screens/tests/care_stand_ins.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/actor.h"
#include "testing/output_capture.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace exui;

// The effect reaches small_heart0 as the first child of the first root, so extra nodes are
// appended at the end, where they leave that path valid.
std::string heartsAsset(const std::string& more) {
    return asset(area("small_hearts", area("small_heart0", image("mark"))) + image("heart.fill") + more,
                 blend("show_small_heart0", "$._nodes[0]._nodes[0]", 5.0f));
}

// Each test gets its own application, scene, player and horse. The owner records the events sent
// to it, which is how the tests count hearts and brushed spots.
class CareScene : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, as the classes and the asset type must be
    // registered before a host can load an asset.
    static void SetUpTestSuite() {
        registerScreenTestClasses();
        registerUIAssetType();
    }
    void SetUp() override {
        // Pad state is shared between tests, and some of them move the pointer, so it is reset
        // both before and after each one.
        resetPads();
        scene = application.scene.get();
        eScene::setCurrent(scene);
        auto* observer = new eObserver();
        observer->setPosition(ePoint3(0.0f, 0.0f, 0.0f));
        observer->setViewDir(ePoint3(0.0f, 1.0f, 0.0f));
        application.observer = observer;
        // The player whose extra box gathers the foal's body.
        owner = new RecordingActor;
        owner->setName(eString("player"));
        scene->attachChild(owner.get());
        horse = new RecordingActor;
        horse->setName(eString("horse"));
        scene->attachChild(horse.get());
        const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
        // The pointer is not kept because the box is attached to the horse, and getALBox() below
        // returns it. The bounds of 5000 each way leave ample room for the body and for the walls
        // one test adds.
        new eALBox(horse.get(), bounds);
        body = addCareBody(horse.get(), 200.0f, 50.0f, "body");
        // The brush ray meets only what is registered as a collider, so a body merely attached to
        // the scene graph would not be enough.
        horse->getALBox()->addCollider(body->getALBox());
    }
    void TearDown() override {
        resetPads();
        // The scene belongs to the application member, which is destroyed after this, so the
        // global pointer must be cleared first or it would dangle.
        eScene::setCurrent(nullptr);
    }
    // Counts exact matches since the list was last cleared. Tests that loop over cases clear
    // owner->received themselves.
    int heard(const char* event) {
        return int(std::count(owner->received.begin(), owner->received.end(), std::string(event)));
    }

    // Declared first and so destroyed last: the references to the owner and the horse are released
    // while the application and its scene still exist.
    eApplication application;
    eScene* scene = nullptr;
    eRef<RecordingActor> owner;
    eRef<RecordingActor> horse;
    eTriMesh* body = nullptr;
};

// The path $._nodes[4]._nodes[0] relies on small_hearts being the fifth root, after activities,
// target, actions and actionsMoving.
const std::string GROOMING_MINIMAL = asset(area("activities", image("brush")) + image("target") +
                                               area("actions", area("brushing_actions", image("b"))) +
                                               area("actionsMoving", area("brushing_moving", image("i"))) +
                                               area("small_hearts", area("small_heart0", image("mark"))),
                                           blend("show_small_heart0", "$._nodes[4]._nodes[0]", 5.0f));

TEST_F(CareScene, TheBrushRayFindsTheHorseAndWhereItWasTouched) {
    ScreenHost<eUIGroomingActivities> host(GROOMING_MINIMAL);
    eUIGroomingActivities* screen = &host.screen;
    // The capture only keeps the console quiet here, since its result is dropped. The order is
    // begin, then restart, then setAvatar.
    consoleOf([&] {
        screen->begin(owner.get(), nullptr);
        screen->restart();
    });
    screen->setAvatar(horse.get());
    eUIGroomingActivities::BrushTrace centre = screen->traceBrush(ePoint2(0.5f, 0.5f));
    EXPECT_EQ(centre.actor, horse.get());
    // One trace is enough, because nothing stands between the camera and the body. The hit lies on
    // the plane of the fan, at y = 200 on the view axis.
    EXPECT_EQ(centre.traces, 1);
    EXPECT_NEAR(centre.point.x, 0.0f, 1e-2f);
    EXPECT_NEAR(centre.point.y, 200.0f, 1e-2f);
    EXPECT_NEAR(centre.point.z, 0.0f, 1e-2f);

    eUIGroomingActivities::BrushTrace corner = screen->traceBrush(ePoint2(0.0f, 0.0f));
    EXPECT_EQ(corner.actor, nullptr) << "the upper left corner of the view passes the body";
}

TEST_F(CareScene, WallsOfNoActorStopTheBrushAfterSevenTraces) {
    ScreenHost<eUIGroomingActivities> host(GROOMING_MINIMAL);
    eUIGroomingActivities* screen = &host.screen;
    consoleOf([&] {
        screen->begin(owner.get(), nullptr);
        screen->restart();
    });
    screen->setAvatar(horse.get());
    // The walls hang under a plain group instead of an actor, so hitting one yields no owner and
    // the search has to go on behind it.
    eRef<eGroup> walls(new eGroup(eString("walls")));
    scene->attachChild(walls.get());
    // The walls stand at y = 20, 35 and so on up to 140, all in front of the body at 200. Nine are
    // more than the seven traces allowed, so it is the limit that ends the search and the horse is
    // not reached.
    for (int i = 0; i < 9; ++i) {
        eTriMesh* wall = addCareBody(walls.get(), 20.0f + 15.0f * float(i), 80.0f, "wall");
        // They are registered in the horse's box only so that the ray meets them. This does not
        // make them part of the horse.
        horse->getALBox()->addCollider(wall->getALBox());
    }
    eUIGroomingActivities::BrushTrace trace = screen->traceBrush(ePoint2(0.5f, 0.5f));
    EXPECT_EQ(trace.actor, nullptr);
    EXPECT_EQ(trace.traces, 7);
    // 20 + 15 · 6 = 110. The tolerance of 0.5 is far below the spacing of 15, so no other wall can
    // match.
    EXPECT_NEAR(trace.point.y, 20.0f + 15.0f * 6.0f, 0.5f) << "the seventh wall";
}

TEST_F(CareScene, AFoalWithoutAnExtraBoxIsNeverTouched) {
    ScreenHost<eUIFoalCare> host(heartsAsset(""));
    eUIFoalCare* foal = &host.screen;
    consoleOf([&] {
        foal->begin(owner.get(), nullptr);
        foal->restart();
        foal->show(true);
    });
    EXPECT_FALSE(foal->touches(ePoint2(0.5f, 0.5f)));
    // Ten UI units turned into a fraction of the screen width, the unit of the pointer. The same
    // stride earns hearts once an extra box is set, so here the pace cannot be what keeps the
    // state at 100.
    const float stride = 10.0f / virtualScreenWidth();
    consoleOf([&] {
        for (int frame = 0; frame < 400; ++frame)
            foal->step(1.0f, ePoint2(0.5f + (frame % 2 ? stride : 0.0f), 0.5f));
    });
    EXPECT_FLOAT_EQ(foal->getState(), 100.0f);
    EXPECT_EQ(heard("heartBonus"), 0);
    EXPECT_EQ(foal->pointerSamples().count(), MAX_POINTER_SAMPLES) << "the samples are still taken";
}

// Every brush takes 100 / n off the need, and the result stops at zero.
TEST_F(CareScene, BrushingEachOfNSpotsTakesAnNthOfTheNeedAndNeverGoesBelowZero) {
    // The emitter stands in the resource cache under the name the screen asks for.
    eRef<eGroup> emitter(new eGroup(eString("brush_sparks")));
    // The path must be the same string as _brushingParticle below, so that the screen's request
    // finds this entry. The local reference keeps the group alive for the whole test.
    theFactory.add("particles\\groom_test_brush.ar", emitter.get(), loadGroupFromFile);
    // The pointer rests at the centre of the view, where the brush ray hits the body.
    getPad(0)->current.pointerX = 0.5f;
    getPad(0)->current.pointerY = 0.5f;
    struct Case {
        int spots;
        float need;
        std::vector<float> after;
    };
    // With four spots and a need of 30, the first brush leaves 30 - 25 = 5 and the second stops at
    // 0. A need of 150 with two spots leaves 50, not 100, so it is held to 100 before the share of
    // 50 comes off.
    const Case cases[] = {
        {1, 100.0f, {0.0f}},
        {2, 100.0f, {50.0f, 0.0f}},
        {3, 100.0f, {66.666664f, 33.333332f, 0.0f}},
        {4, 100.0f, {75.0f, 50.0f, 25.0f, 0.0f}},
        {4, 30.0f, {5.0f, 0.0f, 0.0f, 0.0f}},
        {2, 150.0f, {50.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        ScreenHost<eUIGroomingActivities> host(brushingAsset(c.spots));
        eUIGroomingActivities* screen = &host.screen;
        screen->_brushingParticle = "particles\\groom_test_brush.ar";
        // Persistent float 31 carries the need both ways: it is written here and read back after
        // each brush.
        theGame.setPersistentFloat(31, c.need);
        consoleOf([&] {
            screen->begin(owner.get(), nullptr);
            screen->restart();
            screen->setAvatar(horse.get());
            screen->showActions(eString("brushing_actions"), true);
        });
        // Drops what the owner heard during the setup. It is not cleared between spots, as each
        // spot has its own name and must be heard exactly once.
        owner->received.clear();
        for (int i = 0; i < c.spots; ++i) {
            std::string spot = "spot" + std::to_string(i);
            consoleOf([&] {
                // The three actions form one stroke and depend on their order: take the brush,
                // hover over the spot, let go. The strings must match the ones brushingAsset
                // builds into its images.
                screen->processAction(eString("brush1Pressed"));
                screen->processAction(eString(("brush1_target_" + spot + "_selected").c_str()));
                screen->processAction(eString("brush1Released"));
            });
            EXPECT_NEAR(theGame.getPersistentFloat(31), c.after[std::size_t(i)], 1e-3f)
                << c.spots << " spots from " << c.need << ", brush " << i;
            EXPECT_EQ(heard(spot.c_str()), 1) << "the owner hears the brushed spot's name";
            EXPECT_FLOAT_EQ(screen->getNode(spot.c_str())->getBlend(), 0.0f);
        }
        EXPECT_EQ(screen->particleSlots()[0].lastHit.get(), horse.get());
    }
}

// The release needs both a hit on the horse and an emitter. Each case removes one of the two and
// leaves the other in place.
TEST_F(CareScene, ABrushDroppedOnAMissedSpotOrWithoutAnEmitterBrushesNothing) {
    getPad(0)->current.pointerY = 0.5f;
    struct Case {
        const char* what;
        float pointerX;
        bool emitter;
    };
    const Case cases[] = {{"beside the horse", 0.0f, true}, {"no brushing particles", 0.5f, false}};
    eRef<eGroup> emitter(new eGroup(eString("brush_sparks")));
    theFactory.add("particles\\groom_test_brush2.ar", emitter.get(), loadGroupFromFile);
    for (const Case& c : cases) {
        // At the left edge of the view the ray passes beside the body, while 0.5 hits it.
        getPad(0)->current.pointerX = c.pointerX;
        ScreenHost<eUIGroomingActivities> host(brushingAsset(2));
        eUIGroomingActivities* screen = &host.screen;
        if (c.emitter)
            screen->_brushingParticle = "particles\\groom_test_brush2.ar";
        theGame.setPersistentFloat(31, 100.0f);
        consoleOf([&] {
            screen->begin(owner.get(), nullptr);
            screen->restart();
            screen->setAvatar(horse.get());
            screen->showActions(eString("brushing_actions"), true);
            screen->processAction(eString("brush1Pressed"));
            screen->processAction(eString("brush1_target_spot0_selected"));
            screen->processAction(eString("brush1Released"));
        });
        EXPECT_FLOAT_EQ(theGame.getPersistentFloat(31), 100.0f) << c.what;
        // The spot stays fully visible, so it can still be brushed, whereas a successful brush
        // takes its blend to 0.
        EXPECT_FLOAT_EQ(screen->getNode("spot0")->getBlend(), 1.0f) << c.what;
    }
}

// The foal stroked with the pointer going to and fro over its body by stride UI units a frame.
struct FoalStrokes {
    // In UI units, divided by the virtual screen width before it is used as a pointer coordinate.
    float stride;
    // The number of heartBonus events the owner should hear.
    int hearts;
    float state;
};

TEST_F(CareScene, OnlyStrokesOfAModeratePaceSootheTheFoalAndTwentyHeartsDoIt) {
    eRef<eExtraAlbox> extra(new eExtraAlbox);
    // The order matters: begin ties the extra box to the player, the collision manager then works
    // through its pending requests, and only after that is the body added to the box.
    extra->setName(eString("foal_box"));
    extra->begin(owner.get(), nullptr);
    scene->collisionMgr().processRequests();
    extra->box()->addCollider(body->getALBox());
    // Six samples a stride apart over the interval 20: q = 5·stride / 120, good within 0.1..0.8.
    const FoalStrokes cases[] = {{0.0f, 0, 100.0f}, {10.0f, 20, 0.0f}, {100.0f, 0, 100.0f}};
    for (const FoalStrokes& c : cases) {
        ScreenHost<eUIFoalCare> host(heartsAsset(""));
        eUIFoalCare* foal = &host.screen;
        // The only difference in setup from the foal that is never touched.
        foal->_extraAlbox = extra.get();
        owner->received.clear();
        consoleOf([&] {
            foal->begin(owner.get(), nullptr);
            foal->restart();
            foal->show(true);
        });
        // Makes sure the pointer is on the body, so that a case without hearts can only be due to
        // the pace.
        ASSERT_TRUE(foal->touches(ePoint2(0.5f, 0.5f)));
        const float stride = c.stride / virtualScreenWidth();
        consoleOf([&] {
            // The frames run on after the twentieth heart, so the exact count also shows that no
            // further hearts are given at state 0.
            for (int frame = 0; frame < 1500; ++frame)
                foal->step(1.0f, ePoint2(0.5f + (frame % 2 ? stride : 0.0f), 0.5f));
        });
        EXPECT_EQ(heard("heartBonus"), c.hearts) << c.stride;
        EXPECT_FLOAT_EQ(foal->getState(), c.state) << c.stride;
        // Nothing is still on its way at the end, so the state compared above is final.
        EXPECT_FLOAT_EQ(foal->inFlight(), 0.0f) << c.stride;
        for (const eCareHeart& heart : foal->hearts())
            EXPECT_TRUE(heart.idle) << "no heart is launched once the state is spent";
    }
    // Pairs with the begin before the loop. One extra box serves all cases, so it ends only after
    // the last of them and while its owner still exists.
    extra->end(owner.get(), nullptr);
}

} // namespace
