/*
 * Checks the state that scene nodes keep for one another in a tree of groups: flags, bounds and
 * child lists. Changes travel up to the ancestors, as with dirty bounds, draw pass bits and
 * no-collide flags, and a climb can end early, at a static or dirty bound or where the bits stay
 * the same. Bounds are then worked out on demand by getBound, while frame updates run down from a
 * group to its children. Other tests cover attaching, alpha, the text of describe and reading
 * older archives. Groups own their children, so the tests hold the top node in an eRef and use raw
 * pointers below it.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/recording_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class NodeTest : public SceneTest {};

// The slots of the text have fixed places: an unset flag leaves an underscore or shows the other
// letter of a pair, as with V and H or E and D. In the collision part a letter marks a cleared
// bit, so 0xFF & ~0x60 = 0x9F shows H and E.
TEST_F(NodeTest, DescribeShowsEachFlagAndTheAlpha) {
    struct Case {
        const char* what;
        std::function<void(eNode&)> change;
        // rc is the reference count, 1 because only the test holds the node. The alpha is added at
        // the end for the faded node and left out at full alpha.
        const char* expected;
    } cases[] = {
        {"new", [](eNode&) {}, "[eNode]: \"n\"[-/V/_{[0x00FF]_____}/E/WSD/SD/__/_/_/_/_/_/U/_] / rc=1"},
        {"hidden and disabled",
         [](eNode& n) {
             n.setVisible(false);
             n.setEnabled(false);
         },
         "[eNode]: \"n\"[-/H/_{[0x00FF]_____}/D/WSD/SD/__/_/_/_/_/_/U/_] / rc=1"},
        {"collides with hero and enemy", [](eNode& n) { n.setNoCollideFlags(0xFF & ~0x60); },
         "[eNode]: \"n\"[-/V/C{[0x009F]H__E_}/E/WSD/SD/__/_/_/_/_/_/U/_] / rc=1"},
        {"static, no view test, transient",
         [](eNode& n) {
             // setFlags touches just the bits in its mask, so switching some on and others off
             // takes two calls.
             n.setFlags(eNode::STATIC_BOUND | eNode::NO_VFC | eNode::TRANSIENT, true);
             // Both are on in a new node, where they show as U and WSD.
             n.setFlags(eNode::UPDATE | eNode::WORLD_MOVED, false);
         },
         "[eNode]: \"n\"[-/V/_{[0x00FF]_____}/E/_/SD/SS/NoVFC/_/_/_/_/_/T] / rc=1"},
        {"passes 1 and 3", [](eNode& n) { n.setDrawPassFlags(eNode::DRAW_PASS_1 | eNode::DRAW_PASS_3); },
         "[eNode]: \"n\"[-/V/_{[0x00FF]_____}/E/WSD/SD/__/_/D1/_/D3/DA/U/_] / rc=1"},
        {"faded", [](eNode& n) { n.setAlpha(0.25f); },
         "[eNode]: \"n\"[-/V/_{[0x00FF]_____}/E/WSD/SD/__/_/_/_/_/_/U/_] / rc=1 / alpha=0.25"},
    };
    for (const Case& c : cases) {
        // A fresh node for each case, so the changes do not add up.
        eRef<eNode> node(new eNode(eString("n")));
        c.change(*node);
        EXPECT_STREQ(node->describe().c_str(), c.expected) << c.what;
    }
}

// A chain root > a > b > c > leaf with every bound clean.
struct Chain {
    eRef<eGroup> root{new eGroup(eString("root"))};
    // The parent given to the constructor takes the new node as its child and keeps it alive, so
    // these raw pointers are good for as long as root lives.
    eGroup* a = new eGroup(eString("a"), root);
    eGroup* b = new eGroup(eString("b"), a);
    eGroup* c = new eGroup(eString("c"), b);
    eNode* leaf = new eNode(eString("leaf"), c);

    Chain() {
        leaf->setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1.0f);
        // Working out the root's bound cleans the whole chain. Without it markBoundDirty would
        // meet dirty ancestors at once and the tests could not see how far it climbs.
        root->getBound();
    }
    static bool dirty(const eNode* n) { return n->hasFlags(eNode::BOUND_DIRTY); }
};

TEST_F(NodeTest, MarkingTheBoundDirtyStopsAtAStaticOrDirtyAncestor) {
    {
        Chain t;
        ASSERT_FALSE(Chain::dirty(t.root));
        t.leaf->markBoundDirty();
        EXPECT_TRUE(Chain::dirty(t.leaf) && Chain::dirty(t.c) && Chain::dirty(t.b) && Chain::dirty(t.a) &&
                    Chain::dirty(t.root));
    }
    {
        Chain t;
        // A static bound ends the climb: c is marked, but b and what lies above it are not.
        t.b->setStaticBound(true);
        t.leaf->markBoundDirty();
        EXPECT_TRUE(Chain::dirty(t.c));
        EXPECT_FALSE(Chain::dirty(t.b));
        EXPECT_FALSE(Chain::dirty(t.a));
    }
    {
        Chain t;
        // setFlags writes the bit on b alone and does not climb, which leaves b dirty below a
        // clean a. Only from such a state can the test tell where the climb ended; normally a
        // dirty node's ancestors have been marked already, so stopping there loses nothing.
        t.b->setFlags(eNode::BOUND_DIRTY, true);
        t.leaf->markBoundDirty();
        EXPECT_TRUE(Chain::dirty(t.c));
        EXPECT_FALSE(Chain::dirty(t.a)) << "the climb ends at the dirty ancestor";
    }
    {
        Chain t;
        // The rule holds for the starting node too: a static leaf neither marks itself nor passes
        // anything on.
        t.leaf->setStaticBound(true);
        t.leaf->markBoundDirty();
        EXPECT_FALSE(Chain::dirty(t.leaf));
        EXPECT_FALSE(Chain::dirty(t.c));
    }
}

// Counts the calls that reach a group's recombination.
class CountingGroup : public eGroup {
public:
    using eGroup::eGroup;
    // Counts first and then hands on to the group, so the bits still reach the root.
    void updateDrawPassFlags() override {
        ++passCalls;
        eGroup::updateDrawPassFlags();
    }
    int passCalls = 0;
};

TEST_F(NodeTest, PassBitsClimbOnlyWhenTheyChange) {
    eRef<eGroup> root(new eGroup(eString("root")));
    CountingGroup* group = new CountingGroup(eString("g"), root);
    eNode* a = new eNode(eString("a"), group);
    eNode* b = new eNode(eString("b"), group);
    // Building the tree may already have called the update, so counting starts here.
    group->passCalls = 0;

    a->setDrawPassFlags(eNode::DRAW_PASS_1);
    EXPECT_EQ(group->passCalls, 1);
    // Setting pass 1 brings the 'any' bit with it, and both travel through the group to the root.
    EXPECT_TRUE(root->hasFlags(eNode::DRAW_PASS_1 | eNode::DRAW_PASS_ANY));
    a->setDrawPassFlags(eNode::DRAW_PASS_1);
    EXPECT_EQ(group->passCalls, 1) << "the same bits again do not reach the parent";

    b->setDrawPassFlags(eNode::DRAW_PASS_3);
    EXPECT_FALSE(b->hasFlags(eNode::DRAW_PASS_ANY)) << "pass 3 alone is not 'any'";
    // The root holds the union: pass 1 and 'any' come from a, pass 3 from b.
    EXPECT_TRUE(root->hasFlags(eNode::DRAW_PASS_1 | eNode::DRAW_PASS_3 | eNode::DRAW_PASS_ANY));

    // Taking bits away needs a fresh union over the children; merging a's new bits into the old
    // ones would never clear pass 1. 'any' goes as well, because b has pass 3 alone.
    a->setDrawPassFlags(0);
    EXPECT_EQ(group->getFlags() & (eNode::DRAW_PASSES | eNode::DRAW_PASS_ANY), eNode::DRAW_PASS_3);
    EXPECT_EQ(root->getFlags() & (eNode::DRAW_PASSES | eNode::DRAW_PASS_ANY), eNode::DRAW_PASS_3);

    // Detaching has to recombine too, or the group would keep the passes of a child it no longer
    // has.
    group->detachChild(b);
    EXPECT_EQ(root->getFlags() & (eNode::DRAW_PASSES | eNode::DRAW_PASS_ANY), 0u);
}

TEST_F(NodeTest, NoCollideFlagsOfAGroupAreTheAndOfItsChildren) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eGroup* group = new eGroup(eString("g"), root);
    EXPECT_EQ(group->getNoCollideFlags(), 0xFF) << "without children a group collides with nothing";
    eNode* a = new eNode(eString("a"), group);
    eNode* b = new eNode(eString("b"), group);
    // A cleared bit permits the collision. Through the AND, one child that collides with the hero
    // is enough to clear the group's hero bit.
    a->setNoCollideFlags(0xFF & ~eNode::NO_COLLIDE_HERO);
    b->setNoCollideFlags(0xFF & ~eNode::NO_COLLIDE_CAMERA);
    EXPECT_EQ(group->getNoCollideFlags(), 0xFF & ~(eNode::NO_COLLIDE_HERO | eNode::NO_COLLIDE_CAMERA));
    EXPECT_EQ(root->getNoCollideFlags(), group->getNoCollideFlags());

    // The high byte is the group's own and stays.
    group->setNoCollideFlags(std::uint16_t(0x1200 | group->getNoCollideFlags()));
    // With a gone the hero bit comes back, since b has only the camera bit cleared.
    group->detachChild(a);
    EXPECT_EQ(group->getNoCollideFlags(), 0x1200 | (0xFF & ~eNode::NO_COLLIDE_CAMERA));
    // The high byte 0x12 does not climb: the root takes over the low byte alone.
    EXPECT_EQ(root->getNoCollideFlags(), 0xFF & ~eNode::NO_COLLIDE_CAMERA);
    group->detachChild(b);
    EXPECT_EQ(root->getNoCollideFlags(), 0xFF);
}

TEST_F(NodeTest, AGroupBoundEnclosesItsChildren) {
    struct Case {
        const char* what;
        std::vector<eSphere> children;
        // A negative radius stands for an empty bound. In the case of two apart, the spheres reach
        // from x = -1 to 11, hence centre 5 and radius 6.
        eSphere expected;
    } cases[] = {
        {"none", {}, eSphere(ePoint3(0, 0, 0), -1.0f)},
        {"one is taken as it is", {eSphere(ePoint3(1, 2, 3), 4.0f)}, eSphere(ePoint3(1, 2, 3), 4.0f)},
        {"only child empty", {eSphere(ePoint3(1, 2, 3), -1.0f)}, eSphere(ePoint3(0, 0, 0), -1.0f)},
        {"two apart",
         {eSphere(ePoint3(0, 0, 0), 1.0f), eSphere(ePoint3(10, 0, 0), 1.0f)},
         eSphere(ePoint3(5, 0, 0), 6.0f)},
        {"one inside the other",
         {eSphere(ePoint3(0, 0, 0), 10.0f), eSphere(ePoint3(1, 0, 0), 1.0f)},
         eSphere(ePoint3(0, 0, 0), 10.0f)},
        {"empty ones are left out",
         {eSphere(ePoint3(9, 9, 9), -1.0f), eSphere(ePoint3(0, 2, 0), 1.0f)},
         eSphere(ePoint3(0, 2, 0), 1.0f)},
    };
    for (const Case& c : cases) {
        eRef<eGroup> group(new eGroup(eString("g")));
        for (const eSphere& s : c.children)
            (new eNode(eString("n"), group))->setBoundSphere(s.centre, s.radius);
        const eSphere& bound = group->getBound();
        EXPECT_NEAR(bound.radius, c.expected.radius, 1e-4f) << c.what;
        // An empty bound has no meaningful centre, so only its radius is compared.
        if (c.expected.radius >= 0.0f) {
            EXPECT_NEAR(bound.centre.x, c.expected.centre.x, 1e-4f) << c.what;
            EXPECT_NEAR(bound.centre.y, c.expected.centre.y, 1e-4f) << c.what;
        }
        // getBound must clear the flag even when the result is empty, or a later markBoundDirty
        // would stop here and not tell the ancestors.
        EXPECT_FALSE(group->hasFlags(eNode::BOUND_DIRTY)) << c.what;
    }
}

TEST_F(NodeTest, ATransformCarriesItsChildrenBoundIntoTheParentSpace) {
    eRef<eTransform> transform(new eTransform(eString("t")));
    (new eNode(eString("n"), transform))->setBoundSphere(ePoint3(1, 0, 0), 1.0f);
    eSRP srp = eSRP::identity();
    // Scale comes before position: the centre (1, 0, 0) goes to (2, 0, 0) and then to (2, 0, 10),
    // and the radius doubles. The other order would put z at 20.
    srp.scale = 2.0f;
    srp.position = ePoint3(0, 0, 10);
    transform->setSRP(srp);
    const eSphere& bound = transform->getBound();
    EXPECT_NEAR(bound.radius, 2.0f, 1e-5f);
    EXPECT_NEAR(bound.centre.x, 2.0f, 1e-5f);
    EXPECT_NEAR(bound.centre.z, 10.0f, 1e-5f);
}

TEST_F(NodeTest, AlphaDecidesWhetherAndHowANodeDraws) {
    struct Case {
        // An alpha a hair below 1 counts as opaque and draws without a fade, and 0 or less draws
        // nothing. In between, the alpha is multiplied onto the context's fade for the draw, and
        // the fade goes back to 1 afterwards.
        float alpha;
        const char* expected;
    } cases[] = {
        {1.0f, "material m pass 0\ngeoSet 0 triangles x1\n"},
        {0.9999995f, "material m pass 0\ngeoSet 0 triangles x1\n"},
        {0.5f, "fade x0.5 = 0.5\nmaterial m pass 0\ngeoSet 0 triangles x1\nfade 1\n"},
        {0.0f, ""},
        {-1.0f, ""},
    };
    eMaterial* none = nullptr;
    for (const Case& c : cases) {
        // A new context for each case keeps recorded text and fade from running into the next.
        eRecordingDraw context;
        eRef<TestMesh> mesh(new TestMesh("mesh", none, nullptr, 1.0f));
        mesh->setAlpha(c.alpha);
        mesh->drawNode(context);
        std::string text = context.text();
        // The test mesh's material is null; name it for the table.
        for (std::size_t at; (at = text.find("material none")) != std::string::npos;)
            text.replace(at, 13, "material m");
        EXPECT_EQ(text, c.expected) << c.alpha;
    }
}

TEST_F(NodeTest, AttachingAnAncestorBelowItsDescendantIsFatal) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eGroup* a = new eGroup(eString("a"), root);
    eGroup* b = new eGroup(eString("b"), a);
    // b lies below a, so this would close a loop cut off from the root. The message names both
    // nodes by their full paths.
    std::string message = fatalMessage([&] { b->attachChild(a); });
    EXPECT_NE(message.find("\"root/a\" cannot go below \"root/a/b\""), std::string::npos) << message;
    // The check has to come before a is taken from its old parent, or the root would have lost it.
    EXPECT_EQ(a->getParent(), root.get()) << "the tree stays as it was";
    EXPECT_EQ(b->getParent(), a);
    // The shortest loop, a node below itself, is refused in the same way.
    fatalMessage([&] { a->attachChild(a); });
}

TEST_F(NodeTest, AttachingMovesANodeAndKeepsTheOrder) {
    eRef<eGroup> left(new eGroup(eString("left")));
    eRef<eGroup> right(new eGroup(eString("right")));
    eNode* a = new eNode(eString("a"), left);
    eNode* b = new eNode(eString("b"), left);
    eNode* c = new eNode(eString("c"), left);
    // attachChild takes b out of its old group itself, so no detach is needed first.
    right->attachChild(b);
    EXPECT_EQ(left->childCount(), 2);
    EXPECT_EQ(b->getParent(), right.get());
    // Index 0 puts b in front and shifts the others back, with a still before c.
    left->attachChild(b, 0);
    EXPECT_EQ(left->child(0), b);
    EXPECT_EQ(left->child(1), a);
    EXPECT_EQ(left->child(2), c);
    EXPECT_EQ(right->childCount(), 0);
    // Unlike b above, a is already a child of left, so the index is ignored and the order stays b,
    // a, c.
    left->attachChild(a, 0);
    EXPECT_EQ(left->child(1), a) << "a child already there stays where it is";
    // After two moves only left holds b: the groups it went through gave up their references.
    EXPECT_EQ(b->refCount(), 1);
}

// A node that leaves its group during its own update.
class LeavingNode : public eNode {
public:
    // The log is held by reference, so the string must outlive the node.
    LeavingNode(const char* name, eGroup* parent, std::string& log)
        : eNode(eString(name), parent), _log(log) {}
    void updateFrame(eAnimate*, float, float, const eSRP*, bool) override {
        _log += getName().c_str();
        // The group's reference may be the last one, and detach gives it up; keep holds the node
        // alive until the method returns.
        eRef<eNode> keep(this);
        detach();
    }

private:
    std::string& _log;
};

class LoggingNode : public eNode {
public:
    LoggingNode(const char* name, eGroup* parent, std::string& log)
        : eNode(eString(name), parent), _log(log) {}
    // Does not call the base class, so the string shows just which nodes the group reached and in
    // what order.
    void updateFrame(eAnimate*, float, float, const eSRP*, bool) override { _log += getName().c_str(); }

private:
    std::string& _log;
};

TEST_F(NodeTest, AChildLeavingDuringItsUpdateMakesTheNextMissTheFrame) {
    std::string log;
    eRef<eGroup> group(new eGroup(eString("g")));
    new LoggingNode("a", group, log);
    new LeavingNode("b", group, log);
    new LoggingNode("c", group, log);
    new LoggingNode("d", group, log);
    // When b leaves index 1, c moves into its place and the loop goes on to index 2, which is now
    // d. c misses this frame only: the next one, with b gone, gives acd.
    group->updateFrame(nullptr, 1.0f, 0.0f, nullptr, false);
    EXPECT_EQ(log, "abd");
    log.clear();
    group->updateFrame(nullptr, 1.0f, 0.0f, nullptr, false);
    EXPECT_EQ(log, "acd");
}

TEST_F(NodeTest, UpdateSkipsDisabledAndNonUpdatingChildrenAndOtherLayers) {
    std::string log;
    eRef<eGroup> group(new eGroup(eString("g")));
    new LoggingNode("a", group, log);
    (new LoggingNode("b", group, log))->setEnabled(false);
    (new LoggingNode("c", group, log))->setFlags(eNode::UPDATE, false);
    (new LoggingNode("d", group, log))->setLayerMask(4);
    new LoggingNode("e", group, log);
    // This mask has all bits set but 4, so d, whose mask is 4, shares no layer with it and is
    // skipped.
    setGlobalLayerMask(~4u);
    group->updateFrame(nullptr, 1.0f, 0.0f, nullptr, false);
    EXPECT_EQ(log, "ae");
}

TEST_F(NodeTest, LayerMaskAndPassWordsByArchiveVersion) {
    struct Case {
        int version;
        std::int32_t written;
        // At version 140 a mask of 6 comes back as -1, all bits set; from 141 it is kept. 0xFFFF
        // at 143 is widened to -1, while 144 keeps 0x10006 whole.
        std::int32_t read;
        // Up to 146, reading adds the 'any' bit to a node with pass 1; from 147 the stored flags
        // are taken as they are.
        bool anyPass;
    } cases[] = {
        {140, 6, -1, true},
        {141, 6, 6, true},
        {142, -1, -1, true},
        {143, 0xFFFF, -1, true},
        {144, 0x10006, 0x10006, true},
        {146, 6, 6, true},
        {147, 6, 6, false},
        {177, -1, -1, false},
    };
    for (const Case& c : cases) {
        eRef<eNode> node(new eNode(eString("n")));
        node->setLayerMask(c.written);
        // Pass 1 without the 'any' bit, as old archives stored it.
        node->setFlags(eNode::DRAW_PASS_1, true);
        eRef<eRefCounter> root = readArchive(archiveBytes(node, c.version), 139, 177);
        ASSERT_TRUE(root) << c.version;
        eNode* read = static_cast<eNode*>(root.get());
        EXPECT_EQ(read->getLayerMask(), c.read) << c.version;
        EXPECT_EQ(read->hasFlags(eNode::DRAW_PASS_ANY), c.anyPass) << c.version;
        EXPECT_TRUE(read->hasFlags(eNode::RESTART_ENABLED)) << c.version;
        EXPECT_EQ(node->getLayerMask(), c.written) << "writing leaves the node as it was, " << c.version;
    }
}

} // namespace
