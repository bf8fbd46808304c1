// The hero on foot in level collide01 under random stick input (seeded): at the end of every
// sub-step of its move its middle section overlaps no wall and no walkable floor lies more than 0.01
// above its feet within a step. Both are checked by queries other than the hero's own collision
// action.
#include "app/tests/built_media_test.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/walking_physics.h"
#include "script/runtime/actor/actor.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// An actor without a script: messages end here.
class QuietActor : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

// The nearest hit with its plane.
class NearestTrace : public eClosestDistanceTracer {
public:
    NearestTrace() : eClosestDistanceTracer(32) {}
    int onNearestHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override {
        normal = plane.normal;
        return eClosestDistanceTracer::onNearestHit(p, mesh, tri, plane);
    }
    ePoint3 normal{0.0f, 0.0f, 1.0f};
};

void addColliders(eNode* node, eALBox* heroBox) {
    if (node->getALBox())
        heroBox->addCollider(node->getALBox());
    if (auto* group = dynamic_cast<eGroup*>(node))
        for (int i = 0; i < group->childCount(); ++i)
            addColliders(group->child(i), heroBox);
}

// Checks where the feet end each sub-step; stops checking once the walk has left the yard.
class FeetChecker : public eSubStepProbe {
public:
    explicit FeetChecker(Actor* hero) : _hero(hero) {}
    void afterSubStep(const ePoint3& p) override {
        ++subSteps;
        if (left)
            return;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            ADD_FAILURE() << "frame " << frame << ": the feet are not a finite point";
            left = true;
            return;
        }
        // Below the lowest ground the walk has left the yard: nothing more to check.
        if (p.z < -390.0f) {
            left = true;
            return;
        }
        // The middle section (40 to 95 above the feet, radius 30) a little thinner: no wall steeper
        // than any walkable slope within it, traced outwards from its axis at three heights.
        for (float height : {41.0f, 67.5f, 94.0f})
            for (int k = 0; k < 16; ++k) {
                const float angle = float(k) * 6.2831853f / 16.0f;
                const ePoint3 from = p + ePoint3(0, 0, height);
                NearestTrace out;
                out.ignoredNode = _hero;
                const float reach = 28.0f;
                float distance = out.traceDistance(
                    _hero->getALBox(), from, from + ePoint3(std::cos(angle), std::sin(angle), 0) * reach);
                EXPECT_FALSE(distance < reach && std::fabs(out.normal.z) < 0.4226f)
                    << "frame " << frame << ": a wall " << distance << " from the axis at " << p.x << ", "
                    << p.y << ", " << p.z;
            }
        NearestTrace down;
        down.ignoredNode = _hero;
        const ePoint3 from = p + ePoint3(0, 0, 29);
        float distance = down.traceDistance(_hero->getALBox(), from, p + ePoint3(0, 0, -1));
        if (distance < 30.0f && std::fabs(down.normal.z) > 0.8192f) {
            EXPECT_LE(from.z - distance, p.z + 0.01f)
                << "frame " << frame << ": a walkable floor above the feet at " << p.x << ", " << p.y;
        }
    }
    int frame = 0;
    int subSteps = 0;
    bool left = false;

private:
    Actor* _hero;
};

class CollideProperty : public BuiltMediaTest {};

TEST_F(CollideProperty, RandomStickWalksNeverEndInAWallOrBelowAWalkableFloor) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> level = load("levels/collide01/_build/_output.ar");
    ASSERT_TRUE(level);
    level->updateFrame(nullptr, 0.0f, 0.0f, nullptr, true);

    // A hero that walks off the yard's edge starts again at the next of these, so each seed checks
    // 600 frames, most of them near walls: "zub01", before the ledge's wall, between the two
    // opposing walls, in the plateau's corner, beside the hurting walls.
    const ePoint3 starts[] = {{0, 300, 0}, {0, -60, 0}, {-920, 400, 0}, {540, -1340, 20}, {900, 450, 0}};
    int next = 0;
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> stick(-1.0f, 1.0f);
        int frame = 0;
        int subSteps = 0;
        while (frame < 600) {
            eRef<QuietActor> actor(new QuietActor);
            actor->setName(eString("hero"));
            const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
            new eALBox(actor, bounds);
            addColliders(level.get(), actor->getALBox());
            eRef<eHistory> history(new eHistory);
            history->begin(actor, nullptr);
            history->restart();
            eRef<ePadGadget> pad(new ePadGadget);
            eRef<eWalkingPhysics> walk(new eWalkingPhysics);
            actor->setSRP(eSRP(1.0f, eQuat::identity(), starts[next++ % 5]));
            walk->setCompanions(history.get(), pad.get());
            walk->begin(actor, nullptr);

            FeetChecker checker(actor.get());
            walk->subStepProbe = &checker;
            pad->setLeftStick(stick(random), stick(random));
            for (; frame < 600 && !checker.left; ++frame) {
                checker.frame = frame;
                if (frame % 15 == 0)
                    pad->setLeftStick(stick(random), stick(random));
                walk->move(1.0f);
            }
            subSteps += checker.subSteps;
            walk->end(actor, nullptr);
            history->end(actor, nullptr);
            if (HasFailure())
                return;
        }
        EXPECT_GT(subSteps, 600) << "the probe saw the sub-steps";
    }
}

} // namespace
