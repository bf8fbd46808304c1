/*
 * Checks the cylinder and sphere shape nodes, first on their own and then as targets of collision
 * queries. The first tests cover archive round trips, cloning, boxes, bounds and dumps. The query
 * tests place a node under a transform with a given world placement, send a sphere or cylinder
 * action to it through accept, and read hasHit. The last test runs a query over the collider list
 * of a box instead, where filtered meshes stand ahead of those to be met.
 */
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/cyl_node.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

class ShapeNodes : public SceneTest {};

TEST_F(ShapeNodes, ShapesComeBackFromTheArchiveAndFromClones) {
    eRef<eCylNode> cylinder(new eCylNode(2.5f, 7.0f));
    eRef<eCylNode> cylinderAgain = roundTrip(cylinder.get(), 177);
    EXPECT_FLOAT_EQ(cylinderAgain->radius(), 2.5f);
    EXPECT_FLOAT_EQ(cylinderAgain->height(), 7.0f);
    eRef<eSphNode> sphere(new eSphNode(4.0f));
    eRef<eSphNode> sphereAgain = roundTrip(sphere.get(), 177);
    EXPECT_EQ(sphereAgain->getTypeInfo()->classId(), 0x0101F34Bu);
    EXPECT_FLOAT_EQ(sphereAgain->radius(), 4.0f);

    eCloner cloner;
    // clone returns a more general type, hence the cast. Nothing in this test sets DRAW_PASS_3, so
    // the flag expected on the copy is one the sphere node has from its construction.
    eRef<eSphNode> copy(static_cast<eSphNode*>(sphere->clone(cloner)));
    EXPECT_FLOAT_EQ(copy->radius(), 4.0f);
    EXPECT_TRUE(copy->hasFlags(eNode::DRAW_PASS_3));
}

TEST_F(ShapeNodes, BoxesAndBoundsFollowTheShape) {
    eRef<eCylNode> cylinder(new eCylNode(3.0f, 8.0f));
    // The cylinder stands on its local origin, from z = 0 up to its height, while the sphere below
    // is centred on it.
    EXPECT_EQ(cylinder->getLocalBox().minimum.z, 0.0f);
    EXPECT_EQ(cylinder->getLocalBox().maximum.x, 3.0f);
    EXPECT_EQ(cylinder->getLocalBox().maximum.z, 8.0f);
    cylinder->computeBound();
    EXPECT_FLOAT_EQ(cylinder->getBound().centre.z, 4.0f);
    // The bound encloses the box, not just the cylinder: the half sizes are 3, 3 and 4, so the
    // radius is sqrt(9 + 9 + 16), where the cylinder alone would need only 5. The sphere node's
    // bound keeps the plain radius 5.
    EXPECT_FLOAT_EQ(cylinder->getBound().radius, std::sqrt(18.0f + 16.0f));
    eRef<eSphNode> sphere(new eSphNode(5.0f));
    EXPECT_EQ(sphere->getLocalBox().minimum.z, -5.0f);
    sphere->computeBound();
    EXPECT_FLOAT_EQ(sphere->getBound().radius, 5.0f);
}

TEST_F(ShapeNodes, DumpsShowTheShapeAndTheMissingMaterial) {
    eRef<eCylNode> cylinder(new eCylNode(2.0f, 6.5f));
    std::ostringstream cyl;
    // The second argument is the indent: 2 puts two spaces before the plus sign, and the radius
    // line gets one more than the indent, so three here and one for the sphere dumped at 0.
    cylinder->dump(cyl, 2);
    EXPECT_EQ(cyl.str().substr(0, 11), "  + CylNode");
    EXPECT_NE(cyl.str().find("\n   radius : 2 height : 6.5\n       NULL material \n"), std::string::npos)
        << cyl.str();
    eRef<eSphNode> sphere(new eSphNode(1.5f));
    std::ostringstream sph;
    sphere->dump(sph, 0);
    EXPECT_NE(sph.str().find("+ SphNode"), std::string::npos);
    EXPECT_NE(sph.str().find("\n radius : 1.5\n"), std::string::npos) << sph.str();
}

} // namespace

#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/scene/nodes/tests/triangle_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"

namespace {

// A shape node below a transform of the given world placement.
class ShapeQueries : public SceneTest {
protected:
    // Hangs the node under a new transform and returns it with its own type. frame keeps that
    // transform alive, and the next call replaces it, so a caller that goes on using an earlier
    // node needs a reference of its own.
    template <class Node>
    Node* place(Node* node, const eSRP& srp) {
        frame = new eTransform(eString("frame"), nullptr);
        frame->setWorldSRP(srp);
        frame->attachChild(node);
        // With any collide flags left set, a query could pass the node by and a miss would say
        // nothing about the shapes.
        node->setNoCollideFlags(0);
        return node;
    }
    eRef<eTransform> frame;
};

// A quarter turn about x: the cylinder's axis lies along y, to the side LY says.
const eQuat LYING = eQuat::fromAxisAngle(1.0f, 0.0f, 0.0f, float(M_PI / 2));
// LY is +1 or -1, whichever way the quarter turn sends the z axis, so the cases need not assume a
// direction. It must stay below LYING, because objects at namespace scope are initialized in the
// order of their definition.
const float LY = eSRP(1.0f, LYING, ePoint3(0, 0, 0)).transformPoint(ePoint3(0, 0, 1)).y;

TEST_F(ShapeQueries, SpheresAgainstShapeNodes) {
    struct Case {
        const char* what;
        bool cylinderNode;
        eSRP srp;
        ePoint3 centre;
        float radius;
        bool touch;
    };
    const eSRP at0(1.0f, eQuat::identity(), ePoint3(0, 0, 0));
    const eSRP doubled(2.0f, eQuat::identity(), ePoint3(0, 0, 0));
    // Both nodes have radius 3 and the query mostly 2, so the limit is 5, or 3 x 2 + 2 = 8 for the
    // doubled sphere. Above the top at z = 10 the query's cross-section there counts: from z =
    // 11.9 it is sqrt(4 - 3.61), about 0.62, and 3.62 falls short of 4.9; from z = 11 it is
    // sqrt(3), about 1.73, and 4.73 reaches 4.2.
    const Case cases[] = {
        {"spheres that just touch are apart", false, at0, {5, 0, 0}, 2, false},
        {"overlapping spheres", false, at0, {4.9f, 0, 0}, 2, true},
        {"the node's radius grows with its scale", false, doubled, {7.9f, 0, 0}, 2, true},
        {"beside the cylinder's side", true, at0, {4.5f, 0, 5}, 2, true},
        {"away from the side", true, at0, {5.5f, 0, 5}, 2, false},
        {"above the top, reaching it", true, at0, {0, 0, 11.5f}, 2, true},
        {"above the rim, its cross-section too small", true, at0, {4.9f, 0, 11.9f}, 2, false},
        {"above the rim, its cross-section reaching", true, at0, {4.2f, 0, 11.0f}, 2, true},
        {"a lying cylinder", true, eSRP(1.0f, LYING, ePoint3(0, 0, 0)), {0, 8 * LY, 4}, 2, true},
        {"above a lying cylinder", true, eSRP(1.0f, LYING, ePoint3(0, 0, 0)), {0, 8 * LY, 6.5f}, 2, false},
    };
    // The count is kept outside the query objects, so it has to start from zero here for the total
    // after the loop to be that of these cases.
    resetSphereNodeTestCount();
    for (const Case& c : cases) {
        eRef<eGeometry> node;
        if (c.cylinderNode)
            node = place(new eCylNode(3.0f, 10.0f), c.srp);
        else
            node = place(new eSphNode(3.0f), c.srp);
        eSphereIsectAction query(c.centre, c.radius);
        node->accept(query);
        EXPECT_EQ(query.hasHit(), c.touch) << c.what;
        // A cylinder query's visit is not counted.
        eCylinderIsectAction upright(c.radius, 1.0f, c.centre.x, c.centre.y, c.centre.z + 0.5f);
        node->accept(upright);
    }
    // Each sphere query tested its one shape node.
    EXPECT_EQ(sphereNodeTestCount(), int(std::size(cases)));
}

TEST_F(ShapeQueries, CylindersAgainstShapeNodes) {
    struct Case {
        const char* what;
        bool cylinderNode;
        eSRP srp;
        ePoint3 base;
        bool touch;
    };
    const eSRP at0(1.0f, eQuat::identity(), ePoint3(0, 0, 0));
    // The query has radius 3 and height 8, so the radii add up to 6 against either node. For the
    // node scaled by 3, 6.1 is a miss only because its radius stays 3; scaled, it would reach 9 +
    // 3 = 12. The lying cylinder at z = 14 has its underside at 11, above the query's top at 8.
    const Case cases[] = {
        {"a sphere node beside the side", false, at0, {4.5f, 0, -5}, true},
        {"the cylinder query keeps the node's radius unscaled",
         false,
         eSRP(3.0f, eQuat::identity(), ePoint3(0, 0, 0)),
         {6.1f, 0, -5},
         false},
        {"a sphere node below the bottom", false, at0, {0, 0, 3.5f}, false},
        {"upright cylinders overlapping", true, at0, {5.9f, 0, 9}, true},
        {"upright cylinders side by side", true, at0, {6, 0, 0}, false},
        {"upright cylinders one above the other", true, at0, {0, 0, 10}, false},
        {"a lying cylinder through the query",
         true,
         eSRP(1.0f, LYING, ePoint3(0, -5 * LY, 4)),
         {0, 0, 0},
         true},
        {"a lying cylinder above the query",
         true,
         eSRP(1.0f, LYING, ePoint3(0, -5 * LY, 14)),
         {0, 0, 0},
         false},
    };
    for (const Case& c : cases) {
        eRef<eGeometry> node;
        if (c.cylinderNode)
            node = place(new eCylNode(3.0f, 10.0f), c.srp);
        else
            node = place(new eSphNode(3.0f), c.srp);
        // The action takes the middle of the cylinder while the cases give its base, so half the
        // height is added: base z = 3.5 makes it span 3.5 to 11.5, just clear of the sphere's top
        // at 3.
        eCylinderIsectAction query(3.0f, 8.0f, c.base.x, c.base.y, c.base.z + 4.0f);
        node->accept(query);
        EXPECT_EQ(query.hasHit(), c.touch) << c.what;
    }
}

TEST_F(ShapeQueries, DisabledAndNonCollidingNodesAreNotTouched) {
    eRef<eSphNode> node(place(new eSphNode(3.0f), eSRP::identity()));
    node->setEnabled(false);
    eSphereIsectAction query(ePoint3(0, 0, 0), 1.0f);
    node->accept(query);
    // Enabling the node again leaves the flags as the only reason for the second miss. Both visits
    // go to one query, so a single hit in either would fail the check.
    node->setEnabled(true);
    node->setNoCollideFlags(255);
    node->accept(query);
    EXPECT_FALSE(query.hasHit());
}

// A collider the query passes by (disabled, colliding with nothing) does not end the run: the
// floors behind it in the box's list are still met, and with find-all every one is.
TEST_F(ShapeQueries, APassedColliderDoesNotEndTheRunOverABoxsColliders) {
    const float bounds[6] = {-1, -1, -1, 1, 1, 1};
    eRef<eObserver> asker(new eObserver(eString("asker")));
    // The box is not stored here: constructing it with the observer is what makes
    // asker->getALBox() return it.
    new eALBox(asker.get(), bounds);
    frame = new eTransform(eString("frame"), nullptr);
    frame->setWorldSRP(eSRP::identity());
    // Each floor passes through z = 0 under the query's centre, so only the filter can keep it
    // from being hit. What is added to the asker's list is the mesh's own box, not the mesh.
    auto floor = [&](const char* name, bool enabled, std::uint16_t noCollide) {
        auto* mesh = new eTriMesh(eString(name), frame.get(), nullptr, -100, -100, -1, 100, 100, 1);
        mesh->setGeoSet(triangleSet({{-100, -100, 0}, {100, -100, 0}, {0, 100, 0}}));
        mesh->setNoCollideFlags(noCollide);
        mesh->setEnabled(enabled);
        asker->getALBox()->addCollider(mesh->getALBox());
    };
    floor("disabled", false, 0);
    floor("nothing", true, eNode::COLLIDES_WITH_NOTHING);
    floor("first", true, 0);
    floor("second", true, 0);
    // Meets meshes as the collision response does: a filtered one is passed by with 1.
    class MeshQuery : public eSphereIsectAction {
    public:
        MeshQuery() : eSphereIsectAction(ePoint3(0, 0, 0), 1.0f) {}
        int visitTriMesh(eTriMesh* node) override { return filterNode(node) ? 1 : report(node); }
    };
    // Two of the four floors get past the filter: find-all counts both, and without it the run
    // ends at the first.
    for (bool findAll : {false, true}) {
        MeshQuery query;
        query.setFindAll(findAll);
        EXPECT_TRUE(query.iterateColliders(asker->getALBox())) << findAll;
        EXPECT_EQ(query.hitCount(), findAll ? 2 : 1) << findAll;
    }
    // Takes the box with its collider list off the asker while the floors still exist: they hang
    // under frame, a fixture member that outlives this local observer.
    asker->setALBox(nullptr);
}

} // namespace
