/*
 * Tests a collision gadget that takes its shape from a mesh below its owner, picked by name prefix
 * among the meshes that have an AABB tree. The fixture builds flat squares, attaches them to a
 * wall actor and starts the scene; begin then chooses the mesh, hides it from ordinary queries and
 * moves its box to the owner. Queries go in through the wall and are checked against distances to
 * the placed square. The last test covers the errors raised when no mesh fits.
 */
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/world/al_box.h"
#include "script/runtime/gadgets/collision_gadgets.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <string>

namespace {

using CollisionMesh = RuntimeTest;

// The prefix "col" fits "colA" and "colB" but not "other", which has a tree too and so shows that
// the name counts.
const char* const WALL = R"(
script Wall {
    gadget eCollisionMesh wall
    property wall.meshNameStartsWith = "col"
}
scene {
    actor wall Wall
}
)";

// A 10 x 10 square in the mesh's z = 0 plane, two triangles; with its tree when asked.
eRef<eTriMesh> square(const char* name, bool withTree) {
    eRef<eGeoSet> set(new eGeoSet);
    set->flags = eGeoSet::POSITIONS;
    const ePoint3 corners[4] = {ePoint3(0, 0, 0), ePoint3(10, 0, 0), ePoint3(0, 10, 0), ePoint3(10, 10, 0)};
    set->numVertices = 4;
    set->points[0] = new e3fXArray(4);
    for (int i = 0; i < 4; ++i)
        (*set->points[0])[i] = ePoint4(corners[i].x, corners[i].y, corners[i].z, 0);
    // Both triangles share the diagonal from corner 1 to corner 2, so together they cover the
    // square without a gap.
    const ushort indices[6] = {0, 1, 2, 2, 1, 3};
    set->indices = new eGeoArray<ushort>(6);
    std::copy(indices, indices + 6, set->indices->data);
    if (withTree) {
        set->flags |= eGeoSet::WANTS_AABB_TREE;
        // Built last, since the tree is made from the points and indices filled in above.
        set->rebuildAABBTree();
    }
    eRef<eTriMesh> mesh(new eTriMesh);
    mesh->setName(eString(name));
    mesh->setGeoSet(set);
    return mesh;
}

class CollisionMeshWall : public CollisionMesh {
protected:
    // The wall actor stands at (100, 0, 0) with meshes "colA" (tree, boxed), "colB" (tree) and
    // "other" (tree); "colB" comes last and is chosen.
    void SetUp() override {
        CollisionMesh::SetUp();
        // Runs for every test of this fixture, so a test that wants a boxed owner calls start a
        // second time, which loads a new scene and replaces the members.
        start(false);
    }

    // With boxedOwner the wall has a box of its own before it begins.
    void start(bool boxedOwner) {
        load(WALL);
        wall = fixture().actor("wall");
        eSRP place = eSRP::identity();
        place.position = ePoint3(100.0f, 0.0f, 0.0f);
        wall->setSRP(place);
        wall->setInitialSRP(place);
        // The wall stands in its place before begin, which measures from the owner to the mesh's
        // box.
        wall->updateWorldSRP();
        first = square("colA", true);
        chosen = square("colB", true);
        other = square("other", true);
        eScene::setCurrent(fixture().scene());
        const float bounds[6] = {100, 0, -1, 110, 10, 1};
        // The box goes on "colB", the mesh that will be chosen, and is given in world coordinates:
        // x from 100 to 110 for a wall at x = 100.
        eALBox::setUp(chosen, bounds, eALBox::DYNAMIC);
        if (boxedOwner) {
            // A cube of side 4 centred on the wall, unlike the box begin would work out from the
            // mesh, so the two can be told apart.
            const float own[6] = {98, -2, -2, 102, 2, 2};
            eALBox::setUp(wall, own, eALBox::DYNAMIC);
        }
        // The order of attaching matters: of the meshes that fit, the last one wins.
        wall->attachChild(first);
        wall->attachChild(chosen);
        wall->attachChild(other);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        startScene(fixture().scene());
        ::testing::internal::GetCapturedStdout();
        // Kept for the test of the choice, which looks for the complaint about two fitting meshes.
        warnings = ::testing::internal::GetCapturedStderr();
        wall->updateWorldSRP();
        gadget = static_cast<eCollisionMesh*>(wall->gadget(0));
    }

    void TearDown() override {
        // The meshes are released before the base class takes down the runtime they were made in.
        first = chosen = other = nullptr;
        CollisionMesh::TearDown();
    }

    Actor* wall = nullptr;
    eCollisionMesh* gadget = nullptr;
    eRef<eTriMesh> first, chosen, other;
    std::string warnings;
};

TEST_F(CollisionMeshWall, BeginChoosesTheLastTreedPrefixMatchHidesItAndGivesItsBoxToTheOwner) {
    EXPECT_EQ(gadget->mesh(), chosen.get());
    EXPECT_NE(warnings.find("Found 2 collision meshes (meshNameStartsWith='col').\nPlease specify 'prop "
                            "meshNameStartsWith'."),
              std::string::npos)
        << warnings;
    // Only the chosen mesh is hidden; "colA" fits the prefix as well but keeps answering queries
    // itself.
    EXPECT_TRUE(chosen->hasFlags(eNode::NO_ISECT));
    EXPECT_FALSE(first->hasFlags(eNode::NO_ISECT));

    // Per axis the mesh box's half size grown by its centre's distance from the owner (the box
    // then follows the owner as it moves).
    EXPECT_EQ(chosen->getALBox(), nullptr);
    ASSERT_NE(wall->getALBox(), nullptr);
    // The mesh box's centre (105, 5, 0) is (5, 5, 0) from the wall, about 7.07 long. With half
    // sizes 5, 5 and 1, the new box measures about 24.14 along x and y and 16.14 along z.
    float reach = ePoint3(5.0f, 5.0f, 0.0f).length();
    eBox3 box = wall->getALBox()->getBox();
    ePoint3 size = box.maximum - box.minimum;
    EXPECT_NEAR(size.x, 2.0f * (5.0f + reach), 1e-4f);
    EXPECT_NEAR(size.y, 2.0f * (5.0f + reach), 1e-4f);
    EXPECT_NEAR(size.z, 2.0f * (1.0f + reach), 1e-4f);

    // The flag goes with end and comes back with restart; a query leaves it as it found it.
    eSphereIsectAction query(ePoint3(105.0f, 5.0f, 0.0f), 1.0f);
    // The mesh is flagged against queries, yet the one sent to the wall still hits: the gadget
    // answers for it and has to leave the flag set afterwards.
    EXPECT_EQ(wall->accept(query), 1);
    EXPECT_TRUE(chosen->hasFlags(eNode::NO_ISECT));
    gadget->end(wall, nullptr);
    EXPECT_FALSE(chosen->hasFlags(eNode::NO_ISECT));
    gadget->restart();
    EXPECT_TRUE(chosen->hasFlags(eNode::NO_ISECT));
}

// An owner with a box keeps its size; the mesh's box goes.
TEST_F(CollisionMeshWall, AnOwnerWithABoxKeepsItsSize) {
    // SetUp has already started one scene without a box; this call replaces it.
    start(true);
    EXPECT_EQ(chosen->getALBox(), nullptr);
    ASSERT_NE(wall->getALBox(), nullptr);
    eBox3 box = wall->getALBox()->getBox();
    EXPECT_EQ(box.maximum - box.minimum, ePoint3(4.0f, 4.0f, 4.0f));
}

// Every shape is tested exactly against the square placed at the owner, not against its box.
TEST_F(CollisionMeshWall, QueriesHitTheTrianglesInTheWorld) {
    // The position is a sphere's centre but the middle of a cylinder's base. At the corner (110,
    // 10, 0) the sphere's centre is 1.5 off on each axis, about 2.6 away, so radius 2.5 misses
    // although a box test would hit. The cylinder there is about 2.12 off sideways: radius 2.0
    // misses and 2.2 hits. The one from z = -4 needs a height above 4 to reach the plane.
    struct Case {
        const char* what;
        ePoint3 at;
        float radius;
        // Below 0: a sphere.
        float height;
        bool hit;
    } cases[] = {
        {"sphere above, short", ePoint3(105, 5, 3), 2.0f, -1.0f, false},
        {"sphere above, reaching", ePoint3(105, 5, 3), 3.5f, -1.0f, true},
        {"sphere beside an edge", ePoint3(112, 5, 0), 1.5f, -1.0f, false},
        {"sphere over an edge", ePoint3(112, 5, 0), 2.5f, -1.0f, true},
        {"sphere off a corner, inside its box", ePoint3(111.5f, 11.5f, 1.5f), 2.5f, -1.0f, false},
        {"sphere where the mesh is before placing", ePoint3(5, 5, 0), 2.0f, -1.0f, false},
        {"cylinder below, short", ePoint3(105, 5, -4), 1.0f, 3.0f, false},
        {"cylinder below, reaching", ePoint3(105, 5, -4), 1.0f, 5.0f, true},
        {"cylinder standing on it", ePoint3(105, 5, 0), 1.0f, 2.0f, true},
        {"cylinder above", ePoint3(105, 5, 0.5f), 1.0f, 2.0f, false},
        {"cylinder beside an edge", ePoint3(113, 5, -1), 2.0f, 2.0f, false},
        {"cylinder over an edge", ePoint3(113, 5, -1), 3.5f, 2.0f, true},
        {"cylinder off a corner, inside its box", ePoint3(111.5f, 11.5f, -1), 2.0f, 2.0f, false},
        {"cylinder round a corner", ePoint3(111.5f, 11.5f, -1), 2.2f, 2.0f, true},
    };
    for (const Case& c : cases) {
        int answer = 0;
        bool hit = false;
        if (c.height < 0.0f) {
            eSphereIsectAction query(c.at, c.radius);
            answer = wall->accept(query);
            hit = query.hasHit();
        } else {
            // The query takes the middle height, so half the height is added to the base: -4 with
            // height 5 gives -1.5.
            eCylinderIsectAction query(c.radius, c.height, c.at.x, c.at.y, c.at.z + c.height / 2.0f);
            answer = wall->accept(query);
            hit = query.hasHit();
        }
        EXPECT_EQ(hit, c.hit) << c.what;
        // The return value and hasHit have to agree, as callers may read either.
        EXPECT_EQ(answer, c.hit ? 1 : 0) << c.what;
    }

    // The triangles follow the owner's turn.
    eSRP turned = eSRP::identity();
    turned.position = ePoint3(100.0f, 0.0f, 0.0f);
    turned.rotation = eQuat::fromAxisAngle(ePoint3(0, 0, 1), float(M_PI / 2));
    wall->setSRP(turned);
    wall->updateWorldSRP();
    // The expected place is worked out with the same placement the wall was given, so it is the
    // turned square's centre.
    eSphereIsectAction moved(turned.transformPoint(ePoint3(5.0f, 5.0f, 0.0f)), 1.0f);
    // The square's old centre, now 5 units from the nearest edge and so out of reach of radius 1.
    eSphereIsectAction left(ePoint3(105.0f, 5.0f, 0.0f), 1.0f);
    EXPECT_EQ(wall->accept(moved), 1);
    EXPECT_EQ(wall->accept(left), 0);
}

TEST_F(CollisionMesh, NoMeshWithATreeIsFatalAndSaysWhy) {
    // "none" fits no mesh at all; "flat" fits two meshes that lack a tree, and the message then
    // counts them. "treed" has a tree but fits neither prefix, so it must not rescue the gadget.
    struct Case {
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"none", "Nie znaleziono żadnych meshów, które mają AbbTree (meshNameStartsWith='none').\nUżyj "
                 "InvisibleMaterial, aby stworzyć AbbTree."},
        {"flat",
         "Nie znaleziono żadnych meshów, które mają AbbTree.\nZnaleziono 2 mesh(a/ów), które zaczynają się "
         "od (meshNameStartsWith='flat').Użyj InvisibleMaterial, aby stworzyć AbbTree."},
    };
    for (const Case& c : cases) {
        // The prefix is a script property, so each case needs a script of its own, put together
        // around it.
        load(
            (std::string(
                 "script Wall {\n    gadget eCollisionMesh wall\n    property wall.meshNameStartsWith = \"") +
             c.prefix + "\"\n}\nscene {\n    actor wall Wall\n}\n")
                .c_str());
        eRef<Actor> wall(fixture().actor("wall"));
        // Taken out of the scene so that begin first runs inside the capture below, after the
        // meshes are attached.
        wall->detach();
        wall->attachChild(square("flat1", false));
        wall->attachChild(square("flat2", false));
        wall->attachChild(square("treed", true));
        ::testing::internal::CaptureStdout();
        std::string message = fatalMessage([&] { wall->registerObject(); });
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
    }
}

} // namespace
