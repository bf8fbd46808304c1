#include "engine/material/material.h"
#include "engine/scene/geo_set.h"
#include "engine/scene/group.h"
#include "engine/scene/recording_draw.h"
#include "engine/scene/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A leaf that draws a geometry set with its material, as a mesh does.
class TestMesh : public eNode {
public:
    TestMesh(const char* name, eMaterial* material, eGeoSet* geoSet, float radius)
        : eNode(eString(name)), _material(material), _geoSet(geoSet) {
        setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), radius);
    }

    void draw(eSceneDraw& context) override {
        context.setMaterial(_material, 0);
        context.drawGeoSet(_geoSet, 1);
    }

private:
    eMaterial* _material;
    eGeoSet* _geoSet;
};

constexpr std::uint32_t PASS_1 = eNode::VISIBLE | eNode::ENABLED | eNode::DRAW_PASS_1;

// A view looking down -z at the box |x|, |y| <= 10, 1 <= -z <= 100, with a guard band twice as
// wide; the scene: a root group with three transforms (in view, behind the far plane, on the
// edge), each holding one mesh of radius 1.
class SceneDraw : public ::testing::Test {
public:
    void SetUp() override {
        const ePlane frustum[6] = {
            ePlane(ePoint3(1, 0, 0), 10),  ePlane(ePoint3(-1, 0, 0), 10), ePlane(ePoint3(0, 1, 0), 10),
            ePlane(ePoint3(0, -1, 0), 10), ePlane(ePoint3(0, 0, -1), -1), ePlane(ePoint3(0, 0, 1), 100),
        };
        const ePlane outer[4] = {
            ePlane(ePoint3(1, 0, 0), 20),
            ePlane(ePoint3(-1, 0, 0), 20),
            ePlane(ePoint3(0, 1, 0), 20),
            ePlane(ePoint3(0, -1, 0), 20),
        };
        context = new eRecordingDraw();
        context->setViewPlanes(frustum, outer);
        context->drawPassMask = std::int32_t(PASS_1);

        material = new eMaterial();
        material->name = "stone";
        quad = new eGeoSet();
        quad->numVertices = 6;
        root = new eGroup(eString("root"));
        root->setFlags(PASS_1, true);
        near = place("near", ePoint3(0, 0, -5));
        place("far", ePoint3(0, 0, -500));
        edge = place("edge", ePoint3(10, 0, -5));
    }

    eTransform* place(const char* name, const ePoint3& position) {
        eRef<eTransform> transform = new eTransform(eString(name));
        transform->local().position = position;
        transform->setFlags(PASS_1, true);
        eRef<TestMesh> mesh = new TestMesh(name, material, quad, 1.0f);
        mesh->setFlags(PASS_1, true);
        transform->attachChild(mesh);
        root->attachChild(transform);
        return transform;
    }

    std::vector<std::string> draw() {
        context->clear();
        root->drawNode(*context);
        return context->entries();
    }

    eRef<eRecordingDraw> context;
    eRef<eMaterial> material;
    eRef<eGeoSet> quad;
    eRef<eGroup> root;
    eTransform* near = nullptr;
    eTransform* edge = nullptr;
};

} // namespace

// Transforms are tested in their parent's space and push their place; below a transform that
// lies wholly inside the view nothing is tested again; one crossing the edge has its mesh tested.
TEST_F(SceneDraw, ATreeRecordsItsCullingTransformsAndDraws) {
    std::vector<std::string> expected = {
        "test sphere (0,0,-5) r=1: inside",
        "push",
        "multiply s=1 p=(0,0,-5) q=(0,0,0,1)",
        "material stone pass 0",
        "geoSet 2 triangles x1",
        "pop",
        "test sphere (0,0,-500) r=1: outside",
        "test sphere (10,0,-5) r=1: crossing",
        "push",
        "multiply s=1 p=(10,0,-5) q=(0,0,0,1)",
        "test sphere (0,0,0) r=1: crossing",
        "material stone pass 0",
        "geoSet 2 triangles x1",
        "pop",
    };
    EXPECT_EQ(draw(), expected);
    EXPECT_EQ(context->depth(), 0);
    EXPECT_EQ(context->cullState, eSceneDraw::CROSSING_GUARD);
    EXPECT_EQ(context->currentTransform, nullptr);
}

// What keeps a child from being drawn or tested, each case against the tree of the fixture.
TEST_F(SceneDraw, RequiredFlagsFadesAndScaleDecideWhatIsDrawn) {
    struct Case {
        const char* what;
        void (*change)(SceneDraw&);
        int geoSetDraws;
        int sphereTests;
    } cases[] = {
        {"as built", [](SceneDraw&) {}, 2, 4},
        {"hidden transform", [](SceneDraw& t) { t.near->setVisible(false); }, 1, 3},
        {"other pass", [](SceneDraw& t) { t.context->drawPassMask = std::int32_t(eNode::DRAW_PASS_2); }, 0,
         0},
        {"never culled", [](SceneDraw& t) { t.edge->setFlags(eNode::NO_VFC, true); }, 2, 3},
        {"group inside the view", [](SceneDraw& t) { t.context->cullState = eSceneDraw::INSIDE; }, 3, 0},
        {"scale 0", [](SceneDraw& t) { t.near->local().scale = 0.0f; }, 1, 4},
        {"fully faded", [](SceneDraw& t) { t.near->setAlpha(0.0f); }, 1, 4},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(*this);
        int draws = 0;
        int tests = 0;
        for (const std::string& entry : draw()) {
            draws += entry.rfind("geoSet", 0) == 0;
            tests += entry.rfind("test sphere", 0) == 0;
        }
        EXPECT_EQ(draws, c.geoSetDraws) << c.what;
        EXPECT_EQ(tests, c.sphereTests) << c.what;
    }
}

TEST_F(SceneDraw, AFadedNodeDrawsUnderItsOpacityAndPutsItBack) {
    near->setAlpha(0.5f);
    std::vector<std::string> entries = draw();
    auto at = std::find(entries.begin(), entries.end(), "fade x0.5 = 0.5");
    ASSERT_NE(at, entries.end());
    EXPECT_EQ(*(at + 1), "material stone pass 0");
    EXPECT_EQ(*(at + 3), "fade 1");
    // Just below 1 counts as opaque: the opacity is left alone.
    near->setAlpha(0.9999995f);
    entries = draw();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& e) { return e.rfind("fade", 0) == 0; }),
              0);
}

// Bounds are computed when read and follow the children: a group of two spheres encloses both
// around the middle of their box, and a transform carries its children's bound into its parent.
TEST_F(SceneDraw, BoundsEncloseTheChildrenInTheParentsSpace) {
    eRef<eGroup> group = new eGroup();
    eRef<eNode> a = new eNode();
    eRef<eNode> b = new eNode();
    a->setBoundSphere(ePoint3(0, 0, 0), 1.0f);
    b->setBoundSphere(ePoint3(10, 0, 0), 1.0f);
    group->attachChild(a);
    EXPECT_EQ(group->getBound().radius, 1.0f);
    group->attachChild(b);
    EXPECT_EQ(group->getBound().centre.x, 5.0f);
    EXPECT_EQ(group->getBound().radius, 6.0f);

    eRef<eTransform> transform = new eTransform();
    transform->local().position = ePoint3(0, 3, 0);
    transform->local().scale = -2.0f;
    transform->attachChild(group);
    const eSphere& bound = transform->getBound();
    EXPECT_EQ(bound.centre.x, -10.0f);
    EXPECT_EQ(bound.centre.y, 3.0f);
    EXPECT_EQ(bound.radius, 12.0f);
    // A child moving marks its ancestors dirty; the next read recomputes.
    b->setBoundSphere(ePoint3(20, 0, 0), 1.0f);
    EXPECT_EQ(transform->getBound().radius, 22.0f);
}
