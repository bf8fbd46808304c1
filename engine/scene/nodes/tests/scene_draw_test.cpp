/*
 * Draws small scene trees into a recording context and compares the log with what is expected. The
 * fixture sets the view planes and the pass mask, and its mesh helper hangs a test mesh of radius
 * 1 under a transform of its own, so culling can happen at either node. One test compares the
 * whole log, the others search it for the lines that matter. They also check that a draw leaves
 * the push depth or the fade as it found it.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/recording_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class SceneDrawTest : public SceneTest {
protected:
    // A view of the cube |x|, |y|, |z| <= 10, with a guard band at 10.5 across x and y.
    void SetUp() override {
        SceneTest::SetUp();
        ePlane view[6] = {ePlane(ePoint3(1, 0, 0), 10), ePlane(ePoint3(-1, 0, 0), 10),
                          ePlane(ePoint3(0, 1, 0), 10), ePlane(ePoint3(0, -1, 0), 10),
                          ePlane(ePoint3(0, 0, 1), 10), ePlane(ePoint3(0, 0, -1), 10)};
        // There are no z planes here, so a sphere that crosses only the view's z planes is logged
        // as plain "crossing".
        ePlane guard[4] = {ePlane(ePoint3(1, 0, 0), 10.5f), ePlane(ePoint3(-1, 0, 0), 10.5f),
                           ePlane(ePoint3(0, 1, 0), 10.5f), ePlane(ePoint3(0, -1, 0), 10.5f)};
        context.setViewPlanes(view, guard);
        context.drawPassMask = eNode::DRAW_PASS_1;
    }

    // Returns the mesh, not its transform, which callers reach through getParent(). Both hang in
    // the tree under parent, so the pointer is good only while that tree is held.
    TestMesh* mesh(const char* name, eGroup* parent, const ePoint3& at, std::uint32_t passes) {
        eTransform* place = new eTransform(eString(name), parent);
        eSRP srp = eSRP::identity();
        srp.position = at;
        place->setSRP(srp);
        TestMesh* m = new TestMesh(name, nullptr, nullptr, 1.0f);
        place->attachChild(m);
        m->setDrawPassFlags(passes);
        return m;
    }

    eRecordingDraw context;
};

TEST_F(SceneDrawTest, TheViewTestDecidesWhatDrawsAndWhatIsTestedAgain) {
    eRef<eGroup> root(new eGroup(eString("root")));
    // With radius 1, "guard" reaches from x = 9 to 11 and passes both 10 and 10.5, while "edge"
    // crosses only z = 10. A transform found inside spares its mesh a second test, and one found
    // outside is not even pushed. Below a crossing one the mesh is tested again, now in local
    // space, hence the centre (0,0,0). The mesh of the other pass leaves no line at all.
    mesh("in", root, ePoint3(0, 0, 0), eNode::DRAW_PASS_1);
    mesh("out", root, ePoint3(100, 0, 0), eNode::DRAW_PASS_1);
    mesh("guard", root, ePoint3(10, 0, 0), eNode::DRAW_PASS_1);
    mesh("edge", root, ePoint3(0, 0, 10), eNode::DRAW_PASS_1);
    mesh("pass 2", root, ePoint3(0, 0, 0), eNode::DRAW_PASS_2);
    root->draw(context);
    EXPECT_EQ(context.text(), "test sphere (0,0,0) r=1: inside\n"
                              "push\n"
                              "multiply s=1 p=(0,0,0) q=(0,0,0,1)\n"
                              "material none pass 0\n"
                              "geoSet 0 triangles x1\n"
                              "pop\n"
                              "test sphere (100,0,0) r=1: outside\n"
                              "test sphere (10,0,0) r=1: crossing the guard band\n"
                              "push\n"
                              "multiply s=1 p=(10,0,0) q=(0,0,0,1)\n"
                              "test sphere (0,0,0) r=1: crossing the guard band\n"
                              "material none pass 0\n"
                              "geoSet 0 triangles x1\n"
                              "pop\n"
                              "test sphere (0,0,10) r=1: crossing\n"
                              "push\n"
                              "multiply s=1 p=(0,0,10) q=(0,0,0,1)\n"
                              "test sphere (0,0,0) r=1: crossing\n"
                              "material none pass 0\n"
                              "geoSet 0 triangles x1\n"
                              "pop\n");
    EXPECT_EQ(context.depth(), 0);
}

TEST_F(SceneDrawTest, NodesLeftOutOfTheDraw) {
    struct Case {
        const char* what;
        std::function<void(eTransform&, TestMesh&)> change;
        bool drawn;
    } cases[] = {
        {"as made", [](eTransform&, TestMesh&) {}, true},
        {"no view test draws far away",
         [](eTransform& t, TestMesh& m) {
             // Both nodes get the flag, because the mesh below a transform can be tested as well
             // as the transform.
             t.setFlags(eNode::NO_VFC, true);
             m.setFlags(eNode::NO_VFC, true);
             eSRP srp = t.getLocalSRP();
             srp.position = ePoint3(500, 0, 0);
             t.setSRP(srp);
         },
         true},
        {"another layer", [](eTransform& t, TestMesh&) { t.setLayerMask(2); }, false},
        {"zero scale",
         [](eTransform& t, TestMesh&) {
             eSRP srp = t.getLocalSRP();
             srp.scale = 0.0f;
             t.setSRP(srp);
         },
         false},
        {"transparent", [](eTransform&, TestMesh& m) { m.setAlpha(0.0f); }, false},
        {"no pass bits", [](eTransform&, TestMesh& m) { m.setDrawPassFlags(0); }, false},
    };
    for (const Case& c : cases) {
        // Bit 1 is the only layer bit left out, so a node with layer mask 2 shares no bit with the
        // global mask.
        setGlobalLayerMask(~2u);
        eRef<eGroup> root(new eGroup(eString("root")));
        TestMesh* m = mesh("m", root, ePoint3(0, 0, 0), eNode::DRAW_PASS_1);
        c.change(*static_cast<eTransform*>(m->getParent()), *m);
        // One context serves all the cases: without this, a geoSet line of an earlier case would
        // be found again.
        context.clear();
        root->draw(context);
        EXPECT_EQ(context.text().find("geoSet") != std::string::npos, c.drawn) << c.what << "\n"
                                                                               << context.text();
        EXPECT_EQ(context.depth(), 0) << c.what;
    }
}

TEST_F(SceneDrawTest, APartlyTransparentSubtreeMultipliesTheOpacity) {
    eRef<eGroup> root(new eGroup(eString("root")));
    TestMesh* m = mesh("m", root, ePoint3(0, 0, 0), eNode::DRAW_PASS_1);
    // The factors multiply down the tree: 1 x 0.5 = 0.5 at the transform, then 0.5 x 0.5 = 0.25 at
    // the mesh. After the geometry the log goes back to 0.5, and the context ends at 1.
    m->getParent()->setAlpha(0.5f);
    m->setAlpha(0.5f);
    root->draw(context);
    std::string text = context.text();
    EXPECT_NE(text.find("fade x0.5 = 0.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fade x0.5 = 0.25\nmaterial none pass 0\ngeoSet 0 triangles x1\nfade 0.5\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(context.fade(), 1.0f);
}

} // namespace
