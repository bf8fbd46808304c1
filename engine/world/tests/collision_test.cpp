/*
 * Checks the sweep-and-prune side of the world: boxes sit in three sorted axis lists of a manager,
 * and each pair of boxes has a cell of overlap and touch bits. Owner stands in for a node and logs
 * the touch messages it gets; the fixture makes one manager current, because a box joins the
 * current manager when it is set up. Tests then move boxes and compare pair cells, collider lists,
 * ids and list lengths with values worked out by hand or by a brute-force oracle. Owners are held
 * by eRef in the test body, so they are released before TearDown takes the manager away.
 */
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "engine/world/surface_material.h"
#include "lang/archive.h"
#include "lang/msg.h"
#include "platform/debug_keys.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A node as far as boxes see one: a parent for touch reports, a name, and the messages it got.
class Owner : public eALBoxOwner {
public:
    explicit Owner(const char* name, Owner* parent = nullptr, bool dynamic = true)
        : _name(name), _parent(parent), _dynamic(dynamic) {}

    // Dynamic owners stand for actors (their boxes keep colliders), the others for geometry.
    const eTypeInfo* getTypeInfo() const override {
        // The type answered here outranks the group passed to eALBox::setUp: the fixture asks for
        // STATIC_GEOMETRY for every box, yet boxes of dynamic owners keep colliders and those of
        // the others do not.
        static constinit eTypeInfo actor{"TestActor", 0x07EA0000,   &eRefCounter::typeInfo,
                                         nullptr,     noMsgHandler, eTypeInfo::CONCRETE};
        return _dynamic ? &actor : &eRefCounter::typeInfo;
    }

    eALBoxOwner* getALBoxParent() const override { return _parent; }
    const char* ownerName() const override { return _name.c_str(); }
    // The cast is unchecked, so an Owner may only be sent eRefMsg messages whose object is another
    // Owner. The log entry joins the message name and the other side's name, as in "touch b".
    int handleMsg(eMsg* msg) override {
        const eRefMsg* ref = static_cast<const eRefMsg*>(msg);
        received.push_back(std::string(msg->name().c_str()) + " " +
                           static_cast<Owner*>(ref->object())->ownerName());
        return 1;
    }

    std::vector<std::string> received;

private:
    std::string _name;
    // Not counted: a test must keep the parent alive for as long as the child can ask for it.
    Owner* _parent;
    bool _dynamic;
};

// Makes the manager current for the test's length.
class Collision : public ::testing::Test {
protected:
    void SetUp() override { eCollisionMgr::setCurrent(&mgr); }
    void TearDown() override { eCollisionMgr::setCurrent(nullptr); }

    // Y and z span 0 to 1 for every box made here, so such pairs overlap on those two axes from
    // the start and x alone decides whether they meet.
    eALBox* box(Owner* owner, float x0, float x1) {
        const float bounds[6] = {x0, 0, 0, x1, 1, 1};
        return eALBox::setUp(owner, bounds, eALBox::STATIC_GEOMETRY);
    }

    // A new fixture object is built for each test, so ids and lists start fresh every time.
    eCollisionMgr mgr;
};

// Traces the id stack: 0, 1 and 2 are handed out, 1 is freed and comes straight back, then 0 is
// freed. An appending request ignores that free 0 and answers 3, the size of the table; maxId()
// stays 2, so appending leaves this bookkeeping alone.
TEST_F(Collision, IdsComeFromTheFreeStackAndAppendTakesTheTableSize) {
    mgr.reset();
    EXPECT_EQ(mgr.allocId(false), 0);
    EXPECT_EQ(mgr.allocId(false), 1);
    EXPECT_EQ(mgr.allocId(false), 2);
    mgr.freeId(1);
    EXPECT_EQ(mgr.allocId(false), 1);
    mgr.freeId(0);
    EXPECT_EQ(mgr.allocId(true), 3);
    EXPECT_EQ(mgr.maxId(), 2);
    EXPECT_EQ(mgr.freeIds().count(), 2);
}

TEST_F(Collision, AllocationSkipsIdsWhoseSlotIsTaken) {
    // A static box appended at id 0 while 0 is still on the free stack.
    eRef<Owner> a = new Owner("a"), b = new Owner("b");
    const float bounds[6] = {0, 0, 0, 1, 1, 1};
    // createBox appends, so id 0 is used without being popped. The next ordinary allocation would
    // be offered 0 again and has to see that the slot is filled; handing it out would put two
    // boxes on one id.
    mgr.createBox(a, bounds);
    EXPECT_EQ(a->getALBox()->index(), 0);
    box(b, 5, 6);
    EXPECT_EQ(b->getALBox()->index(), 1);
}

// A cell takes four bits, three for the axes and one for touching, and a pair lives in the row of
// the box with the higher id. Box 4 has four lower ids, hence two bytes, and ids 2 and 3 fall in
// the second. A write to one half that did not mask the other would lose the touch bit checked at
// the end.
TEST_F(Collision, WritingACellKeepsTheNeighbouringPairWhole) {
    // Boxes 0..3 apart along x; box 4 on box 2. The cells of pairs (4, 2) and (4, 3) share one byte
    // of box 4's row.
    eRef<Owner> owners[5] = {new Owner("0"), new Owner("1"), new Owner("2"), new Owner("3"), new Owner("4")};
    for (int i = 0; i < 4; ++i)
        box(owners[i], 100.0f * float(i), 100.0f * float(i) + 1.0f);
    box(owners[4], 200.5f, 201.5f);
    eALBox* top = owners[4]->getALBox();
    eALBox* two = owners[2]->getALBox();
    ASSERT_EQ(top->index(), 4);
    ASSERT_EQ(top->pairBytes(), 2);
    top->setTouching(owners[2], true);
    ASSERT_EQ(top->pairCell(two), eALBox::OVERLAP_ALL | eALBox::TOUCHING);

    // Box 3 moves onto box 4: only the pair (4, 3) changes.
    owners[3]->getALBox()->setCenter(ePoint3(201.0f, 0.5f, 0.5f));
    // Around centre 201 box 3 keeps its half width of 0.5 and spans 200.5 to 201.5, the same as
    // box 4. The new pair overlaps on all axes but has no touch bit, since only setTouching sets
    // that.
    EXPECT_EQ(top->pairCell(owners[3]->getALBox()), eALBox::OVERLAP_ALL);
    EXPECT_EQ(top->pairCell(two), eALBox::OVERLAP_ALL | eALBox::TOUCHING);
}

TEST_F(Collision, OverlapFlipsOnEveryAxisAndFillsTheColliders) {
    eRef<Owner> a = new Owner("a"), b = new Owner("b"), ground = new Owner("ground", nullptr, false);
    box(a, 0, 2);
    box(b, 10, 12);
    box(ground, -100, 100);
    eALBox* ba = a->getALBox();
    eALBox* bb = b->getALBox();
    eALBox* bg = ground->getALBox();
    EXPECT_EQ(ba->pairCell(bb), eALBox::OVERLAP_Y | eALBox::OVERLAP_Z);
    // Dynamic boxes list the static ground; the ground lists nobody.
    EXPECT_EQ(ba->colliders().count(), 1);
    EXPECT_EQ(bg->colliders().count(), 0);

    // The width of 2 is kept, so b now spans 0.5 to 2.5 and cuts into a's 0 to 2. Both are
    // dynamic, so each lists the other next to the ground.
    bb->setCenter(ePoint3(1.5f, 0.5f, 0.5f));
    EXPECT_EQ(ba->pairCell(bb), eALBox::OVERLAP_ALL);
    EXPECT_EQ(ba->colliders().count(), 2);
    EXPECT_EQ(bb->colliders().count(), 2);
    EXPECT_EQ(bb->getBox().minimum.x, 0.5f);

    bb->setTouching(a, true);
    // A repeated touch must be silent: the message goes out when the bit changes, so each side
    // still has exactly one entry.
    bb->setTouching(a, true);
    EXPECT_EQ(a->received, (std::vector<std::string>{"touch b"}));
    EXPECT_EQ(b->received, (std::vector<std::string>{"touch a"}));
    // Moving across and beyond in one step ends the overlap and the touch.
    bb->setCenter(ePoint3(50.0f, 0.5f, 0.5f));
    EXPECT_EQ(ba->pairCell(bb), eALBox::OVERLAP_Y | eALBox::OVERLAP_Z);
    // At 49 to 51 b has left a but is still over the ground, which spans -100 to 100, so the one
    // collider a keeps is the ground.
    EXPECT_EQ(ba->colliders().count(), 1);
    EXPECT_EQ(b->received.back(), "untouch a");
    // Three boxes give a minimum and a maximum each, six entries per axis; the guards at both ends
    // are not counted.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(mgr.axisList(axis).count(), 6);
}

// For equal coordinates the answer depends on how they met. On insertion a maximum placed on the
// other's minimum counts as overlap and a minimum on the other's maximum does not. Moving gives
// the reverse: a minimum coming down onto a maximum passes it, while a maximum coming up onto a
// minimum stops short. Code that compares box bounds directly can therefore disagree with the
// cells at equal values.
TEST_F(Collision, EqualCoordinatesOverlapOnlyMinimumOverMaximum) {
    struct Case {
        const char* what;
        float x0, x1;
        bool overlapsX;
    };
    // Against a box spanning x 0..10.
    const Case inserts[] = {
        {"maximum on the other's minimum", -5, 0, true},
        {"minimum on the other's maximum", 10, 15, false},
    };
    for (const Case& c : inserts) {
        eCollisionMgr local;
        // Each case gets its own manager, so the second insertion is not sorted in among entries
        // left by the first.
        eCollisionMgr::setCurrent(&local);
        eRef<Owner> a = new Owner("a"), b = new Owner("b");
        box(a, 0, 10);
        box(b, c.x0, c.x1);
        EXPECT_EQ((a->getALBox()->pairCell(b->getALBox()) & eALBox::OVERLAP_X) != 0, c.overlapsX) << c.what;
        a->setALBox(nullptr);
        b->setALBox(nullptr);
    }
    // The last local manager is gone by now, so the fixture's one must be current before more
    // boxes are made.
    eCollisionMgr::setCurrent(&mgr);

    eRef<Owner> a = new Owner("a"), b = new Owner("b");
    box(a, 0, 10);
    box(b, 20, 30);
    eALBox* moving = b->getALBox();
    // A minimum moved down onto the maximum passes it.
    moving->setBounds(ePoint3(10, 0, 0), ePoint3(30, 1, 1));
    EXPECT_TRUE(a->getALBox()->pairCell(moving) & eALBox::OVERLAP_X);
    // A maximum moved up onto the minimum stops below it.
    moving->setBounds(ePoint3(-20, 0, 0), ePoint3(-10, 1, 1));
    // The step before put b clear below a, at -20 to -10. Only from there does the maximum rise,
    // from -10 to 0, and meet a's minimum from below.
    moving->setBounds(ePoint3(-20, 0, 0), ePoint3(0, 1, 1));
    EXPECT_FALSE(a->getALBox()->pairCell(moving) & eALBox::OVERLAP_X);
}

TEST_F(Collision, TouchReportsUseTheNearestBoxedAncestor) {
    eRef<Owner> a = new Owner("a"), holder = new Owner("holder");
    eRef<Owner> child = new Owner("child", holder);
    eRef<Owner> lonely = new Owner("lonely");
    box(a, 0, 2);
    box(holder, 1, 3);
    // The child has no box, so the touch bit is set in the pair of a and holder. The messages
    // still name the child: it hears of a, and a hears of it, while holder's box only carries the
    // bit.
    a->getALBox()->setTouching(child, true);
    EXPECT_TRUE(a->getALBox()->isTouching(holder->getALBox()));
    EXPECT_EQ(child->received, (std::vector<std::string>{"touch a"}));
    EXPECT_EQ(a->received, (std::vector<std::string>{"touch child"}));
    a->getALBox()->setTouching(lonely, true);
    // With neither a box nor a parent there is no pair to mark, so nothing is reported.
    EXPECT_TRUE(lonely->received.empty());
}

TEST_F(Collision, RemovingAColliderThatIsNotListedChangesNothing) {
    eRef<Owner> a = new Owner("a"), b = new Owner("b"), c = new Owner("c");
    box(a, 0, 2);
    box(b, 1, 3);
    box(c, 50, 60);
    ASSERT_EQ(a->getALBox()->colliders().count(), 1);
    // The box c lies at 50 to 60 and was never in a's list. A removal that trusted a failed search
    // would take out b instead.
    a->getALBox()->removeCollider(c->getALBox());
    EXPECT_EQ(a->getALBox()->colliders().count(), 1);
}

TEST_F(Collision, LeavingTheListsFreesTheIdAndTheColliders) {
    eRef<Owner> a = new Owner("a"), b = new Owner("b");
    box(a, 0, 2);
    box(b, 1, 3);
    // Dropping the box has to undo everything it took part in: its place in a's colliders, its
    // table slot and its two entries on each axis.
    b->setALBox(nullptr);
    EXPECT_EQ(a->getALBox()->colliders().count(), 0);
    EXPECT_EQ(mgr.boxAt(1), nullptr);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(mgr.axisList(axis).count(), 2);
    eRef<Owner> c = new Owner("c");
    box(c, 1, 3);
    // The freed id 1 is used again, and the overlap of c with a is found anew, so nothing of b's
    // old pair state stands in the way.
    EXPECT_EQ(c->getALBox()->index(), 1);
    EXPECT_EQ(a->getALBox()->colliders().count(), 1);
}

// The request names a node that already has a box and two that have none. Processing leaves the
// first box in place, gives the extra nodes boxes in the order they were pushed, and clears both
// the queue and the template box.
TEST_F(Collision, RequestsGiveStaticBoxesOnceAndKeepAnOwnerBox) {
    eRef<Owner> node = new Owner("node"), extra1 = new Owner("extra1"), extra2 = new Owner("extra2");
    const float bounds[6] = {0, 0, 0, 4, 4, 4};
    eALBox* kept = eALBox::setUp(node, bounds, eALBox::STATIC_BOX_OWNER);
    eRef<AxisListEntryRequest> request = new AxisListEntryRequest;
    request->node = node;
    request->extraNodes.push(extra1);
    request->extraNodes.push(extra2);
    for (int i = 0; i < 6; ++i)
        request->bounds[i] = bounds[i];
    mgr.addRequest(request);
    // The template has to be set before processRequests(), which uses it up: it is null
    // afterwards.
    mgr.setTemplateBox(kept);
    mgr.processRequests();
    EXPECT_EQ(node->getALBox(), kept);
    ASSERT_NE(extra1->getALBox(), nullptr);
    EXPECT_EQ(extra1->getALBox()->group(), eALBox::STATIC_BOX);
    EXPECT_EQ(extra2->getALBox()->group(), eALBox::STATIC_BOX);
    EXPECT_EQ(mgr.requestCount(), 0);
    EXPECT_EQ(mgr.templateBox(), nullptr);
    // Static boxes take their ids at the end of the table.
    EXPECT_EQ(extra1->getALBox()->index(), 1);
    EXPECT_EQ(extra2->getALBox()->index(), 2);
}

TEST_F(Collision, ResetEmptiesTheListsAndStartsIdsAtZero) {
    eRef<Owner> a = new Owner("a"), b = new Owner("b");
    box(a, 0, 2);
    box(b, 1, 3);
    // The owners still hold their boxes here, so reset() has to unlink them as well as empty the
    // lists; otherwise their entries would point at neighbours no longer in any list.
    mgr.reset();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(mgr.axisList(axis).isEmpty());
    EXPECT_FALSE(a->getALBox()->isInLists());
    EXPECT_EQ(mgr.allocId(false), 0);
}

// The inner scope ends the manager before the box. The box must come out unlinked, because its
// entries would otherwise point at guards inside a destroyed object, and dropping it later would
// follow them.
TEST_F(Collision, ABoxOutlivingItsManagerForgetsIt) {
    eRef<Owner> a = new Owner("a");
    {
        eCollisionMgr scoped;
        eCollisionMgr::setCurrent(&scoped);
        box(a, 0, 1);
        EXPECT_TRUE(a->getALBox()->isInLists());
    }
    EXPECT_FALSE(a->getALBox()->isInLists());
    eCollisionMgr::setCurrent(&mgr);
    a->setALBox(nullptr);
}

// Boxes moved at random against a brute-force oracle: after every move the pair cells and the
// colliders agree with direct interval tests, the lists stay whole and sorted, and every box is
// found on every axis.
TEST_F(Collision, RandomMovesAgreeWithBruteForceAndKeepTheListsWhole) {
    std::uint32_t seed = 12345;
    // A linear congruential step on a fixed seed, so the sequence of values repeats on every run;
    // unsigned overflow is the modulus. Bits 16 to 30 give 0 to 32767, scaled to 0 up to range
    // inclusive. The first call yields 21468, which for a range of 100 is about 65.5.
    auto next = [&seed](float range) {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f * range;
    };
    std::vector<eRef<Owner>> owners;
    for (int i = 0; i < 24; ++i) {
        // Every third owner, from o0 on, is geometry, so pairs of both kinds occur and the
        // collider check below sees boxes that must list nobody.
        owners.push_back(new Owner(("o" + std::to_string(i)).c_str(), nullptr, i % 3 != 0));
        float x = next(100), y = next(100), z = next(100);
        const float bounds[6] = {x, y, z, x + next(20), y + next(20), z + next(20)};
        eALBox::setUp(owners.back(), bounds, eALBox::STATIC_GEOMETRY);
    }
    auto overlaps = [](const eBox3& a, const eBox3& b) {
        // A minimum equal to the other's maximum lies below it: the pair overlaps on that axis.
        return a.minimum.x <= b.maximum.x && b.minimum.x <= a.maximum.x && a.minimum.y <= b.maximum.y &&
               b.minimum.y <= a.maximum.y && a.minimum.z <= b.maximum.z && b.minimum.z <= a.maximum.z;
    };
    for (int step = 0; step < 400; ++step) {
        eALBox* moving = owners[std::size_t(step % 24)]->getALBox();
        // Which of two equal coordinates lies below depends on how they met: the oracle keeps to
        // distinct ones.
        float x = next(100), y = next(100), z = next(100);
        moving->setBounds(ePoint3(x, y, z), ePoint3(x + next(30), y + 0.5f + next(20), z + 0.5f + next(20)));
        // All 276 pairs are checked after each move, not just those of the moved box, so damage to
        // a neighbour's cell shows up at the step that caused it.
        for (std::size_t i = 0; i < owners.size(); ++i)
            for (std::size_t j = i + 1; j < owners.size(); ++j) {
                eALBox* a = owners[i]->getALBox();
                eALBox* b = owners[j]->getALBox();
                bool expected = overlaps(a->getBox(), b->getBox()) || overlaps(b->getBox(), a->getBox());
                bool both = (a->pairCell(b) & eALBox::OVERLAP_ALL) == eALBox::OVERLAP_ALL;
                ASSERT_EQ(both, expected) << "step " << step << " pair " << i << "," << j;
                bool listed = a->colliders().find(owners[j].get()) >= 0;
                ASSERT_EQ(listed, expected && a->group() == eALBox::DYNAMIC) << "step " << step;
            }
        for (int axis = 0; axis < 3; ++axis) {
            mgr.checkCycles(axis, "oracle");
            const eAxisList& list = mgr.axisList(axis);
            // The first entry is compared with the head guard, so this also demands that the
            // guard's value is not above any real coordinate.
            for (const eAxisEntry* e = list.head.next; e != &list.tail; e = e->next)
                ASSERT_LE(e->prev->value, e->value);
        }
    }
    for (const eRef<Owner>& owner : owners)
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_EQ(mgr.findBox(axis, owner->getALBox()->index()), owner->getALBox());
    EXPECT_EQ(mgr.findBox(0, 999), nullptr);
    for (int axis = 0; axis < 3; ++axis) {
        mgr.removeGuards(axis);
        EXPECT_TRUE(mgr.axisList(axis).isEmpty());
        // Entries go in pairs by axis, the minimum at 2 * axis and the maximum after it. Removing
        // the guards also clears the links of the boxes' own entries.
        EXPECT_EQ(owners[0]->getALBox()->entry(2 * axis).next, nullptr);
    }
}

TEST_F(Collision, ABrokenListIsFatalAndNamesBothOwners) {
    QuietFatalReports quiet;
    eRef<Owner> a = new Owner("alpha"), b = new Owner("beta");
    box(a, 0, 2);
    box(b, 5, 7);
    eAxisEntry& aMax = a->getALBox()->entry(1);
    eAxisEntry* after = aMax.next;
    // On x the order is a's 0 and 2, then b's 5 and 7. Pointing the entry at 5 back to the head
    // makes it disagree with a's maximum, whose next it still is, and the report names the owners
    // on both sides of that break.
    after->prev = &mgr.axisList(0).head;
    std::string message;
    std::string printed = stdoutOf([&] { message = fatalMessage([&] { mgr.checkCycles(0, "test"); }); });
    EXPECT_EQ(message, "test: cycle in axis list: alpha / beta");
    EXPECT_EQ(printed.substr(0, 1), "\n");
    EXPECT_EQ(fatalMessage([&] { mgr.removeGuards(0); }), "removeGuards: cycle in axis list: alpha / beta");
    after->prev = &aMax;

    // A list whose links run in a circle is caught by the walk's length.
    eAxisEntry* tailBefore = mgr.axisList(1).tail.prev;
    tailBefore->next = mgr.axisList(1).head.next;
    // Last entry and first entry now point at each other, so every next still matches its prev and
    // the neighbour check finds nothing wrong. Only counting steps can end this walk.
    mgr.axisList(1).head.next->prev = tailBefore;
    EXPECT_NE(fatalMessage([&] { mgr.checkCycles(1, "loop"); }).find("loop: cycle in axis list"),
              std::string::npos);
    tailBefore->next = &mgr.axisList(1).tail;
    mgr.axisList(1).head.next->prev = &mgr.axisList(1).head;
    mgr.checkCycles(1, "mended");
}

TEST_F(Collision, PairDumpsSpellTheCellsOfStaticBoxes) {
    eRef<Owner> owner = new Owner("owner"), twin = new Owner("twin"), mover = new Owner("mover");
    const float bounds[6] = {0, 0, 0, 4, 4, 4};
    eALBox* kept = eALBox::setUp(owner, bounds, eALBox::STATIC_BOX_OWNER);
    eRef<AxisListEntryRequest> request = new AxisListEntryRequest;
    request->node = owner;
    request->extraNodes.push(twin);
    for (int i = 0; i < 6; ++i)
        request->bounds[i] = bounds[i];
    mgr.addRequest(request);
    mgr.setTemplateBox(kept);
    mgr.processRequests();
    // Against the static boxes at 0 to 4 this one shares x from 3 to 4 and y from 0 to 1, but
    // starts at 5 on z, so two of the three overlap words are printed.
    const float near[6] = {3, 0, 5, 5, 1, 6};
    eALBox::setUp(mover, near, eALBox::STATIC_GEOMETRY);
    std::ostringstream out;
    mover->getALBox()->dumpPairs(out, "pairs: ");
    EXPECT_EQ(out.str(),
              "pairs: owner[0] : eALBox::OVERLAP_X eALBox::OVERLAP_Y  | twin[1] : eALBox::OVERLAP_X "
              "eALBox::OVERLAP_Y \n");
    std::ostringstream first;
    // The box with id 0 has no lower ids and thus an empty row, which leaves just the title and
    // the newline.
    kept->dumpPairs(first, "none");
    EXPECT_EQ(first.str(), "none\n");
    // The touch bit gets no word here, while a full overlap gets its own word after the three
    // axes.
    EXPECT_EQ(eALBox::cellWords(eALBox::OVERLAP_ALL | eALBox::TOUCHING),
              "eALBox::OVERLAP_X eALBox::OVERLAP_Y eALBox::OVERLAP_Z eALBox::OVERLAP_ALL ");
}

TEST_F(Collision, DebugLooksFollowKeyJGroupsAndNames) {
    eRef<Owner> actor = new Owner("hero"), thing = new Owner("thing", nullptr, false);
    // This owner differs from the other geometry in its name, and that is enough to have it drawn
    // in white with key J off.
    eRef<Owner> staticGroup = new Owner("#static albox of fence", nullptr, false);
    box(actor, 0, 1);
    box(thing, 0, 1);
    box(staticGroup, 0, 1);
    struct Case {
        const char* what;
        Owner* owner;
        bool keyJ, actorsOnly, names, disabled;
        bool drawn;
        ePoint4 colour;
        const char* label;
    };
    const ePoint4 white(1, 1, 1, 1), cyan(0, 1, 1, 1);
    const Case cases[] = {
        {"key J off", thing, false, false, false, false, false, cyan, ""},
        {"geometry", thing, true, false, false, false, true, cyan, ""},
        {"an actor", actor, true, false, true, false, true, white, "hero"},
        {"a disabled actor", actor, true, false, true, true, true, white, "[disabled]hero"},
        {"actors only", thing, true, true, false, false, false, cyan, ""},
        {"a static group without key J", staticGroup, false, false, false, false, true, white, ""},
    };
    for (const Case& c : cases) {
        eALBox::DebugLook look;
        ASSERT_EQ(c.owner->getALBox()->debugLook(c.keyJ, c.actorsOnly, c.names, c.disabled, look), c.drawn)
            << c.what;
        if (!c.drawn)
            continue;
        // White and cyan differ only in x, so this is the check that tells them apart.
        EXPECT_EQ(look.colour.x, c.colour.x) << c.what;
        EXPECT_EQ(look.colour.z, c.colour.z) << c.what;
        EXPECT_EQ(look.label, c.label) << c.what;
        EXPECT_EQ(look.box.maximum.x, 1.0f) << c.what;
    }
}

TEST_F(Collision, KeyLPrintsEachTouchChange) {
    eRef<Owner> a = new Owner("a"), holder = new Owner("holder");
    eRef<Owner> child = new Owner("child", holder);
    box(a, 0, 2);
    box(holder, 1, 3);
    setDebugKeyCount('L', 1);
    std::string printed = stdoutOf([&] {
        a->getALBox()->setTouching(child, true);
        a->getALBox()->setTouching(child, true);
        // Ending the touch through holder clears the bit that the child's touch set, since both go
        // to holder's box. The repeated touch before it prints nothing.
        a->getALBox()->setTouching(holder, false);
    });
    clearDebugKeyCount('L');
    EXPECT_EQ(printed, "touch : child ---> a no albox at : child\nuntouch : holder ---> a\n");
}

TEST(SurfaceMaterial, NamesAndOldWords) {
    eSurfaceMaterial floor;
    floor.kind = eSurfaceMaterial::KINDS[0].value;
    floor.step = eSurfaceMaterial::STONE;
    EXPECT_EQ(floor.getName(), "<NORMAL><STONE>");
    eSurfaceMaterial ice{eSurfaceMaterial::KINDS[1].value, eSurfaceMaterial::SNOW, 0};
    EXPECT_EQ(ice.getName(), "<ICE><SNOW>");
    // A step value without a name of its own is left out of the text, and the kind stands alone.
    ice.step = 2;
    EXPECT_EQ(ice.getName(), "<ICE>");
    EXPECT_EQ(eSurfaceMaterial::KINDS[9].value & (eSurfaceMaterial::WATER | eSurfaceMaterial::HURTS),
              eSurfaceMaterial::WATER | eSurfaceMaterial::HURTS);
}

} // namespace
