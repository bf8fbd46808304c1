// The node tree's layout: inherited boxes, alignment and pivot, runtime scale, offsets and the
// base position, global blend, the clip each node passes to its content, enabling and the
// select-effect driving.
#include "ui/ui_effect.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Content of a fixed size; remembers the clips it was drawn with.
class Box : public eUINode {
public:
    // The default size of 100 by 40 is what the alignment and clip tables below are worked out
    // from; changing it changes their expected numbers.
    explicit Box(ePoint2 content = ePoint2(100.0f, 40.0f)) : content(content) {}
    ePoint2 getContentSize() const override { return content; }
    // The draw context is ignored, so a test can draw with a null one. Clips pile up from draw to
    // draw, and a test that reuses a node has to clear them first.
    void drawContent(eDrawContext*, const eUIRect& clip, float) override { clips.push_back(clip); }

    ePoint2 content;
    std::vector<eUIRect> clips;
};

// A pause that records what it was driven with.
class Probe : public eUISimpleEffect {
public:
    // The duration of 10 is where the running time stops or wraps in the select-effect test.
    explicit Probe(eUINode* node) : eUISimpleEffect(nullptr, node, 0.0f) { setDuration(10.0f); }
    void apply(float value) override { last = value; }
    float last = -1.0f;
};

// The tolerance covers widths such as 597.333 that a float cannot hold exactly. The label tells
// which of several points in one test was off.
void expectPoint(const ePoint2& p, float x, float y, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-3f) << what;
    EXPECT_NEAR(p.y, y, 1e-3f) << what;
}

// Each axis is resolved on its own: a takes 200 from the parent for its -1 but keeps its own 50.
// Only a negative part inherits, so b, with a width of 0, really has no width. The third node has
// no parent and falls back to the screen.
TEST(UINode, BoxesInheritTheirNegativePartsFromTheParentOrTheScreen) {
    eRef<eUIArrayArea> parent(new eUIArrayArea);
    parent->_maxSpace = ePoint2(200.0f, 100.0f);
    eRef<Box> a(new Box), b(new Box), root(new Box);
    parent->addChild(a.get());
    parent->addChild(b.get());
    a->_maxSpace = ePoint2(-1.0f, 50.0f);
    b->_maxSpace = ePoint2(0.0f, 50.0f);
    expectPoint(a->getMaxSpace(), 200.0f, 50.0f, "negative inherits");
    expectPoint(b->getMaxSpace(), 0.0f, 50.0f, "zero stays");
    expectPoint(root->getMaxSpace(), uiScreenWidth(), uiScreenHeight(), "a root takes the screen");
}

TEST(UINode, AlignmentAndPivotPlaceTheContent) {
    struct Case {
        std::int32_t alignment;
        std::int32_t pivot;
        ePoint2 runtimeScale;
        ePoint2 scaled;   // getLocalLeftTop(false)
        ePoint2 unscaled; // getLocalLeftTop(true)
    };
    // The tables read the screen's width as it is set; at 4:3 it is 597.333.
    const float w = uiScreenWidth();
    // A row is an anchor on the screen minus a pivot share of the 100 by 40 content. Alignment 4
    // with pivot 9 starts at (w / 2, 224) and goes back half the content, giving (w / 2 - 50,
    // 204); pivot 0 takes nothing off. With alignment 8 the same pivot 9 takes off the whole
    // content, so 448 - 40 = 408. At a runtime scale of 2 the half becomes (100, 40), hence 184 in
    // the scaled column. Alignment 0 uses the node's own corner, which the scale does not move.
    const Case cases[] = {
        {4, 9, {1, 1}, {w / 2 - 50, 204.0f}, {w / 2 - 50, 204.0f}},
        {4, 0, {1, 1}, {w / 2, 224.0f}, {w / 2, 224.0f}},
        {8, 9, {1, 1}, {w - 100, 408.0f}, {w - 100, 408.0f}},
        {2, 7, {1, 1}, {w - 50, -40.0f}, {w - 50, -40.0f}},
        {0, 9, {2, 2}, {10.0f, 20.0f}, {10.0f, 20.0f}},
        // The runtime scale doubles the pivot correction only where it counts.
        {4, 9, {2, 2}, {w / 2 - 100, 184.0f}, {w / 2 - 50, 204.0f}},
    };
    for (const Case& c : cases) {
        eRef<Box> node(new Box);
        node->_alignment = c.alignment;
        node->_pivot = c.pivot;
        node->setRuntimeScale(c.runtimeScale);
        // Only the row without alignment sets a corner, so the other rows show the anchor and the
        // pivot correction alone.
        if (c.alignment == 0)
            node->_leftTop = ePoint2(10.0f, 20.0f);
        expectPoint(node->getLocalLeftTop(false), c.scaled.x, c.scaled.y, "scaled");
        expectPoint(node->getLocalLeftTop(true), c.unscaled.x, c.unscaled.y, "unscaled");
    }
}

// Every factor and offset has a different part to play in the five results, so a value that leaks
// into the wrong getter changes a number here.
TEST(UINode, WorldPlaceFollowsScalesAndOffsetsWhileTheBasePlaceIgnoresThem) {
    eRef<eUIArrayArea> parent(new eUIArrayArea);
    parent->_leftTop = ePoint2(100.0f, 50.0f);
    parent->_scale = ePoint2(2.0f, 2.0f);
    parent->setRuntimeScale(ePoint2(1.5f, 1.0f));
    parent->setOffset(ePoint2(5.0f, 5.0f));
    eRef<Box> node(new Box);
    parent->addChild(node.get());
    node->_leftTop = ePoint2(10.0f, 20.0f);
    node->setOffset(ePoint2(1.0f, 2.0f));
    node->setLayoutOffset(ePoint2(3.0f, 0.0f));
    node->setRuntimeScale(ePoint2(2.0f, 2.0f));

    // The parent gives 2 × 1.5 across and 2 × 1 down, and the node's runtime scale of 2 doubles
    // both. The static scale leaves out the runtime parts and keeps the parent's 2.
    expectPoint(node->getWorldScale(), 6.0f, 4.0f, "world scale");
    expectPoint(node->getStaticScale(), 2.0f, 2.0f, "static scale");
    // (10 + 1 + 3, 20 + 2) × (3, 2) + (105, 55)
    expectPoint(node->getWorldLeftTop(), 147.0f, 99.0f, "world top left");
    // Only corners and static scales count: 100 + 10 × 2 across and 50 + 20 × 2 down.
    expectPoint(node->getBaseLeftTop(), 120.0f, 90.0f, "base top left");
    // The parent's 5 plus the node's own offset at the static scale: 5 + 1 × 2 and 5 + 2 × 2. The
    // layout offset of 3 is not part of it, though it does count in the world place.
    expectPoint(node->getOffsetSum(), 7.0f, 9.0f, "offset sum");
    // The base place plus the offset sum: 120 + 7 and 90 + 9.
    expectPoint(node->getScreenLeftTop(), 127.0f, 99.0f, "screen top left");
}

TEST(UINode, GlobalBlendMultipliesUpTheOwnerBeforeTheParent) {
    eRef<eUIArrayArea> parent(new eUIArrayArea);
    parent->setCurrentBlend(0.5f);
    eRef<Box> owner(new Box), node(new Box);
    parent->addChild(node.get());
    node->setCurrentBlend(0.5f);
    node->_blend = 0.8f;
    // Parent 0.5 × current blend 0.5 × the node's own 0.8.
    EXPECT_FLOAT_EQ(node->getGlobalBlend(), 0.2f);
    // The owner takes the parent's place in the product and does not join it: its blend is still
    // 1, so 0.5 × 0.8 = 0.4 remains.
    node->setOwner(owner.get());
    EXPECT_FLOAT_EQ(node->getGlobalBlend(), 0.4f);
}

TEST(UINode, ADisabledAncestorDisablesTheSubtree) {
    eRef<eUIArrayArea> top(new eUIArrayArea), middle(new eUIArrayArea);
    eRef<Box> leaf(new Box);
    top->addChild(middle.get());
    middle->addChild(leaf.get());
    EXPECT_TRUE(leaf->isEnabledInTree());
    // Only the top node is switched off; the other two answer by looking up through their
    // ancestors.
    top->setEnabled(false);
    EXPECT_FALSE(leaf->isEnabledInTree());
    EXPECT_FALSE(middle->isEnabledInTree());
}

TEST(UINode, ContentIsClippedToTheAreaAndTheBox) {
    eRef<eUIArrayArea> parent(new eUIArrayArea);
    parent->_maxSpace = ePoint2(300.0f, 200.0f);
    eRef<Box> node(new Box);
    parent->addChild(node.get());
    node->_leftTop = ePoint2(50.0f, 20.0f);
    node->_maxSpace = ePoint2(100.0f, 40.0f);
    // The area is in the parent's units and the clip in the node's own, so the corner (50, 20) is
    // taken off and the result is held to the 100 by 40 box. In the second row 100..300 becomes
    // 50..250 and then 50..100, while 0..40 becomes -20..20 and then 0..20.
    struct Case {
        eUIRect area;
        eUIRect clip;
    } cases[] = {
        {{0, 0, 300, 200}, {0, 0, 100, 40}},
        {{100, 0, 300, 40}, {50, 0, 100, 20}},
        // Wholly outside: no width left.
        {{200, 0, 300, 200}, {100, 0, 100, 40}},
        {{0, 100, 300, 200}, {0, 40, 100, 40}},
    };
    for (const Case& c : cases) {
        node->clips.clear();
        parent->draw(nullptr, c.area, 1.0f);
        // The content is drawn once even when the clip is empty, so drawContent has to cope with a
        // clip of no width or height.
        ASSERT_EQ(node->clips.size(), 1u);
        const eUIRect& r = node->clips[0];
        EXPECT_FLOAT_EQ(r.x0, c.clip.x0);
        EXPECT_FLOAT_EQ(r.y0, c.clip.y0);
        EXPECT_FLOAT_EQ(r.x1, c.clip.x1);
        EXPECT_FLOAT_EQ(r.y1, c.clip.y1);
    }
}

TEST(UINode, SelectEffectsFollowTheProcessingType) {
    eRef<Box> node(new Box);
    eRef<Probe> effect(new Probe(node.get()));
    node->_onSelect = effect.get();
    node->_processingType = 1;
    node->restart();
    // A looping select effect rests 123 frames in after a restart: this one at its end.
    EXPECT_FLOAT_EQ(effect->elapsed(), 10.0f);

    // The rows build on each other, each driving 4 frames from where the last one stopped. Type 0
    // runs forwards while on and backwards while off. Type 1 loops, so 8 + 4 wraps past 10 to 2,
    // and switching it off returns it to 0 at once. Type 7 does not move it.
    struct Step {
        bool on;
        std::int32_t type;
        float elapsed;
    } steps[] = {
        {true, 0, 4.0f}, {true, 0, 8.0f}, {false, 0, 4.0f}, {false, 0, 0.0f}, {true, 1, 4.0f},
        {true, 1, 8.0f}, {true, 1, 2.0f}, {false, 1, 0.0f}, {true, 7, 0.0f},
    };
    // The restart above left the effect at its end, while the first row counts from 0.
    effect->rewind();
    for (const Step& s : steps) {
        eUINode::driveEffect(s.on, effect.get(), s.type, 4.0f);
        EXPECT_FLOAT_EQ(effect->elapsed(), s.elapsed) << s.on << " " << s.type;
    }
    // A node may have no select effect; the call only has to return.
    eUINode::driveEffect(true, nullptr, 0, 4.0f);
}

} // namespace
