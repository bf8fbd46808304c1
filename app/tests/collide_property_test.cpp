// The hero on foot in level collide01 under random stick input (seeded): at the end of every frame
// its middle section overlaps no wall and no walkable floor lies above its feet within a step.
// Both are checked by queries other than the hero's own collision action.
#include "app/tests/built_media_test.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/isect_actions.h"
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

class CollideProperty : public BuiltMediaTest {};

TEST_F(CollideProperty, RandomStickWalksNeverEndInAWallOrBelowAWalkableFloor) {
    ScopedCommonPaths media(QUILL_BUILD_MEDIA, QUILL_BUILD_MEDIA);
    eRef<eGroup> level = load("levels/collide01/_build/_output.ar");
    ASSERT_TRUE(level);
    level->updateFrame(nullptr, 0.0f, 0.0f, nullptr, true);

    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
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
        actor->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 300, 0)));
        walk->setCompanions(history.get(), pad.get());
        walk->begin(actor, nullptr);

        std::mt19937 random(seed);
        std::uniform_real_distribution<float> stick(-1.0f, 1.0f);
        for (int frame = 0; frame < 600; ++frame) {
            if (frame % 15 == 0)
                pad->setLeftStick(stick(random), stick(random));
            walk->move(1.0f);
            const ePoint3 p = actor->getLocalSRP().position;
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << frame;
            // Below the lowest ground the walk has left the yard: nothing more to check.
            if (p.z < -390.0f)
                break;
            // The middle section (40 to 95 above the feet, radius 30) a little thinner.
            eCylinderIsectAction middle(28.0f, 53.0f, p.x, p.y, p.z + 41.0f + 53.0f / 2.0f);
            middle.setCollisionKind(32);
            middle.ignoredNode = actor.get();
            EXPECT_FALSE(middle.iterateColliders(actor->getALBox()))
                << "frame " << frame << " at " << p.x << ", " << p.y << ", " << p.z;
            NearestTrace down;
            down.ignoredNode = actor.get();
            const ePoint3 from = p + ePoint3(0, 0, 29);
            float distance = down.traceDistance(actor->getALBox(), from, p + ePoint3(0, 0, -1));
            if (distance < 30.0f && std::fabs(down.normal.z) > 0.8192f) {
                EXPECT_LE(from.z - distance, p.z + 0.01f)
                    << "frame " << frame << ": a walkable floor above the feet at " << p.x << ", " << p.y;
            }
        }
        walk->end(actor, nullptr);
        history->end(actor, nullptr);
    }
}

} // namespace
