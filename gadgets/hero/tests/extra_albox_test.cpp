/*
 * Tests how the extra collision box answers what lies below the hero: nothing, ground, or a
 * precipice surface close under the feet. The fixture begins the gadget on an actor at height 1000
 * and lets the scene's collision manager process its requests, so the box has entered before a
 * test adds a patch. Patches are small square meshes registered as colliders of that box, and
 * checkPrecipice is then asked with an elapsed time and a speed.
 */
#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/extra_albox.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The surface kind that checkPrecipice tells apart from plain ground; patches have kind 0 unless a
// test asks otherwise.
constexpr std::uint32_t PRECIPICE = 0x12;

class PrecipiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        level = new eTransform(eString("level"), nullptr);
        level->setWorldSRP(eSRP::identity());
        hero = new Actor;
        hero->setName(eString("hero"));
        hero->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 1000)));
        hero->updateWorldSRP();
        // The scene whose collision manager enters the extra box.
        scene = new eScene;
        extra = new eExtraAlbox;
        extra->setName(eString("extra"));
        extra->begin(hero.get(), nullptr);
        scene->collisionMgr().processRequests();
    }
    void TearDown() override { extra->end(hero.get(), nullptr); }

    // A small square (half size 2) centred at (x, 0) at height z.
    void addPatch(float x, float z, std::uint32_t kind = 0) {
        eRef<eMaterial> material(new eMaterial());
        material->surface.kind = kind;
        // The mesh's box reaches 50000 each way, far beyond the patch, so a miss is decided by the
        // triangles and not by the box.
        auto* mesh = new eTriMesh(eString("patch"), level.get(), material, -50000, -50000, -50000, 50000,
                                  50000, 50000);
        eRef<eGeoSet> set(new eGeoSet);
        // The square is two triangles written out as six points, with no index array.
        const ePoint3 corners[6] = {{x - 2, -2, z}, {x + 2, -2, z}, {x + 2, 2, z},
                                    {x - 2, -2, z}, {x + 2, 2, z},  {x - 2, 2, z}};
        set->numVertices = 6;
        auto* points = new e3fXArray(6);
        for (int i = 0; i < 6; ++i)
            points->data[i] = ePoint4(corners[i].x, corners[i].y, corners[i].z, 0.0f);
        set->points[0] = points;
        set->buildAABBTree();
        mesh->setGeoSet(set);
        extra->box()->addCollider(mesh->getALBox());
    }

    // These references are dropped in reverse order, so the gadget and the actor are let go before
    // the scene whose collision manager the box entered.
    eRef<eScene> scene;
    eRef<eTransform> level;
    eRef<Actor> hero;
    eRef<eExtraAlbox> extra;
};

struct PatchCase {
    const char* what;
    float x;
    // Depth under the hero's feet at height 1000; -10 puts the patch at 1010, above them.
    float below;
    std::uint32_t kind;
    float elapsed;
    // A speed of 0 runs at the plain rate of 60 frames, and the sign does not matter.
    float speed;
    int expected;
};

// The column's radius is r (350) at first and shrinks to r / 70 (5) as the elapsed time reaches 60
// frames divided by the speed; PRECIPICE surfaces within 100 below answer 2, lower ones are ground.
TEST_F(PrecipiceTest, AnswersByWhatTheShrinkingColumnMeets) {
    // The half-time rows bracket the radius: the patch at 170 starts at 168 and is met, the one at
    // 185 starts at 183 and is not, so the radius at 30 frames lies between.
    const PatchCase cases[] = {
        {"nothing below", 0, 0, 0, 0, 0, eExtraAlbox::NOTHING_BELOW},
        {"ground at the full radius", 340, 200, 0, 0, 0, eExtraAlbox::GROUND},
        {"ground beyond the full radius", 360, 200, 0, 0, 0, eExtraAlbox::NOTHING_BELOW},
        {"half time, half radius", 170, 200, 0, 30, 0, eExtraAlbox::GROUND},
        {"half time, beyond half radius", 185, 200, 0, 30, 0, eExtraAlbox::NOTHING_BELOW},
        {"time out, within r / 70", 4, 200, 0, 60, 0, eExtraAlbox::GROUND},
        {"time out, beyond r / 70", 10, 200, 0, 600, 0, eExtraAlbox::NOTHING_BELOW},
        {"speed 2 times out at 30", 10, 200, 0, 30, 2, eExtraAlbox::NOTHING_BELOW},
        {"speed -2 as 2", 10, 200, 0, 30, -2, eExtraAlbox::NOTHING_BELOW},
        {"precipice 50 below", 0, 50, PRECIPICE, 0, 0, eExtraAlbox::PRECIPICE_ABOVE},
        {"precipice 100 below", 0, 100, PRECIPICE, 0, 0, eExtraAlbox::PRECIPICE_ABOVE},
        {"precipice 150 below", 0, 150, PRECIPICE, 0, 0, eExtraAlbox::GROUND},
        {"ground above the hero's feet", 0, -10, 0, 0, 0, eExtraAlbox::NOTHING_BELOW},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A patch stays a collider of the box once added, so each row starts from a fresh fixture.
        TearDown();
        SetUp();
        // A row with neither depth nor kind adds no patch at all.
        if (c.kind || c.below != 0.0f)
            addPatch(c.x, 1000.0f - c.below, c.kind);
        EXPECT_EQ(extra->checkPrecipice(c.elapsed, c.speed), c.expected);
    }
}

// A precipice edge within 100 below wins over ground anywhere in the column.
TEST_F(PrecipiceTest, APrecipiceAboveWinsOverGround) {
    // The ground is 200 below on the axis and the precipice 50 below at x = 100, well inside the
    // radius of 350.
    addPatch(0, 800);
    addPatch(100, 950, PRECIPICE);
    EXPECT_EQ(extra->checkPrecipice(0, 0), eExtraAlbox::PRECIPICE_ABOVE);
}

// The box was begun with the actor at x = 0. After the move to 500 the message must bring its
// middle there.
TEST_F(PrecipiceTest, QuickLoadCentresTheBoxOnTheActorAgain) {
    hero->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(500, 0, 1000)));
    hero->updateWorldSRP();
    eRef<eMsg> msg(new eMsg("quickLoadNotification"));
    EXPECT_EQ(extra->handleMsg(msg.get()), 1);
    eBox3 box = extra->box()->getBox();
    EXPECT_FLOAT_EQ((box.minimum.x + box.maximum.x) / 2.0f, 500.0f);
    EXPECT_FLOAT_EQ(box.maximum.z - box.minimum.z, 40000.0f);
}

} // namespace
