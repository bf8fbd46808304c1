/*
 * Checks the pass that settles a scene tree before it runs. From a root it places nodes in the
 * world, moves collision boxes along, bakes controllers that do not change, and decides which
 * nodes carry the UPDATE flag. The need for updates spreads both ways: a node that needs them
 * flags the groups above it and forces what lies below, though a forced geometry can still stay
 * out. Each test builds a small tree, runs the pass and reads flags, transforms and the printed
 * text, which is empty when there was nothing to report.
 */
#include "engine/anim/ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/proxy.h"
#include "engine/scene/nodes/zone.h"
#include "engine/world/al_box.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/gamelet/validate_everything.h"
#include "lang/ref.h"
#include "script/runtime/actor/actor.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A transform controller answering one fixed value, animated or not.
class FixedSRPCtrl : public eCtrl<eSRP> {
public:
    FixedSRPCtrl(const eSRP& value, bool animated) : _value(value), _animated(animated) {}
    bool isAnimated() override { return _animated; }
    eSRP evaluate(float frame) override {
        lastFrame = frame;
        return _value;
    }
    // Starts at a frame the pass does not ask for, so an evaluation at frame 0 can be told from
    // none at all.
    float lastFrame = -1.0f;

private:
    eSRP _value;
    bool _animated;
};

// Half visible at every frame. It does not override isAnimated, so a geometry that has it is
// updated without the controller claiming to be animated.
class FixedAlphaCtrl : public eCtrl<float> {
public:
    float evaluate(float) override { return 0.5f; }
};

// Scale 1 and no rotation, so the expected world positions are plain sums.
eSRP at(float x, float y, float z) {
    return eSRP(1.0f, eQuat::identity(), ePoint3(x, y, z));
}

// Reaches 1 to each side of the origin: placed at x = 10 it must cover 9 to 11.
eBox3 unitBox() {
    return eBox3(ePoint3(-1.0f, -1.0f, -1.0f), ePoint3(1.0f, 1.0f, 1.0f));
}

bool flagged(const eNode* node) {
    return (node->getFlags() & eNode::UPDATE) != 0;
}

class ValidateEverything : public ::testing::Test {
protected:
    void SetUp() override { registerFrameworkClasses(); }

    // The root is held here; every other node by its parent only.
    std::string run() {
        return stdoutOf([&] { validateEverything(root); });
    }

    // The parent holds the geometry, so the returned pointer is good for as long as the tree is.
    // The local box is set to a valid one because an empty one would make the pass print a
    // warning. A collision box is added without bounds, for the pass to fill in.
    eGeometry* mesh(const eString& name, eGroup* parent, bool withBox = false) {
        auto* geometry = new eGeometry(name, parent, nullptr);
        geometry->setLocalBox(unitBox());
        if (withBox)
            geometry->setALBox(new eALBox);
        return geometry;
    }

    eRef<ePivot> root = new ePivot("root");
};

TEST_F(ValidateEverything, EmptyRootTakesItsInitialTransformAndIsUpdated) {
    // Cleared beforehand, so the flag seen afterwards was set by the pass.
    root->setFlags(eNode::UPDATE, false);
    root->setInitialSRP(at(1.0f, 2.0f, 3.0f));
    // Differs from the initial transform to show which one wins: the 9s are replaced by 1, 2, 3 in
    // the local, the world and the previous world transform alike.
    root->setSRP(at(9.0f, 9.0f, 9.0f));

    EXPECT_EQ(run(), "");
    EXPECT_TRUE(flagged(root));
    EXPECT_FLOAT_EQ(root->getLocalSRP().position.x, 1.0f);
    EXPECT_FLOAT_EQ(root->getWorldSRP().position.z, 3.0f);
    EXPECT_FLOAT_EQ(root->getPrevWorldSRP().position.y, 2.0f);
}

TEST_F(ValidateEverything, StaticMeshGroupIsNotUpdated) {
    auto* group = new eGroup("static", root);
    auto* inner = new eTransform("placed", group);
    eGeometry* a = mesh("a", group);
    // A collision box alone does not call for updates; it would count only under a node that
    // forces them.
    eGeometry* b = mesh("b", inner, true);

    EXPECT_EQ(run(), "");
    for (eNode* node : {static_cast<eNode*>(group), static_cast<eNode*>(inner), static_cast<eNode*>(a),
                        static_cast<eNode*>(b)})
        EXPECT_FALSE(flagged(node)) << node->getName().c_str();
}

TEST_F(ValidateEverything, DeepPivotFlagsItselfAndEveryGroupAbove) {
    auto* outer = new eGroup("outer", root);
    auto* inner = new eTransform("inner", outer);
    auto* sibling = new eGroup("sibling", root);
    auto* pivot = new ePivot("pivot", inner);
    eGeometry* below = mesh("below", pivot);

    // The flag climbs from pivot through inner to outer. The sibling hangs on the same root but
    // not on that path, so it stays static.
    run();
    EXPECT_TRUE(flagged(pivot));
    EXPECT_TRUE(flagged(inner));
    EXPECT_TRUE(flagged(outer));
    EXPECT_FALSE(flagged(sibling));
    // Forced by the pivot, but a leaf with neither a box nor another holder still stays out.
    EXPECT_FALSE(flagged(below));
}

TEST_F(ValidateEverything, GeometryUnderAForcedParent) {
    struct Case {
        const char* name;
        bool forced;
        bool collisionBox;
        bool heldElsewhere;
        bool faded;
        bool expected;
    };
    // A collision box matters only together with a forced parent, whereas a second holder or a
    // visibility controller is enough without one. Being forced alone is not enough.
    const Case cases[] = {
        {"bare, forced", true, false, false, false, false},
        {"boxed, forced", true, true, false, false, true},
        {"boxed, not forced", false, true, false, false, false},
        {"held twice, not forced", false, false, true, false, true},
        {"faded, not forced", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so no flag carries over from the one before.
        eRef<ePivot> scene = new ePivot("root");
        // An observer forces everything below it.
        eGroup* parent = c.forced ? static_cast<eGroup*>(new eObserver("observer", scene))
                                  : new eTransform("still", scene);
        eGeometry* geometry = mesh("leaf", parent, c.collisionBox);
        eRef<eGeometry> other;
        // The parent holds one reference and this adds a second, by which the pass can tell that
        // something besides the tree may move the geometry.
        if (c.heldElsewhere)
            other = geometry;
        if (c.faded)
            geometry->setVisCtrl(new FixedAlphaCtrl);
        stdoutOf([&] { validateEverything(scene); });
        EXPECT_EQ(flagged(geometry), c.expected) << c.name;
    }
}

TEST_F(ValidateEverything, CollisionBoxFollowsTheWorldTransform) {
    auto* placed = new eTransform("placed", root);
    placed->setSRP(at(10.0f, 0.0f, 0.0f));
    eGeometry* geometry = mesh("boxed", placed, true);

    EXPECT_EQ(run(), "");
    // The local box from -1 to 1 is shifted by the parent's 10, giving 9 to 11. The parent itself
    // is static, so the box is placed once, by this pass.
    eBox3 box = geometry->getALBox()->getBox();
    EXPECT_FLOAT_EQ(box.minimum.x, 9.0f);
    EXPECT_FLOAT_EQ(box.maximum.x, 11.0f);
    EXPECT_FLOAT_EQ(placed->getWorldSRP().position.x, 10.0f);
}

TEST_F(ValidateEverything, EmptyLocalBoxIsReportedAndLeavesTheCollisionBoxAlone) {
    eGeometry* geometry = mesh("hollow", root, true);
    // Bounds the pass would not work out from this tree, so a rewritten box would show.
    geometry->getALBox()->setBounds(ePoint3(5.0f, 5.0f, 5.0f), ePoint3(6.0f, 6.0f, 6.0f));
    // The minimum of 1 lies above the maximum of 0 on each axis, which makes the box empty.
    geometry->setLocalBox(eBox3(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(0.0f, 0.0f, 0.0f)));

    EXPECT_EQ(run(), "WARNING: invalid box bound for [eGeometry]: hollow\n");
    EXPECT_FLOAT_EQ(geometry->getALBox()->getBox().minimum.x, 5.0f);
}

TEST_F(ValidateEverything, UnrecognizedNodeIsReportedAndUpdated) {
    auto* group = new eGroup("group", root);
    // A plain eNode is none of the kinds the pass knows. It is reported by class and name, and
    // then treated as needing updates, which flags its group as well.
    auto* plain = new eNode("odd", group);
    plain->setFlags(eNode::UPDATE, false);

    EXPECT_EQ(run(), "unrecognized node[eNode]: odd\n");
    EXPECT_TRUE(flagged(plain));
    EXPECT_TRUE(flagged(group));
}

TEST_F(ValidateEverything, EachExternalSceneIsAPassOfItsOwn) {
    auto* manager = new eXRefManager;
    root->attachChild(manager);
    eRef<ePivot> sceneRoot = new ePivot("$root of lamp");
    sceneRoot->setFlags(eNode::UPDATE, false);
    sceneRoot->setInitialSRP(at(4.0f, 0.0f, 0.0f));
    auto* swinging = new ePivot("swinging", sceneRoot);
    eRef<eXRefTarget> target(new eXRefTarget);
    target->setRoot(sceneRoot);
    // The scene hangs on the target and is not a child of the manager, so the pass has to go
    // through the manager's targets to reach it.
    manager->addTarget(target);
    // Each flag starts out as the opposite of what is expected: the manager's must be cleared,
    // though a pivot moves inside its scene, and the scene root's must be set.
    manager->setFlags(eNode::UPDATE, true);

    EXPECT_EQ(run(), "");
    EXPECT_FALSE(flagged(manager));
    EXPECT_TRUE(flagged(sceneRoot));
    EXPECT_TRUE(flagged(swinging));
    EXPECT_FLOAT_EQ(sceneRoot->getWorldSRP().position.x, 4.0f) << "the scene's pass starts at the origin";
}

TEST_F(ValidateEverything, StaticControllerIsBakedAnimatedOneKept) {
    auto* still = new eTransform("still", root);
    // The test keeps its own reference, because the node drops the controller and lastFrame is
    // read after that.
    eRef<FixedSRPCtrl> bakedCtrl = new FixedSRPCtrl(at(4.0f, 5.0f, 6.0f), false);
    still->setSRPCtrl(bakedCtrl);
    auto* moving = new eTransform("moving", root);
    eRef<FixedSRPCtrl> liveCtrl = new FixedSRPCtrl(at(7.0f, 0.0f, 0.0f), true);
    moving->setSRPCtrl(liveCtrl);

    run();
    // Baking evaluates the controller once at frame 0, writes the result into the local transform
    // and removes the controller. The node is then static, while the animated one keeps its
    // controller and is updated.
    EXPECT_EQ(still->getSRPCtrl(), nullptr);
    EXPECT_FLOAT_EQ(still->getLocalSRP().position.y, 5.0f);
    EXPECT_FLOAT_EQ(still->getWorldSRP().position.z, 6.0f);
    EXPECT_FLOAT_EQ(bakedCtrl->lastFrame, 0.0f);
    EXPECT_FALSE(flagged(still));
    EXPECT_EQ(moving->getSRPCtrl(), liveCtrl.get());
    EXPECT_TRUE(flagged(moving));
}

TEST_F(ValidateEverything, PivotInheritsItsParentOnlyWhenAsked) {
    auto* placed = new eTransform("placed", root);
    placed->setSRP(at(10.0f, 0.0f, 0.0f));
    auto* free = new ePivot("free", placed);
    // Without the flag the parent's x = 10 is ignored and the world x stays 0. With it the
    // follower ends up at 10 + 0 in x and 0 + 1 in y.
    free->setFlags(eNode::INHERIT_SRP, false);
    free->setInitialSRP(at(0.0f, 1.0f, 0.0f));
    auto* follower = new ePivot("follower", placed);
    follower->setFlags(eNode::INHERIT_SRP, true);
    follower->setInitialSRP(at(0.0f, 1.0f, 0.0f));
    follower->setALBox(new eALBox);

    run();
    EXPECT_FLOAT_EQ(free->getWorldSRP().position.x, 0.0f);
    EXPECT_FLOAT_EQ(follower->getWorldSRP().position.x, 10.0f);
    EXPECT_FLOAT_EQ(follower->getPrevWorldSRP().position.y, 1.0f);
    eBox3 box = follower->getALBox()->getBox();
    // The middle of the box is compared, since the test gives the pivot no size of its own to
    // expect.
    EXPECT_FLOAT_EQ((box.minimum.x + box.maximum.x) / 2.0f, 10.0f);
}

TEST_F(ValidateEverything, ProxyStaysStillOnlyOnceItsContentIsInPlace) {
    // Three stages: not loaded, loaded with a child, and loaded without one. Both the flag and a
    // child are needed before a proxy counts as static; otherwise it stays updated.
    auto* waiting = new eProxy;
    waiting->attachTo(root);
    auto* loaded = new eProxy;
    loaded->attachTo(root);
    loaded->setFlags(eProxy::PROXY_LOADED, true);
    mesh("content", loaded);
    auto* loadedEmpty = new eProxy;
    loadedEmpty->attachTo(root);
    loadedEmpty->setFlags(eProxy::PROXY_LOADED, true);

    run();
    EXPECT_TRUE(flagged(waiting));
    EXPECT_FALSE(flagged(loaded));
    EXPECT_TRUE(flagged(loadedEmpty));
}

TEST_F(ValidateEverything, ActorWithoutScriptIsAPivot) {
    auto* group = new eGroup("group", root);
    // It is given no script, so the flag cannot come from one. Like a pivot, it also flags the
    // group above it.
    auto* actor = new Actor;
    actor->attachTo(group);

    run();
    EXPECT_TRUE(flagged(actor));
    EXPECT_TRUE(flagged(group));
}

// An upright billboard turns in its per-frame update, so it and everything below and above it are
// updated; a screen-aligned one turns only while drawn and leaves a static subtree alone.
TEST_F(ValidateEverything, UprightBillboardIsUpdatedScreenAlignedIsNot) {
    auto* group = new eGroup("group", root);
    auto* upright = new eBillboard("upright", group);
    // Both meshes have collision boxes, because a forced leaf without one would stay out. The
    // billboard above is then the one difference between them.
    eGeometry* turning = mesh("turning", upright, true);
    auto* aligned = new eBillboard("aligned", root);
    aligned->setScreenAligned(true);
    eGeometry* still = mesh("still", aligned, true);

    run();
    EXPECT_TRUE(flagged(group));
    EXPECT_TRUE(flagged(upright));
    EXPECT_TRUE(flagged(turning));
    EXPECT_FALSE(flagged(aligned));
    EXPECT_FALSE(flagged(still));
}

// Camera actions of a zone look the camera up through the player's observer when they run and
// carry the placed camera along; other actions and other targets stay as they were.
TEST_F(ValidateEverything, ZoneCameraActionsAreRedirectedAndItsBoxPlaced) {
    auto* placed = new eTransform("placed", root);
    placed->setSRP(at(10.0f, 0.0f, 0.0f));
    eRef<eBoxZone> zone(new eBoxZone());
    // Local to the zone: moved by the parent's 10 it spans 9 to 11 in x, while z still ends at 3.
    zone->box = eBox3(ePoint3(-1, -2, -3), ePoint3(1, 2, 3));
    zone->attachTo(placed);
    eRef<eCamera> camera(new eCamera());
    eRef<eGroup> door(new eGroup("door"));
    // Four cases over both lists: a camera action on a camera, another action on a camera, an
    // action on a door, and a second camera action among the leave actions. The first and the last
    // are redirected.
    zone->enterActions().add(eAction(camera, eString("cut_to_camera"), nullptr, 0.0f, false));
    zone->enterActions().add(eAction(camera, eString("wave"), nullptr, 0.0f, false));
    zone->leaveActions().add(eAction(door, eString("look_at"), nullptr, 0.0f, false));
    zone->leaveActions().add(eAction(camera, eString("blend_to_game_camera"), nullptr, 0.0f, false));

    EXPECT_EQ(run(), "");
    const eAction& cut = zone->enterActions().action(0);
    // The direct target is cleared and replaced by the name and kind of the observer, and the
    // camera moves into the parameter. Without that step the action would no longer know which
    // camera it was meant for.
    EXPECT_EQ(cut.target(), nullptr);
    EXPECT_EQ(cut.targetName(), "$observer");
    EXPECT_EQ(cut.targetKind(), eAction::TARGET_OBSERVER);
    EXPECT_EQ(cut.parameter(), camera.get());
    EXPECT_EQ(zone->enterActions().action(1).target(), camera.get());
    EXPECT_EQ(zone->leaveActions().action(0).target(), door.get());
    EXPECT_EQ(zone->leaveActions().action(1).parameter(), camera.get());
    EXPECT_TRUE(flagged(zone.get()));
    eBox3 box = zone->getALBox()->getBox();
    EXPECT_FLOAT_EQ(box.minimum.x, 9.0f);
    EXPECT_FLOAT_EQ(box.maximum.x, 11.0f);
    EXPECT_FLOAT_EQ(box.maximum.z, 3.0f);
}

} // namespace
