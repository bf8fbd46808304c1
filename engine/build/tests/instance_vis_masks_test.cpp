/*
 * Checks two ways in which nodes get cell masks, where bit n stands for the nth cell added.
 * buildVis3_computeVisMasksForInstances goes over the instances of a scene once and adds the cells
 * their bounding spheres touch. eRecomputeVisMask follows one moving actor and replaces its
 * children's masks with the single cell it is in. Tests add cells, place instances, start the pass
 * through run() or drive the gadget, and then read masks and printed text.
 */
#include "engine/build/instance_vis_masks.h"
#include "engine/build/recompute_vis_mask.h"
#include "engine/scene/core/constrain_ctrl.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/proxy.h"
#include "script/runtime/actor/actor.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Unit boxes of cells along x: cell i spans x from 10 i to 10 i + 10 unless placed elsewhere.
class InstanceMasksTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new eScene();
        // The name matters: the pass looks for "global_env", and under another name the instances
        // below are not reached.
        env = new eEnvironment(eString("global_env"), scene);
    }

    void addCell(float x0, float x1) {
        eVisCell cell;
        eConvexVolume volume;
        // The planes face inwards, so for x0 = 10 the first gives x - 10, which is negative
        // outside the cell. In y and z a cell runs from 0 to 10, and spheres placed at 5 sit in
        // the middle.
        const ePlane planes[] = {ePlane(ePoint3(1, 0, 0), -x0),  ePlane(ePoint3(-1, 0, 0), x1),
                                 ePlane(ePoint3(0, 1, 0), 0.0f), ePlane(ePoint3(0, -1, 0), 10.0f),
                                 ePlane(ePoint3(0, 0, 1), 0.0f), ePlane(ePoint3(0, 0, -1), 10.0f)};
        for (const ePlane& plane : planes)
            volume.planes.push(plane);
        cell.volumes.push(volume);
        scene->visCells.push(cell);
    }

    // An instance whose one child has a sphere of radius r at x (y and z 5).
    template <class T>
    T* place(const char* name, eGroup* parent, float x, float r, std::int32_t mask = -1) {
        T* instance = new T();
        instance->setName(eString(name));
        parent->attachChild(instance);
        eNode* child = new eNode(eString("shape"), instance);
        // The sphere goes on the child and the mask on the instance, so a mask can come out right
        // only if the instance's bounds are gathered from below it.
        child->setBoundSphere(ePoint3(x, 5, 5), r);
        instance->setLayerMask(mask);
        return instance;
    }

    // Returns what the pass printed, which is an empty string when it left early.
    std::string run() {
        return stdoutOf([] { buildVis3_computeVisMasksForInstances(); });
    }

    eRef<eScene> scene;
    eEnvironment* env = nullptr;
};

TEST_F(InstanceMasksTest, InstancesTakeTheCellsTheyTouch) {
    // Cells 2 and 5 lie on the same spot, away from the others.
    for (float x : {0.0f, 10.0f, 200.0f, 20.0f, 30.0f, 200.0f})
        addCell(x, x + 10.0f);
    eProxy* both = place<eProxy>("both", env, 205, 1);
    // Starts with cell 0 already set. The sphere from 204 to 206 touches cells 2 and 5, and these
    // are added to give 0b100101. A start of -1 counts as no mask yet and is replaced, as for
    // "both".
    eProxy* combined = place<eProxy>("combined", env, 205, 1, 0b1);
    eProxy* outside = place<eProxy>("outside", env, 500, 1);
    // A point on the wall between cells 0 and 1 touches both, hence 0b11.
    eProxy* boundary = place<eProxy>("boundary", env, 10, 0);
    // A negative radius means an empty sphere: it touches nothing, although x = 5 lies in cell 0.
    eProxy* empty = place<eProxy>("empty", env, 5, -1);
    // For an actor the mask goes to the children and its own stays -1. The one called "$hero"
    // stands at the same place and is passed over, children included.
    Actor* actor = place<Actor>("walker", env, 15, 1);
    Actor* hero = place<Actor>("$hero", env, 15, 1);
    eProxy* driven = place<eProxy>("driven", env, 15, 1);
    // Stands in cell 1 like the walker, but the controller keeps it from getting a mask.
    driven->setSRPCtrl(new eConstrainCtrl());
    // A plain group is entered and a transform is not, so "inGroup" gets cell 4 and "below" gets
    // nothing. "top" hangs outside the environment and is not reached either.
    eGroup* plain = new eGroup(eString("group"), env);
    eProxy* inGroup = place<eProxy>("inGroup", plain, 35, 1);
    eTransform* holder = new eTransform(eString("holder"), env);
    eProxy* below = place<eProxy>("below", holder, 15, 1);
    eProxy* top = place<eProxy>("top", scene, 15, 1);

    std::string printed = run();
    EXPECT_EQ(printed.find("buildVis3_computeVisMasksForInstances: "), 0u) << printed;
    EXPECT_NE(printed.find("s\n"), std::string::npos) << printed;
    // Both warnings about a broken visibility build begin with this word, so its absence shows
    // that neither was printed.
    EXPECT_EQ(printed.find("Wczytany"), std::string::npos) << printed;

    struct Case {
        eNode* node;
        std::int32_t mask;
    } cases[] = {
        {both, 0b100100},        {combined, 0b100101}, {outside, -1},
        {boundary, 0b11},        {empty, -1},          {actor, -1},
        {actor->child(0), 0b10}, {hero->child(0), -1}, {driven, -1},
        {inGroup, 0b10000},      {below, -1},          {top, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.node->getLayerMask(), c.mask) << c.node->getName().c_str();

    // A second load of the same scene object adds to what the first gave.
    both->child(0)->setBoundSphere(ePoint3(5, 5, 5), 1);
    run();
    // The sphere now touches cell 0 alone. The bits for cells 2 and 5 from the first run remain,
    // because a mask other than -1 is added to.
    EXPECT_EQ(both->getLayerMask(), 0b100101);
}

TEST_F(InstanceMasksTest, NothingHappensWithoutCellsOrWithTheSceneFlag) {
    eProxy* proxy = place<eProxy>("p", env, 5, 1);
    EXPECT_EQ(run(), "");
    EXPECT_EQ(proxy->getLayerMask(), -1);
    addCell(0, 10);
    // A cell exists by now, so the flag alone accounts for the silent run and the unchanged mask.
    scene->setFlags(NO_INSTANCE_VIS_MASKS, true);
    EXPECT_EQ(run(), "");
    EXPECT_EQ(proxy->getLayerMask(), -1);
    scene->setFlags(NO_INSTANCE_VIS_MASKS, false);
    env->setName(eString("other_env"));
    run();
    EXPECT_EQ(proxy->getLayerMask(), -1)
        << "without \"global_env\" the scene itself is a transform not entered";
    env->setName(eString("global_env"));
    run();
    // The same proxy gets its bit once the name is back, which shows that the name was what held
    // it up.
    EXPECT_EQ(proxy->getLayerMask(), 0b1);
}

TEST_F(InstanceMasksTest, BrokenVisibilityBuildsAreReported) {
    addCell(0, 10);
    struct Case {
        float sphereRadius;
        bool badPortals;
        bool nonConvexText;
        bool badPortalText;
    } cases[] = {
        {-1, false, false, false}, {0, false, true, false}, {-1, true, false, true}, {5, true, true, true}};
    for (const Case& c : cases) {
        scene->nonConvexSphere.radius = c.sphereRadius;
        // The cases share one scene, so outlines from the case before have to go first.
        scene->badPortalOutlines.clear();
        if (c.badPortals)
            scene->badPortalOutlines.push(eArray<ePoint3>());
        std::string printed = run();
        // The Polish text says that the loaded level contains cells that are not convex. A radius
        // of 0 already triggers it and -1 does not, so a negative radius stands for "none found".
        EXPECT_EQ(printed.find("Wczytany level zawiera celkę/celki, która/które nie są wypukłe.\n") !=
                      std::string::npos,
                  c.nonConvexText);
        // This one says that the level contains unconverted portals with errors. A single outline
        // is enough, even one without points.
        EXPECT_EQ(
            printed.find("Wczytany level zawiera nieprzekonwerotwane portale, które zawierały błędy.\n") !=
                std::string::npos,
            c.badPortalText);
        if (c.nonConvexText) {
            // Follows the convexity warning: the place is marked in pink, and the level must not
            // be handed to version control in this state.
            EXPECT_NE(
                printed.find("Zaznaczono jest kolorem RÓŻOWYM kolorem.\n\nNIE WOLNO Ci oddać tego levelu "
                             "w tym stanie do Systemu Kontroli Wersji.\n"),
                std::string::npos);
        }
    }
}

TEST_F(InstanceMasksTest, AWalkerKeepsItsChildrenOnItsCell) {
    // Cell 3 follows cell 1; cell 2 is elsewhere.
    for (float x : {0.0f, 10.0f, 200.0f, 20.0f})
        addCell(x, x + 10.0f);
    Actor* walker = place<Actor>("walker", env, 0, 1);
    eNode* second = new eNode(eString("second"), walker);
    // Two bits are set beforehand, so the later check can tell replacing from combining: adding
    // cell 1 would leave 0b110.
    second->setLayerMask(0b110);
    eSRP at = eSRP::identity();
    at.position = ePoint3(15, 5, 5);
    walker->setSRP(at);
    eRef<eRecomputeVisMask> gadget(new eRecomputeVisMask());
    // The first cell is found here already, without an update().
    gadget->begin(walker, nullptr);
    EXPECT_EQ(gadget->currentCell(), 1);
    EXPECT_EQ(second->getLayerMask(), 0b10) << "replaced, not combined";

    struct Step {
        float x;
        int cell;
        std::int32_t mask;
    } walk[] = {
        {19, 1, 0b10}, {20, 1, 0b10} /* still in cell 1 on its wall */, {20.5f, 3, 0b1000},
        {60, -1, -1},  {10, 0, 0b1} /* a wall: the lower number */,     {10, 0, 0b1},
    };
    // The steps build on each other. At 20 the walker is on the wall of cells 1 and 3 and keeps
    // the cell it had; at 10 it arrives from no cell at all, so the lower number wins. Outside the
    // cells the children go back to -1.
    for (const Step& step : walk) {
        at.position.x = step.x;
        walker->setSRP(at);
        gadget->update(nullptr);
        EXPECT_EQ(gadget->currentCell(), step.cell) << step.x;
        EXPECT_EQ(walker->child(0)->getLayerMask(), step.mask) << step.x;
        EXPECT_EQ(second->getLayerMask(), step.mask) << step.x;
        EXPECT_EQ(walker->getLayerMask(), -1) << "the actor's own mask stays";
    }
    at.position.x = 25;
    walker->setSRP(at);
    // The cell was 0 after the last step. A restart looks it up again at once, so no update() is
    // needed to arrive at cell 3.
    gadget->restart();
    EXPECT_EQ(gadget->currentCell(), 3);
    gadget->end(walker, nullptr);
}

} // namespace
