#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "engine/world/surface_material.h"
#include "lang/archive.h"
#include "lang/msg.h"

#include <gtest/gtest.h>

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
        static constinit eTypeInfo actor{"TestActor", 0x07EA0000,   &eRefCounter::typeInfo,
                                         nullptr,     noMsgHandler, eTypeInfo::CONCRETE};
        return _dynamic ? &actor : &eRefCounter::typeInfo;
    }

    eALBoxOwner* getALBoxParent() const override { return _parent; }
    const char* ownerName() const override { return _name.c_str(); }
    int handleMsg(eMsg* msg) override {
        const eRefMsg* ref = static_cast<const eRefMsg*>(msg);
        received.push_back(std::string(msg->name().c_str()) + " " +
                           static_cast<Owner*>(ref->object())->ownerName());
        return 1;
    }

    std::vector<std::string> received;

private:
    std::string _name;
    Owner* _parent;
    bool _dynamic;
};

// Makes the manager current for the test's length.
class Collision : public ::testing::Test {
protected:
    void SetUp() override { eCollisionMgr::setCurrent(&mgr); }
    void TearDown() override { eCollisionMgr::setCurrent(nullptr); }

    eALBox* box(Owner* owner, float x0, float x1) {
        const float bounds[6] = {x0, 0, 0, x1, 1, 1};
        return eALBox::setUp(owner, bounds, eALBox::STATIC_GEOMETRY);
    }

    eCollisionMgr mgr;
};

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
    mgr.createBox(a, bounds);
    EXPECT_EQ(a->getALBox()->index(), 0);
    box(b, 5, 6);
    EXPECT_EQ(b->getALBox()->index(), 1);
}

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

    bb->setCenter(ePoint3(1.5f, 0.5f, 0.5f));
    EXPECT_EQ(ba->pairCell(bb), eALBox::OVERLAP_ALL);
    EXPECT_EQ(ba->colliders().count(), 2);
    EXPECT_EQ(bb->colliders().count(), 2);
    EXPECT_EQ(bb->getBox().minimum.x, 0.5f);

    bb->setTouching(a, true);
    bb->setTouching(a, true);
    EXPECT_EQ(a->received, (std::vector<std::string>{"touch b"}));
    EXPECT_EQ(b->received, (std::vector<std::string>{"touch a"}));
    // Moving across and beyond in one step ends the overlap and the touch.
    bb->setCenter(ePoint3(50.0f, 0.5f, 0.5f));
    EXPECT_EQ(ba->pairCell(bb), eALBox::OVERLAP_Y | eALBox::OVERLAP_Z);
    EXPECT_EQ(ba->colliders().count(), 1);
    EXPECT_EQ(b->received.back(), "untouch a");
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(mgr.axisList(axis).count(), 6);
}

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
        eCollisionMgr::setCurrent(&local);
        eRef<Owner> a = new Owner("a"), b = new Owner("b");
        box(a, 0, 10);
        box(b, c.x0, c.x1);
        EXPECT_EQ((a->getALBox()->pairCell(b->getALBox()) & eALBox::OVERLAP_X) != 0, c.overlapsX) << c.what;
        a->setALBox(nullptr);
        b->setALBox(nullptr);
    }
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
    moving->setBounds(ePoint3(-20, 0, 0), ePoint3(0, 1, 1));
    EXPECT_FALSE(a->getALBox()->pairCell(moving) & eALBox::OVERLAP_X);
}

TEST_F(Collision, TouchReportsUseTheNearestBoxedAncestor) {
    eRef<Owner> a = new Owner("a"), holder = new Owner("holder");
    eRef<Owner> child = new Owner("child", holder);
    eRef<Owner> lonely = new Owner("lonely");
    box(a, 0, 2);
    box(holder, 1, 3);
    a->getALBox()->setTouching(child, true);
    EXPECT_TRUE(a->getALBox()->isTouching(holder->getALBox()));
    EXPECT_EQ(child->received, (std::vector<std::string>{"touch a"}));
    EXPECT_EQ(a->received, (std::vector<std::string>{"touch child"}));
    a->getALBox()->setTouching(lonely, true);
    EXPECT_TRUE(lonely->received.empty());
}

TEST_F(Collision, RemovingAColliderThatIsNotListedChangesNothing) {
    eRef<Owner> a = new Owner("a"), b = new Owner("b"), c = new Owner("c");
    box(a, 0, 2);
    box(b, 1, 3);
    box(c, 50, 60);
    ASSERT_EQ(a->getALBox()->colliders().count(), 1);
    a->getALBox()->removeCollider(c->getALBox());
    EXPECT_EQ(a->getALBox()->colliders().count(), 1);
}

TEST_F(Collision, LeavingTheListsFreesTheIdAndTheColliders) {
    eRef<Owner> a = new Owner("a"), b = new Owner("b");
    box(a, 0, 2);
    box(b, 1, 3);
    b->setALBox(nullptr);
    EXPECT_EQ(a->getALBox()->colliders().count(), 0);
    EXPECT_EQ(mgr.boxAt(1), nullptr);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(mgr.axisList(axis).count(), 2);
    eRef<Owner> c = new Owner("c");
    box(c, 1, 3);
    EXPECT_EQ(c->getALBox()->index(), 1);
    EXPECT_EQ(a->getALBox()->colliders().count(), 1);
}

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
    mgr.reset();
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(mgr.axisList(axis).isEmpty());
    EXPECT_FALSE(a->getALBox()->isInLists());
    EXPECT_EQ(mgr.allocId(false), 0);
}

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

TEST(SurfaceMaterial, NamesAndOldWords) {
    eSurfaceMaterial floor;
    floor.kind = eSurfaceMaterial::KINDS[0].value;
    floor.step = eSurfaceMaterial::STONE;
    EXPECT_EQ(floor.getName(), "<NORMAL><STONE>");
    eSurfaceMaterial ice{eSurfaceMaterial::KINDS[1].value, eSurfaceMaterial::SNOW, 0};
    EXPECT_EQ(ice.getName(), "<ICE><SNOW>");
    ice.step = 2;
    EXPECT_EQ(ice.getName(), "<ICE>");
    EXPECT_EQ(eSurfaceMaterial::KINDS[9].value & (eSurfaceMaterial::WATER | eSurfaceMaterial::HURTS),
              eSurfaceMaterial::WATER | eSurfaceMaterial::HURTS);
}

} // namespace
