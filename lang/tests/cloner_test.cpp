/*
 * Tests the copying of object graphs through published field tables. The fixture publishes the
 * fields of the test classes once; eCloner then asks each source object for a new instance through
 * clone(), fills its published fields and remembers which clone belongs to which source. That
 * memory keeps shared objects shared, ends cycles and lets weak pointers be redirected once the
 * graph is complete. The instance count, reference counts and postEdit counters make visible how
 * often each step ran. The last test checks the array resizing by property type on its own.
 */
#include "lang/array.h"
#include "lang/cloner.h"
#include "lang/exception.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/tests/published_fields.h"
#include "lang/type_property.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace {

using TestFields::FieldSpec;
using TestFields::offsetOf;
using TestFields::publish;

// A node of a test graph: two owned references, a list of owned objects and a weak pointer.
class Node : public eRefCounter {
    E_CLASS(Node)

    Node() = default;
    // Copies none of the fields declared here. The cloner fills them from the published table
    // afterwards, so a field that is not published keeps its default in the clone.
    Node(const Node& source, eCloner& cloner) : eRefCounter(source, cloner) {}
    // Each class overrides this to build its own exact type; an inherited version would give a
    // clone without the derived fields.
    eObject* clone(eCloner& cloner) override { return new Node(*this, cloner); }
    // Records the weak pointer as it stands during the call, so a test can tell whether it had
    // been redirected before the last postEdit.
    bool postEdit() override {
        ++postEdits;
        weakAtPostEdit = weak;
        return false;
    }

    eRef<Node> first;
    eRef<Node> second;
    eArray<eRef<eRefCounter>> children;
    // A plain pointer that adds no reference, so it does not keep its target alive.
    eObject* weak = nullptr;
    // Not reflected.
    int postEdits = 0;
    eObject* weakAtPostEdit = nullptr;
};
eTypeInfo Node::typeInfo{"Node", 0x7E570101, &eRefCounter::typeInfo, eCreate<Node>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t Node::classId = 0;
// One slot more than the four fields published for Node; valuesTable likewise has fifteen for
// fourteen. Keep that margin when a field is added.
eTypeProperty nodeTable[5];

// A node with one field of every copied kind.
class Values : public Node {
    E_CLASS(Values)

    Values() = default;
    // The 7 is a marker: the source holds 99 in the test, so the clone's value tells whether the
    // cloner overwrote the field.
    Values(const Values& source, eCloner& cloner) : Node(source, cloner) { unpublished = 7; }
    eObject* clone(eCloner& cloner) override { return new Values(*this, cloner); }

    bool flag = false;
    std::int32_t number = 0;
    std::int32_t choice = 0;
    float scalar = 0;
    ePoint2 pair{};
    ePoint3 triple{};
    ePoint4 quad{};
    eQuat rotation{};
    ePoint3 colour{};
    eString text;
    eArray<ePoint3> points;
    eArray<eString> names;
    eArray<std::int32_t> numbers;
    // rgb_alpha_4ub: published, never copied.
    std::uint32_t unpublished = 0;
};
eTypeInfo Values::typeInfo{"Values", 0x7E570102, &Node::typeInfo, eCreate<Values>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t Values::classId = 0;
eTypeProperty valuesTable[15];

// Stands for the bitmap class, which every clone shares: only its class id matters.
class SharedBitmap : public eRefCounter {
    E_CLASS(SharedBitmap)

    SharedBitmap() = default;
    SharedBitmap(const SharedBitmap& source, eCloner& cloner) : eRefCounter(source, cloner) {}
    // This works like any other clone(), so when a test finds the bitmap shared, that is the
    // cloner's decision and not the result of a failed copy.
    eObject* clone(eCloner& cloner) override { return new SharedBitmap(*this, cloner); }
};
eTypeInfo SharedBitmap::typeInfo{"SharedBitmap",        0x1001,       &eRefCounter::typeInfo,
                                 eCreate<SharedBitmap>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t SharedBitmap::classId = 0;

// Returns null from clone(), which the cloner treats as a fatal error naming the class.
class Uncloneable : public eRefCounter {
    E_CLASS(Uncloneable)

    eObject* clone(eCloner&) override { return nullptr; }
};
eTypeInfo Uncloneable::typeInfo{"Uncloneable",        0x7E570103,   &eRefCounter::typeInfo,
                                eCreate<Uncloneable>, noMsgHandler, 0};
[[maybe_unused]] std::uint32_t Uncloneable::classId = 0;

class Cloner : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Each entry gives a kind, a name and an offset,
    // and the fields are reached through these, so the kind has to fit the member's C++ type.
    // PROPERTY_ARRAY is combined with the element kind for lists.
    static void SetUpTestSuite() {
        publish(Node::typeInfo, nodeTable,
                {{PROPERTY_OBJECT_REF, "_first", offsetOf(&Node::first)},
                 {PROPERTY_OBJECT_REF, "_second", offsetOf(&Node::second)},
                 {PROPERTY_OBJECT_REF | PROPERTY_ARRAY, "_children", offsetOf(&Node::children)},
                 {PROPERTY_WEAK_PTR, "_weak", offsetOf(&Node::weak)}});
        // Node's fields are not repeated here; the cloner reaches them through the parent record.
        publish(Values::typeInfo, valuesTable,
                {{PROPERTY_BOOL, "_flag", offsetOf(&Values::flag)},
                 {PROPERTY_INT, "_number", offsetOf(&Values::number)},
                 {PROPERTY_ENUM, "_choice", offsetOf(&Values::choice)},
                 {PROPERTY_FLOAT, "_scalar", offsetOf(&Values::scalar)},
                 {PROPERTY_FLOAT2, "_pair", offsetOf(&Values::pair)},
                 {PROPERTY_FLOAT3, "_triple", offsetOf(&Values::triple)},
                 {PROPERTY_FLOAT4, "_quad", offsetOf(&Values::quad)},
                 {PROPERTY_QUAT, "_rotation", offsetOf(&Values::rotation)},
                 {PROPERTY_COLOR3F, "_colour", offsetOf(&Values::colour)},
                 {PROPERTY_STRING, "_text", offsetOf(&Values::text)},
                 {PROPERTY_FLOAT3 | PROPERTY_ARRAY, "_points", offsetOf(&Values::points)},
                 {PROPERTY_STRING | PROPERTY_ARRAY, "_names", offsetOf(&Values::names)},
                 {PROPERTY_INT | PROPERTY_ARRAY, "_numbers", offsetOf(&Values::numbers)},
                 {PROPERTY_RGB_ALPHA_4UB, "_unpublished", offsetOf(&Values::unpublished)}});
    }
};

// The cast is unchecked, so it may be used just where the child is known to be a Node.
Node* childAt(Node* node, int index) {
    return static_cast<Node*>(node->children[index].get());
}

TEST_F(Cloner, ObjectReachedTwiceIsClonedOnceAndStaysShared) {
    eRef<Node> root = new Node;
    eRef<Node> shared = new Node;
    root->first = shared;
    root->second = shared;
    root->children.push(shared.get());

    // Taken after the sources exist, so the difference is the number of clones: one root and one
    // shared object, although the latter is reached three times.
    int before = eObject_InstanceCount;
    eCloner cloner;
    eRef<Node> copy = cloner.clone(root);

    EXPECT_EQ(eObject_InstanceCount, before + 2);
    ASSERT_NE(copy->first.get(), nullptr);
    EXPECT_NE(copy->first.get(), shared.get());
    EXPECT_EQ(copy->second.get(), copy->first.get());
    EXPECT_EQ(copy->children[0].get(), copy->first.get());
    // The three owners are first, second and children[0]. The cloner is still alive here and adds
    // no reference, so clones live as long as the copied graph holds them.
    EXPECT_EQ(copy->first->refCount(), 3);
    // The typed form drops its own reference: the source keeps exactly its owners'.
    EXPECT_EQ(root->refCount(), 1);
    EXPECT_EQ(cloner.findClone(shared.get()), copy->first.get());
    EXPECT_EQ(copy->postEdits, 1);
    EXPECT_EQ(copy->first->postEdits, 1);
}

TEST_F(Cloner, CycleIsClonedWithoutFollowingItAgain) {
    eRef<Node> a = new Node;
    eRef<Node> b = new Node;
    // The way back from b leads to a while a is still being copied. The clone of a has to be on
    // record by then, or the copying would not end.
    a->first = b;
    b->first = a;

    eCloner cloner;
    eRef<Node> copyA = cloner.clone(a);
    Node* copyB = copyA->first.get();

    ASSERT_NE(copyB, nullptr);
    EXPECT_NE(copyA.get(), a.get());
    EXPECT_NE(copyB, b.get());
    EXPECT_EQ(copyB->first.get(), copyA.get());
    EXPECT_EQ(copyA->postEdits, 1);
    EXPECT_EQ(copyB->postEdits, 1);

    // Both cycles hold themselves alive; break them so the objects go.
    copyB->first = nullptr;
    b->first = nullptr;
}

TEST_F(Cloner, WeakPointerIntoTheGraphNamesTheCopyAndOneOutOfItKeepsItsTarget) {
    eRef<Node> outside = new Node;
    eRef<Node> root = new Node;
    Node* early = new Node;
    Node* late = new Node;
    // The list takes ownership of the raw pointer, so early and late stay valid as long as root
    // holds them.
    root->children.push(early);
    root->children.push(late);
    // Forward: `late` is not cloned yet when `early`'s fields are copied.
    early->weak = late;
    // The target is not reachable through owned references, so it gets no clone and the copy has
    // to keep pointing at the original.
    late->weak = outside.get();
    root->weak = root.get();

    eCloner cloner;
    eRef<Node> copy = cloner.clone(root);
    Node* copyEarly = childAt(copy, 0);
    Node* copyLate = childAt(copy, 1);

    EXPECT_EQ(copyEarly->weak, copyLate);
    EXPECT_EQ(copyLate->weak, outside.get());
    EXPECT_EQ(copy->weak, copy.get());
    // One postEdit as a clone and one, with the pointer already redirected, for the fix-up.
    EXPECT_EQ(copyEarly->postEdits, 2);
    EXPECT_EQ(copyEarly->weakAtPostEdit, copyLate);
    // Its target has no clone, so there was nothing to redirect and no second postEdit. The root
    // points at itself and therefore gets two.
    EXPECT_EQ(copyLate->postEdits, 1);
    EXPECT_EQ(copy->postEdits, 2);
    // The sources are untouched.
    EXPECT_EQ(early->weak, late);
    EXPECT_EQ(outside->postEdits, 0);
}

TEST_F(Cloner, BitmapsAreSharedEvenWhenResourcesAreCloned) {
    // Mode 0 shares resources and mode 1 clones them; the bitmap has to stay shared in both.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        eRef<SharedBitmap> bitmap = new SharedBitmap;
        eRef<Node> root = new Node;
        root->children.push(bitmap.get());
        root->children.push(new Node);
        root->children.push(bitmap.get());

        eCloner cloner(mode);
        EXPECT_EQ(cloner.sharesResources(), mode == 0);
        eRef<Node> copy = cloner.clone(root);

        EXPECT_EQ(copy->children[0].get(), bitmap.get());
        EXPECT_EQ(copy->children[2].get(), bitmap.get());
        EXPECT_NE(copy->children[1].get(), root->children[1].get());
        // One reference is the local variable, two are in the source's list and two in the copy's:
        // 1 + 2 + 2 = 5. The copy has to count its references even to an object it did not clone.
        EXPECT_EQ(bitmap->refCount(), 5);
    }
}

TEST_F(Cloner, CopiesEveryReflectedValueAlongTheClassChain) {
    eRef<Values> source = new Values;
    source->flag = true;
    source->number = -5;
    source->choice = 3;
    source->scalar = 1.5f;
    source->pair = {1, 2};
    source->triple = {3, 4, 5};
    source->quad = {6, 7, 8, 9};
    source->rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    source->colour = {0.25f, 0.5f, 0.75f};
    source->text = "rider";
    // Each point differs in all its parts from the others, for example (2, 2.5, -2) for i = 2, so
    // swapped elements or coordinates would be noticed.
    for (int i = 0; i < 4; ++i)
        source->points.push({float(i), float(i) + 0.5f, -float(i)});
    source->names.push("mane");
    source->names.push("tail");
    source->unpublished = 99;
    source->first = new Node;

    eCloner cloner;
    eRef<Values> copy = cloner.clone(source);

    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->number, -5);
    EXPECT_EQ(copy->choice, 3);
    EXPECT_EQ(copy->scalar, 1.5f);
    EXPECT_EQ(copy->pair, source->pair);
    EXPECT_EQ(copy->triple, source->triple);
    EXPECT_EQ(copy->quad.w, 9.0f);
    EXPECT_EQ(copy->rotation.x, 0.5f);
    EXPECT_EQ(copy->rotation.w, 0.5f);
    EXPECT_EQ(copy->colour, source->colour);
    // Strings share their text block.
    EXPECT_EQ(copy->text.c_str(), source->text.c_str());
    ASSERT_EQ(copy->points.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy->points[i], source->points[i]);
    ASSERT_EQ(copy->names.count(), 2);
    EXPECT_EQ(copy->names[1].c_str(), source->names[1].c_str());
    // An empty source array gives an empty array, not a missing or failing one.
    EXPECT_EQ(copy->numbers.count(), 0);
    // What the clone constructor stored stays: the type has no copied value.
    EXPECT_EQ(copy->unpublished, 7u);
    // The parent class's table is walked too.
    ASSERT_NE(copy->first.get(), nullptr);
    EXPECT_NE(copy->first.get(), source->first.get());
    EXPECT_EQ(copy->second.get(), nullptr);
    EXPECT_EQ(copy->weak, nullptr);
}

TEST_F(Cloner, RootsClonedThroughOneClonerShareTheirCommonObjects) {
    eRef<Node> shared = new Node;
    eRef<Node> one = new Node;
    eRef<Node> two = new Node;
    one->first = shared;
    two->first = shared;
    two->weak = one.get();

    eCloner cloner;
    eRef<Node> copyOne = cloner.clone(one);
    eRef<Node> copyTwo = cloner.clone(two);

    // The second call finds the clone that the first one made, because the memory belongs to the
    // cloner and not to a single call. copyOne keeps that clone alive in between.
    EXPECT_EQ(copyTwo->first.get(), copyOne->first.get());
    EXPECT_EQ(copyOne->first->postEdits, 1);
    // Cloning a root again gives its first clone.
    EXPECT_EQ(cloner.clone(one.get()), copyOne.get());
    // Each top-level clone settles its own weak pointers.
    EXPECT_EQ(copyTwo->weak, copyOne.get());
}

TEST_F(Cloner, NullGivesNullAndAnUncloneableObjectIsFatal) {
    eCloner cloner;
    // The cast selects the form that takes a plain pointer; the next line covers the typed form.
    EXPECT_EQ(cloner.clone(static_cast<eObject*>(nullptr)), nullptr);
    EXPECT_EQ(cloner.clone(eRef<Node>()), nullptr);

    eRef<Node> root = new Node;
    root->children.push(new Uncloneable);
    // Turns a fatal error into an exception; without it the failing clone would not return to the
    // test.
    installErrorfThrower();
    setUnattended(true);
    bool wasQuiet = getErrorfQuiet();
    setErrorfQuiet(true);
    std::string message;
    try {
        cloner.clone(root);
    } catch (const eErrorfException& error) {
        message = error.getMessage().c_str();
    }
    // Placed after the handler so that the settings are restored whether or not the exception
    // came. With no exception the message stays empty and the comparison below fails.
    setErrorfQuiet(wasQuiet);
    setUnattended(false);
    EXPECT_EQ(message, "no clone in Uncloneable.");

    // The failed copy left the cloner able to start a new top-level clone.
    Node* partial = static_cast<Node*>(cloner.findClone(root.get()));
    // Holds the half-finished clone, so that the weak pointer set by the next copy has a living
    // target.
    eRef<Node> keep = partial;
    eRef<Node> other = new Node;
    // The source root already has a clone on record, although its copying failed. The new copy's
    // weak pointer has to be redirected to it, which shows that the step at the end of a top-level
    // clone still runs after an error.
    other->weak = root.get();
    eRef<Node> copy = cloner.clone(other);
    EXPECT_EQ(copy->weak, partial);
}

TEST(ResizeArrayByType, HoldsCountDefaultElementsOfTheKind) {
    eArray<float> floats;
    floats.push(3.0f);
    // The old content is dropped, not extended: the 3.0 pushed before must be gone, leaving three
    // zeros.
    resizeArrayByType(&floats, 3, PROPERTY_FLOAT);
    ASSERT_EQ(floats.count(), 3);
    for (float value : floats)
        EXPECT_EQ(value, 0.0f);

    eArray<eQuat> quats;
    quats.push({1, 2, 3, 4});
    resizeArrayByType(&quats, 2, PROPERTY_QUAT);
    ASSERT_EQ(quats.count(), 2);
    // The default element is all zero here, so w is 0 and not the 1 of an identity rotation.
    EXPECT_EQ(quats[0].w, 0.0f);

    eArray<eString> strings;
    strings.push("old");
    resizeArrayByType(&strings, 2, PROPERTY_STRING);
    ASSERT_EQ(strings.count(), 2);
    EXPECT_TRUE(strings[0].isEmpty());

    // References leave the array: an object it alone held is deleted.
    eArray<eRef<eRefCounter>> refs;
    refs.push(new eRefCounter);
    // Counted while the list still holds its object, so deleting that object shows as one less.
    int before = eObject_InstanceCount;
    resizeArrayByType(&refs, 2, PROPERTY_OBJECT_REF);
    EXPECT_EQ(eObject_InstanceCount, before - 1);
    ASSERT_EQ(refs.count(), 2);
    EXPECT_EQ(refs[1].get(), nullptr);

    // A type without a stored value leaves the array as it was.
    eArray<std::uint32_t> colours;
    colours.push(0xFF00FF00u);
    resizeArrayByType(&colours, 4, PROPERTY_RGB_ALPHA_4UB);
    ASSERT_EQ(colours.count(), 1);
    EXPECT_EQ(colours[0], 0xFF00FF00u);
}

} // namespace
