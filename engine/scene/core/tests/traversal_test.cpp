/*
 * Builds small node trees and checks the walks over them: which nodes a traverse action meets,
 * what its answers do to the walk and to the tree, and what the functors and searches built for
 * whole trees return. ScriptedAction supplies the answers from a table and logs the names it
 * meets, so a walk can be compared as one string. Because an answer can detach nodes, several
 * tests look at the tree again afterwards, by a second walk, a count or the group's combined flags
 * and bound.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class TraversalTest : public SceneTest {};

// Writes the names it visits and answers what its table says for a name (0 otherwise).
class ScriptedAction : public eTraverseAction {
public:
    explicit ScriptedAction(std::map<std::string, int> answers) : _answers(std::move(answers)) {}
    int visit(eNode* node) override {
        // The name is logged before the answer is looked up, so a node that is then detached still
        // shows in the log.
        std::string name = node->getName().c_str();
        visited += name;
        auto it = _answers.find(name);
        return it == _answers.end() ? 0 : it->second;
    }
    std::string visited;

private:
    std::map<std::string, int> _answers;
};

// r > [A > [a1, a2, a3 > [x]], B, C]; one-letter names keep the visit log short.
struct Tree {
    // The members are initialised in this order and each child is handed its parent, so a parent
    // must be declared before its children. The reference to r is the one the struct holds; the
    // other pointers are plain and rely on the parents to keep the nodes alive.
    eRef<eGroup> r{new eGroup(eString("r"))};
    eGroup* A = new eGroup(eString("A"), r);
    eNode* a1 = new eNode(eString("1"), A);
    eNode* a2 = new eNode(eString("2"), A);
    eGroup* a3 = new eGroup(eString("3"), A);
    eNode* x = new eNode(eString("x"), a3);
    eNode* B = new eNode(eString("B"), r);
    eNode* C = new eNode(eString("C"), r);
};

// The answers are 0 to go on, 1 to leave out the children, 2 to stop the walk and 3 to detach the
// node. The walk returns 2 when stopped and 3 when the root itself answers 3. A child's 3 is not
// passed up: with C detached the result is still 0.
TEST_F(TraversalTest, AnswersDecideTheWalk) {
    struct Case {
        const char* what;
        std::map<std::string, int> answers;
        const char* visited;
        int result;
        const char* remaining; // The names left below r, in pre-order.
    } cases[] = {
        {"all continue: pre-order", {}, "rA123xBC", 0, "A123xBC"},
        {"skip the children of A, its siblings still come", {{"A", 1}}, "rABC", 0, "A123xBC"},
        {"a leaf answering 1 is like 0", {{"1", 1}}, "rA123xBC", 0, "A123xBC"},
        {"stop at the first grandchild ends everything", {{"1", 2}}, "rA1", 2, "A123xBC"},
        {"stop deep inside", {{"x", 2}}, "rA123x", 2, "A123xBC"},
        {"an answer out of range at a group stops", {{"A", 7}}, "rA", 2, "A123xBC"},
        {"at a leaf it is passed over", {{"B", 7}}, "rA123xBC", 0, "A123xBC"},
        {"two adjacent children detach", {{"1", 3}, {"2", 3}}, "rA123xBC", 0, "A3xBC"},
        {"a detached group's children are not visited", {{"A", 3}}, "rABC", 0, "BC"},
        {"the root answering 3 stays attached to nothing", {{"r", 3}}, "r", 3, "A123xBC"},
        {"the last child detaches", {{"C", 3}}, "rA123xBC", 0, "A123xB"},
    };
    // The tree is built anew for each case, since answers of 3 change it. With 1 and 2 both
    // detached the first walk must still log rA123xBC: removing a child may not make the walk miss
    // the sibling that moves up into its place.
    for (const Case& c : cases) {
        Tree t;
        ScriptedAction action(c.answers);
        EXPECT_EQ(t.r->traverse(action), c.result) << c.what;
        EXPECT_EQ(action.visited, c.visited) << c.what;
        // An empty table answers 0 throughout, so this second walk lists what is left without
        // changing it.
        ScriptedAction all({});
        t.r->traverse(all);
        EXPECT_EQ(all.visited, std::string("r") + c.remaining) << c.what;
    }
}

// Detaching node 1 must take its share out of what the groups above had combined: the draw pass
// flags, the no-collide flags and the bounding sphere.
TEST_F(TraversalTest, DetachingDuringAWalkRecombinesTheGroup) {
    Tree t;
    t.a1->setDrawPassFlags(eNode::DRAW_PASS_2);
    t.a2->setNoCollideFlags(0x28);
    t.a1->setNoCollideFlags(0x18);
    t.x->setNoCollideFlags(0xFF);
    // a3 takes over the 0xFF of its child x here, so that it takes no bits away from the
    // combination in A.
    t.a3->updateNoCollideFlags();
    t.a1->setBoundSphere(ePoint3(100, 0, 0), 1.0f);
    t.a2->setBoundSphere(ePoint3(0, 0, 0), 1.0f);
    t.x->setBoundSphere(ePoint3(0, 0, 0), 1.0f);
    // The group keeps the bits its children have in common: 0x18 & 0x28 & 0xFF = 0x08.
    EXPECT_EQ(t.A->getNoCollideFlags() & 0xFF, 0x08);
    // Spheres of radius 1 at x = 0 and x = 100 need an enclosing radius of at least 51.
    EXPECT_GT(t.A->getBound().radius, 50.0f);
    ScriptedAction action({{"1", 3}});
    t.r->traverse(action);
    EXPECT_FALSE(t.A->hasFlags(eNode::DRAW_PASS_2));
    EXPECT_FALSE(t.r->hasFlags(eNode::DRAW_PASS_ANY));
    // Without node 1 the common bits are 0x28 & 0xFF = 0x28, and both remaining spheres sit at the
    // origin, so the radius falls back to 1.
    EXPECT_EQ(t.A->getNoCollideFlags() & 0xFF, 0x28);
    EXPECT_NEAR(t.A->getBound().radius, 1.0f, 1e-5f);
}

TEST_F(TraversalTest, WholeTreeFunctors) {
    Tree t;
    // The root counts as well: r, A, 1, 2, 3, x, B and C.
    EXPECT_EQ(countNodes(t.r), 8);

    hierarchicalSetEnable(t.A, false);
    for (eNode* n : {static_cast<eNode*>(t.A), t.a1, t.a2, static_cast<eNode*>(t.a3), t.x})
        EXPECT_FALSE(n->isEnabled()) << n->getName().c_str();
    EXPECT_TRUE(t.B->isEnabled());
    hierarchicalSetVisible(t.r, false);
    EXPECT_FALSE(t.C->isVisible());
    EXPECT_FALSE(t.x->isVisible());

    // The flag is cleared by hand first, so that finding it below shows the work of setWSCDirty
    // and not a leftover.
    for (eNode* n : {static_cast<eNode*>(t.r), static_cast<eNode*>(t.a3), t.x})
        n->setFlags(eNode::WORLD_MOVED, false);
    setWSCDirty(t.r);
    EXPECT_TRUE(t.r->hasFlags(eNode::WORLD_MOVED));
    EXPECT_TRUE(t.x->hasFlags(eNode::WORLD_MOVED));

    // x was the one child of a3, which stays in the tree as an empty group. t.x is not used after
    // this.
    detachNode(t.r, eString("x"));
    EXPECT_EQ(countNodes(t.r), 7);
    EXPECT_EQ(t.a3->childCount(), 0);
}

// The plain group m between outer and leaf is no transform, so the nearest transform above leaf is
// outer at first and inner once m has moved below it.
TEST_F(TraversalTest, ValidateTriMeshesFindsTheNearestTransformAgain) {
    eRef<eGroup> root(new eGroup(eString("r")));
    eTransform* outer = new eTransform(eString("outer"), root);
    eGroup* middle = new eGroup(eString("m"), outer);
    eNode* leaf = new eNode(eString("leaf"), middle);
    EXPECT_EQ(leaf->getParentTransform(), outer);
    eTransform* inner = new eTransform(eString("inner"), outer);
    // With the cached pointer emptied by hand, the right answer below has to come from a new
    // search up the tree.
    leaf->setParentTransformCache(nullptr);
    inner->attachChild(middle);
    validateTriMeshes(root);
    EXPECT_EQ(leaf->getParentTransform(), inner);
    EXPECT_EQ(middle->getParentTransform(), inner);
    EXPECT_EQ(outer->getParentTransform(), nullptr);
}

// The comma operator appends the word and then yields the number. Four different numbers show that
// accept both picks the function for the node's own kind and passes its result back.
TEST_F(TraversalTest, VisitorsReachTheOperationOfTheNodeKind) {
    struct Kinds : eIsectAction {
        std::string seen;
        int visitNode(eNode*) override { return seen += "node ", 1; }
        int visitGroup(eGroup*) override { return seen += "group ", 2; }
        int visitTransform(eTransform*) override { return seen += "transform ", 3; }
        int visitPivot(ePivot*) override { return seen += "pivot ", 4; }
    } kinds;
    eRef<eNode> node(new eNode());
    eRef<eGroup> group(new eGroup());
    eRef<eTransform> transform(new eTransform());
    eRef<ePivot> pivot(new ePivot());
    EXPECT_EQ(node->accept(kinds), 1);
    EXPECT_EQ(group->accept(kinds), 2);
    EXPECT_EQ(transform->accept(kinds), 3);
    EXPECT_EQ(pivot->accept(kinds), 4);
    EXPECT_EQ(kinds.seen, "node group transform pivot ");
}

TEST_F(TraversalTest, SearchesArePreOrderWithExactNamesAndCaselessPrefixes) {
    eRef<eGroup> root(new eGroup(eString("root")));
    eGroup* a = new eGroup(eString("Door_A"), root);
    eTransform* inner = new eTransform(eString("door_b"), a);
    eNode* leaf = new eNode(eString("Door"), root);
    eTransform* later = new eTransform(eString("DOOR_C"), root);

    // Door_A comes earlier in pre-order but is passed over, since an exact search compares the
    // whole name.
    EXPECT_EQ(findNode(root, eString("Door")), leaf);
    EXPECT_EQ(findNode(root, eString("door")), nullptr) << "exact names keep their case";
    // door_b lies deeper than DOOR_C, yet is met first because the walk goes down into Door_A
    // before it reaches the root's later children.
    EXPECT_EQ(findNode(root, &eTransform::typeInfo), inner);
    EXPECT_EQ(findNodeByNameStartsWith(root, eString("DOOR_"), nullptr), a);
    EXPECT_EQ(findNodeByNameStartsWith(root, eString("door_"), &eTransform::typeInfo), inner);
    EXPECT_EQ(findNodeByNameAndType(root, eString("DOOR_C"), &eTransform::typeInfo), later);
    // A null type means any type to the prefix searches, but finds nothing here.
    EXPECT_EQ(findNodeByNameAndType(root, eString("DOOR_C"), nullptr), nullptr);

    eArray<eNode*> found;
    // The leaf is put in beforehand and is collected again: one old entry plus four matches make
    // five, with no check for duplicates.
    found.push(leaf);
    collectNodesByNameStartsWith(found, root, eString("door"), nullptr);
    ASSERT_EQ(found.count(), 5) << "the array is added to, never cleared";
    EXPECT_EQ(found[1], a);
    EXPECT_EQ(found[2], inner);
    EXPECT_EQ(found[3], leaf);
    EXPECT_EQ(found[4], later);

    // door_b lies below Door_A, whose detaching releases the last reference to both.
    detachNodesByNameStartsWith(root, eString("door_"), nullptr);
    // "Door" has no underscore, so it does not match the prefix and is the child that remains.
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0), leaf);
}

} // namespace
