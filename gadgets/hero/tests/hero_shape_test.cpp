// The hero's collision shapes: the sections and box that set-up gives, the radius that only grows,
// copies, archives, and queries that never meet the shapes.
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/scene/nodes/tracer.h"
#include "gadgets/hero/hero_classes.h"
#include "gadgets/hero/hero_shape.h"
#include "lang/class_table.h"
#include "lang/cloner.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/archive_bytes.h"

#include <gtest/gtest.h>

namespace {

// Runs one whole edit with the top radius of the last section at 0, which closes the shape. Each
// section starts where the one before ends: a base of 0 with heights 10, 60 and 10 gives levels 0,
// 10 and 70 and a top at 80.
void setUp(eHShape& shape, float base, float radius, float h0, float h1, float h2) {
    shape.beginEdit();
    shape.setBase(base, 0.0f);
    shape.setSection(0, radius, h0);
    shape.setSection(1, radius, h1);
    shape.setSection(2, 0.0f, h2);
    shape.endEdit();
}

TEST(HeroShape, SetUpGivesLevelsHeightAndBox) {
    eRef<eHShape> shape(new eHShape());
    // Before the first edit the section count and the largest radius both read -1, not 0.
    EXPECT_EQ(shape->getSectionCount(), -1);
    EXPECT_EQ(shape->getMaxRadius(), -1.0f);
    EXPECT_TRUE(shape->hasFlags(eNode::DRAW_PASS_1));
    setUp(*shape, 0.0f, 20.0f, 10.0f, 60.0f, 10.0f);
    EXPECT_EQ(shape->getSectionCount(), 3);
    EXPECT_FALSE(shape->isEditing());
    const float levels[3] = {0.0f, 10.0f, 70.0f};
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(shape->getSectionLevel(s), levels[s]) << s;
    EXPECT_EQ(shape->getTotalHeight(), 80.0f);
    EXPECT_EQ(shape->getSectionBottomRadius(0), 0.0f);
    EXPECT_EQ(shape->getSectionTopRadius(0), 20.0f);
    EXPECT_EQ(shape->getSectionTopRadius(2), 0.0f);
    const eBox3& box = shape->getLocalBox();
    // The box stands 2 outside the shape here: radius 20 gives 22, the bottom 0 gives -2 and the
    // top 80 gives 82.
    EXPECT_EQ(box.minimum, ePoint3(-22, -22, -2));
    EXPECT_EQ(box.maximum, ePoint3(22, 22, 82));
    ePoint3 base;
    // The section's level is added to the height of the given origin: 3 + 70 = 73.
    shape->getSectionBase(base, 2, ePoint3(1, 2, 3));
    EXPECT_EQ(base, ePoint3(1, 2, 73));

    // Smaller again: the sections follow, the largest radius stays.
    setUp(*shape, 15.0f, 10.0f, 5.0f, 5.0f, 5.0f);
    // The box keeps its width of 22 from the old radius of 20, while its top follows the new
    // sections: 15 + 5 + 5 + 5 = 30, plus 2.
    EXPECT_EQ(shape->getMaxRadius(), 20.0f);
    EXPECT_EQ(shape->getSectionTopRadius(1), 10.0f);
    EXPECT_EQ(shape->getLocalBox().maximum, ePoint3(22, 22, 32));
}

TEST(HeroShape, CopiesAndArchives) {
    // The class table belongs to the whole process, so it is filled only if no earlier test has
    // done so, and the bindings come before registerAll.
    if (!ClassTable::isRegistered()) {
        bindScriptRuntimeClasses();
        bindSceneClasses();
        ClassTable::bind(heroClassRegistrations());
        ClassTable::registerAll();
    }
    eRef<eHShape> shape(new eHShape());
    setUp(*shape, 15.0f, 30.0f, 25.0f, 55.0f, 20.0f);
    // The edit is left open on purpose, so that the copy can show it takes over the editing state
    // too.
    shape->beginEdit();
    eCloner cloner;
    eRef<eHShape> copy(static_cast<eHShape*>(shape->clone(cloner)));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEditing());
    EXPECT_EQ(copy->getMaxRadius(), 30.0f);
    // The base counts towards levels and height: 15 + 25 + 55 = 95, and another 20 makes 115.
    EXPECT_EQ(copy->getSectionLevel(2), 95.0f);
    EXPECT_EQ(copy->getTotalHeight(), 115.0f);

    eRef<eSCylinder> cylinder(new eSCylinder());
    cylinder->setSize(10.0f, 40.0f);
    // Unlike the hero's shape, the cylinder cannot be copied: clone answers null, which a caller
    // has to expect.
    EXPECT_EQ(cylinder->clone(cloner), nullptr);
    EXPECT_EQ(cylinder->getLocalBox().maximum, ePoint3(10, 10, 40));

    // Archives carry only the geometry's part: the shapes come back empty.
    eRef<eHShape> read = roundTrip(shape.get(), 177);
    // The class comes back right but the sections do not, so a shape that was read needs a new
    // edit before its sizes mean anything.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getTypeInfo()->classId(), 0xCCCCC1u);
    EXPECT_EQ(read->getSectionCount(), -1);
    eRef<eSCylinder> readCylinder = roundTrip(cylinder.get(), 177);
    ASSERT_TRUE(readCylinder);
    EXPECT_EQ(readCylinder->getTypeInfo()->classId(), 0xCCCCC0u);
    EXPECT_EQ(readCylinder->radius(), 0.0f);
}

TEST(HeroShape, NoQueryMeetsEitherShape) {
    eRef<eTransform> level(new eTransform(eString("level"), nullptr));
    level->setWorldSRP(eSRP::identity());
    auto* shape = new eHShape();
    setUp(*shape, 0.0f, 20.0f, 10.0f, 60.0f, 10.0f);
    // With the no-collide flags cleared, it is the shape itself and not a flag that keeps queries
    // from meeting it.
    shape->setNoCollideFlags(0);
    level->attachChild(shape);
    auto* cylinder = new eSCylinder();
    cylinder->setSize(20.0f, 80.0f);
    level->attachChild(cylinder);

    eClosestDistanceTracer trace(32);
    // The segment runs through the axis of both shapes at half their height of 80, so it would
    // cross them if they took part.
    EXPECT_TRUE(trace.traceNode(level.get(), ePoint3(-100, 0, 40), ePoint3(100, 0, 40)));
    // The sphere is centred inside both shapes, and its radius of 30 exceeds theirs of 20.
    eSphereIsectAction sphere(ePoint3(0, 0, 40), 30.0f);
    sphere.findAll = true;
    EXPECT_EQ(level->accept(sphere), 0);
    EXPECT_FALSE(sphere.hasHit() || sphere.hitInNode);
    eCylinderIsectAction upright(30.0f, 100.0f, 0.0f, 0.0f, 50.0f);
    EXPECT_EQ(level->accept(upright), 0);
    EXPECT_FALSE(upright.hitInNode);
}

} // namespace
