/*
 * Tests the explosion that tears an actor's parts loose, throws, bounces and fades them, and later
 * hangs them back. The fixture builds a small barrel tree and installs a global link that answers
 * who the hero is; one test adds a second link that builds shafts, and teardown removes both. The
 * usual order is to set the gadget's fields, call begin, which collects the parts, then activate,
 * which launches them, then step with a time. Several tests overwrite a part's velocity before a
 * step to get exact numbers.
 */
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/tests/collision_fixture.h"
#include "gadgets/actor/transform_explosion.h"
#include "lang/msg.h"
#include "script/runtime/actor/runtime_link.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A test has no hero until it assigns one, and the pointer is borrowed.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// Records what the explosion hands to a shaft. The times passed to update add up, so a shaft left
// out of a step still reads 0.
class FakeShaft : public eExplosionShaft {
public:
    void setSource(eNode* node) override { source = node; }
    void setTarget(eNode* node) override { target = node; }
    void setLifeTime(float frames) override { lifeTime = frames; }
    void update(float dt) override { updated += dt; }
    eTransform* effectTransform() override { return effect.get(); }
    eNode* source = nullptr;
    eNode* target = nullptr;
    float lifeTime = 0.0f;
    float updated = 0.0f;
    eRef<eTransform> effect{new eTransform(eString("effect"))};
};

class FakeShafts : public eExplosionShaftLink {
public:
    void buildShafts(eGroup* group, int count, eArray<eRef<eExplosionShaft>>& out) override {
        shaftsGroup = group;
        for (int i = 0; i < count; ++i) {
            // built holds a second reference of the concrete type, so a test can read the recorded
            // fields that the interface in out does not show.
            eRef<FakeShaft> shaft(new FakeShaft);
            built.push_back(shaft);
            out.push(eRef<eExplosionShaft>(shaft.get()));
        }
    }
    eGroup* shaftsGroup = nullptr;
    std::vector<eRef<FakeShaft>> built;
};

// The mesh becomes a child of parent, which is why callers may drop the returned pointer.
eTriMesh* mesh(const char* name, eGroup* parent) {
    return new eTriMesh(eString(name), parent, eRef<eMaterial>(), -5, -5, -5, 5, 5, 5);
}

// A barrel at (0, 0, 200) under the level: a skin mesh and, under "model", two parts ("part01" at
// x 50 and "part02" at x -50) holding one mesh each.
class Explosion : public CollisionFixture {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        setRuntimeLink(&link);
        barrel = addActor("barrel", ePoint3(0, 0, 200), 20.0f);
        level->attachChild(barrel);
        barrel->updateWorldSRP();
        skin = mesh("skinBody", barrel);
        model = new eGroup(eString("model"), barrel);
        for (const char* name : {"part01", "part02"}) {
            auto* part = new eTransform(eString(name), model);
            // name[5] is the last digit: '1' puts the part at x 50, '2' at x -50. The world
            // placement below uses the same x and adds the barrel's height of 200.
            part->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(name[5] == '1' ? 50.0f : -50.0f, 0, 0)));
            part->updateWorldSRP();
            part->setWorldSRP(
                eSRP(1.0f, eQuat::identity(), ePoint3(name[5] == '1' ? 50.0f : -50.0f, 0, 200)));
            mesh((std::string(name) + "mesh").c_str(), part);
        }
        explosion = new eTransformExplosion;
        // "part" is only the beginning of the two group names and "skin" the beginning of
        // skinBody; a match does not need the whole name.
        explosion->partsPrefix = eString("part");
        explosion->skinName = eString("skin");
    }
    void TearDown() override {
        // Both links are global. The shaft link may still point at a local of the test body, which
        // is gone by now, so it has to be cleared before another test runs.
        setRuntimeLink(nullptr);
        setExplosionShaftLink(nullptr);
        CollisionFixture::TearDown();
    }
    ePhysicInfo& part(int i) { return explosion->parts[size_t(i)]; }

    HeroLink link;
    HearingActor* barrel = nullptr;
    eTriMesh* skin = nullptr;
    eGroup* model = nullptr;
    eRef<eTransformExplosion> explosion;
};

// Without a hero the parts fly away from the owner: the one at x 50 towards +x, the one at x -50
// towards -x. Part 0 also gets some lift, with a total speed of 35.
TEST_F(Explosion, ActivationSwitchesTheMeshesAndThrowsThePartsAwayFromTheOwnerWithoutAHero) {
    explosion->begin(barrel, nullptr);
    ASSERT_EQ(explosion->parts.size(), 2u);
    EXPECT_EQ(explosion->partMeshes.size(), 2u);
    EXPECT_EQ(explosion->skinMeshes, std::vector<eNode*>{skin});
    EXPECT_FALSE(explosion->isRunning());
    eMsg activate(eString("activate"));
    EXPECT_EQ(eTransformExplosion::meta(explosion.get(), &activate), 1);
    EXPECT_TRUE(explosion->isRunning());
    EXPECT_FALSE(skin->isEnabled());
    for (eNode* partMesh : explosion->partMeshes)
        EXPECT_TRUE(partMesh->isEnabled());
    // Flying parts hang under a transform of the gadget. The change of parent must not move them,
    // so the world x stays 50.
    EXPECT_EQ(part(0).node->getParent(), explosion->detachTransform.get());
    EXPECT_NEAR(part(0).node->getWorldSRP().position.x, 50.0f, 1e-4f) << "kept its place in the world";
    EXPECT_GT(part(0).velocity.x, 0.0f);
    EXPECT_LT(part(1).velocity.x, 0.0f);
    EXPECT_GT(part(0).velocity.z, 0.0f);
    EXPECT_NEAR(part(0).velocity.length(), 35.0f, 1e-3f);
}

TEST_F(Explosion, APartFallingTooFastFadesAtOnceAndTheGadgetGoesIdle) {
    explosion->begin(barrel, nullptr);
    explosion->activate();
    // At a downward speed of 200 one step takes the fade straight to 0, without a bounce. The
    // gadget goes idle in a step that finds nothing moving, so it still counts as running after
    // the first one.
    part(0).velocity = ePoint3(0, 0, -200);
    part(1).velocity = ePoint3(0, 0, -200);
    explosion->step(1.0f);
    EXPECT_EQ(part(0).fade, 0.0f);
    EXPECT_EQ(part(0).node->getAlpha(), 0.0f);
    EXPECT_FALSE(part(0).moving);
    EXPECT_TRUE(explosion->isRunning());
    explosion->step(1.0f);
    EXPECT_FALSE(explosion->isRunning()) << "nothing active in the second step";
}

// No floor: flying stays opaque; with one the first bounce starts the fade.
TEST_F(Explosion, APartStaysOpaqueUntilItsFirstBounce) {
    explosion->gravityFactor = 1.0f;
    explosion->begin(barrel, nullptr);
    explosion->activate();
    for (int i = 0; i < 15; ++i)
        explosion->step(1.0f);
    EXPECT_EQ(part(0).fade, 1.0f);
    EXPECT_FALSE(part(0).hit);

    addFloor("floor", 0.0f);
    collideWithAll(barrel);
    int frames = 0;
    // The limit of 200 ends the loop if no bounce comes, and the assertion after it reports that.
    while (!part(0).hit && frames++ < 200)
        explosion->step(1.0f);
    ASSERT_TRUE(part(0).hit);
    // The bouncing step takes a tenth, 1 - 0.1 = 0.9, and the node's alpha is twice the fade, 1.8.
    EXPECT_NEAR(part(0).fade, 0.9f, 1e-5f) << "1/blendTime of it in the bouncing step";
    EXPECT_NEAR(part(0).node->getAlpha(), 1.8f, 1e-5f);
    EXPECT_GE(part(0).node->getWorldSRP().position.z, 32.0f - 0.01f) << "kept out of the floor";
}

TEST_F(Explosion, ABounceKeepsFortyToSixtyPercentByItsDirection) {
    addFloor("floor", 0.0f);
    collideWithAll(barrel);
    explosion->gravityFactor = 0.0f;
    explosion->begin(barrel, nullptr);
    // Detaching part 0 by hand instead of activating the gadget leaves its velocity to the cases
    // below.
    explosion->detachXform(static_cast<eTransform*>(part(0).node.get()));
    // Both cases start at speed 20. Falling from 40 the part would reach 20, below the 32 at which
    // the floor holds it; the other case starts at 20 already. Bouncing straight back keeps 0.4 of
    // the speed, which is 8, and moving along the floor keeps 0.6, which is 12.
    struct Case {
        const char* name;
        ePoint3 velocity;
        float height;
        float kept;
    } cases[] = {
        {"straight back up", {0, 0, -20}, 40.0f, 0.4f},
        {"along the floor", {20, 0, 0}, 20.0f, 0.6f},
    };
    for (const Case& c : cases) {
        ePhysicInfo& p = part(0);
        p.node->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, c.height)));
        p.velocity = c.velocity;
        p.moving = true;
        explosion->step(1.0f);
        EXPECT_TRUE(p.hit) << c.name;
        EXPECT_NEAR(p.velocity.length(), 20.0f * c.kept, 0.01f) << c.name;
    }
}

TEST_F(Explosion, InCircleModeOddPartsDragLessAndSpinFollowsTheSpeed) {
    explosion->explodeOnCircle = true;
    explosion->gravityFactor = 0.0f;
    explosion->begin(barrel, nullptr);
    explosion->activate();
    EXPECT_EQ(explosion->circleIndex, 2);
    // A step takes drag * 0.0025 * speed squared off the speed. Part 0 ends at 10 - 0.25 = 9.75;
    // part 1, the odd one, drags at 0.9 and ends at 100 - 22.5 = 77.5. The spins are 16 and 100,
    // so they do not grow in proportion to the speed.
    struct Case {
        float speed;
        float drag;
        float spin;
    } cases[] = {
        {10.0f, 1.0f, 2.0f * 2.0f * 4.0f},
        {100.0f, 0.9f, 2.0f * 2.0f * 25.0f},
    };
    for (int i = 0; i < 2; ++i) {
        // Replacing the launch velocity and clearing the spin leaves the result of a single step
        // to compare.
        part(i).velocity = ePoint3(cases[i].speed, 0, 0);
        part(i).spinAngle = 0.0f;
    }
    explosion->step(1.0f);
    for (int i = 0; i < 2; ++i) {
        const float s = cases[i].speed;
        EXPECT_NEAR(part(i).velocity.x, s - cases[i].drag * 0.0025f * s * s, 1e-3f) << i;
        EXPECT_NEAR(part(i).spinAngle, cases[i].spin, 1e-3f) << i;
    }
}

TEST_F(Explosion, RestartHangsThePartsBackAsLastChildrenUnlessTheirParentIsGone) {
    // Activation has to take this controller off the part and a restart has to put the same one
    // back.
    eRef<eCtrl<eSRP>> ctrl(new eSRPCombineCtrl(nullptr, nullptr, nullptr));
    auto* first = static_cast<eTransform*>(model->child(0));
    first->setSRPCtrl(ctrl.get());
    // This sibling stands behind the parts, so parts put back at their old index would not end up
    // last.
    mesh("afterParts", model);
    explosion->begin(barrel, nullptr);
    explosion->activate();
    EXPECT_EQ(first->getSRPCtrl(), nullptr);
    explosion->step(1.0f);
    eMsg again(eString("restartHierarchy"));
    eTransformExplosion::meta(explosion.get(), &again);
    EXPECT_FALSE(explosion->isRunning());
    EXPECT_EQ(model->child(model->childCount() - 1), part(1).node.get());
    EXPECT_EQ(part(0).node->getParent(), model);
    EXPECT_EQ(first->getSRPCtrl(), ctrl.get());
    EXPECT_EQ(first->getLocalSRP().position, ePoint3(50, 0, 0));
    EXPECT_TRUE(skin->isEnabled());
    EXPECT_FALSE(explosion->partMeshes[0]->isEnabled());

    explosion->activate();
    // The extra reference keeps the group alive once it is detached from the barrel. The restart
    // therefore meets a live group that is out of the tree, and the part goes to the barrel
    // instead.
    eRef<eGroup> keep(model);
    model->detach();
    explosion->restart();
    EXPECT_EQ(part(0).node->getParent(), barrel) << "the removed group is not the part's home any more";
}

TEST_F(Explosion, AutoTransformsWrapEachMatchingMeshOnce) {
    eRef<HearingActor> rock = addActor("rock", ePoint3(0, 0, 0));
    level->attachChild(rock.get());
    mesh("partA", rock.get());
    mesh("partB", rock.get());
    mesh("skinRock", rock.get());
    eRef<eTransformExplosion> wrap(new eTransformExplosion);
    wrap->partsPrefix = eString("part");
    wrap->skinName = eString("skin");
    // These meshes hang straight from the actor with no transform of their own to throw, so the
    // gadget has to make one for each.
    wrap->autoBuildXforms = true;
    wrap->begin(rock.get(), nullptr);
    ASSERT_EQ(wrap->parts.size(), 2u);
    EXPECT_EQ(wrap->partMeshes.size(), 2u);
    // skinRock was added after both meshes. Wrappers appended at the end would leave it at index
    // 0, so finding them at 0 and 1 shows that each took its mesh's place.
    for (int i = 0; i < 2; ++i) {
        eNode* child = rock->child(i);
        EXPECT_EQ(child->getName(), eString("#auto"));
        EXPECT_EQ(static_cast<eGroup*>(child)->child(0), wrap->partMeshes[size_t(i)]);
    }
}

TEST_F(Explosion, WithoutPartsTheDetachTransformRunsForOneStep) {
    // No node has this prefix, so there is no part to throw, and the detach transform alone keeps
    // the gadget running until one step has passed.
    explosion->partsPrefix = eString("nothing");
    explosion->begin(barrel, nullptr);
    explosion->activate();
    EXPECT_TRUE(explosion->isRunning());
    explosion->step(1.0f);
    EXPECT_FALSE(explosion->isRunning());
    eRef<eTransformExplosion> lost(new eTransformExplosion);
    // A root name that is not found in the actor is fatal, and the message has to give both names.
    lost->hierarchyRoot = eString("nowhere");
    EXPECT_NE(
        fatalMessage([&] { lost->begin(barrel, nullptr); }).find("Cannot find nowhere node in actor barrel"),
        std::string::npos);
}

TEST_F(Explosion, ShaftsJoinUnlaunchedPartsAndNeedTheHero) {
    FakeShafts shafts;
    setExplosionShaftLink(&shafts);
    explosion->useShaft = true;
    explosion->begin(barrel, nullptr);
    ASSERT_EQ(shafts.built.size(), 16u);
    ASSERT_TRUE(shafts.shaftsGroup);
    EXPECT_EQ(shafts.shaftsGroup->getName(), eString("shaftsGroup"));

    explosion->activate();
    EXPECT_FALSE(skin->isEnabled()) << "the meshes switch even without a hero";
    EXPECT_FALSE(part(0).launched);

    eRef<HearingActor> hero = addActor("hero", ePoint3(0, -500, 200));
    link.hero = hero.get();
    // The activation without a hero launched nothing, so the parts are still there to be thrown
    // now that the link has one.
    explosion->activate();
    EXPECT_TRUE(part(0).launched);
    int connected = 0;
    // Shafts 0 to 5 may join two different parts, 0 to 9 receive the time of a step, and 10 to 15
    // get none. A shaft without a source was not joined and is passed over.
    for (size_t i = 0; i < shafts.built.size(); ++i) {
        FakeShaft& s = *shafts.built[i];
        if (!s.source)
            continue;
        ++connected;
        EXPECT_LT(i, 6u);
        EXPECT_NE(s.source, s.target);
        EXPECT_GE(s.lifeTime, 5.0f);
        EXPECT_EQ(s.effect->getLocalSRP().scale, 0.4f);
    }
    EXPECT_LE(connected, 6);
    explosion->step(2.0f);
    for (size_t i = 0; i < shafts.built.size(); ++i)
        EXPECT_EQ(shafts.built[i]->updated, i < 10 ? 2.0f : 0.0f) << i;
}

} // namespace
