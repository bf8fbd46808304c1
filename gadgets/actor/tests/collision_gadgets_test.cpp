#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/geometry.h"
#include "gadgets/actor/albox_rebuilder.h"
#include "gadgets/actor/contact_notifier.h"
#include "gadgets/actor/isect_gadgets.h"
#include "gadgets/actor/tests/collision_fixture.h"
#include "testing/output_capture.h"

#include <cmath>

namespace {

constexpr std::uint32_t DESTROYABLE = 0x80000000;
constexpr std::uint32_t HURT_OBJECT = 0x20000007;

void expectBox(const eALBox* box, const ePoint3& minimum, const ePoint3& maximum) {
    eBox3 b = box->getBox();
    EXPECT_NEAR(b.minimum.x, minimum.x, 1e-3f);
    EXPECT_NEAR(b.minimum.y, minimum.y, 1e-3f);
    EXPECT_NEAR(b.minimum.z, minimum.z, 1e-3f);
    EXPECT_NEAR(b.maximum.x, maximum.x, 1e-3f);
    EXPECT_NEAR(b.maximum.y, maximum.y, 1e-3f);
    EXPECT_NEAR(b.maximum.z, maximum.z, 1e-3f);
}

using BoxRebuilderTest = CollisionFixture;

// The box never shrinks below its initial half size, grows symmetrically about the actor, and a
// disabled node brings back the initial size centred where the actor is now.
TEST_F(BoxRebuilderTest, KeepsOrGrowsSymmetricallyAndRestoresCentredOnTheActor) {
    HearingActor* actor = addActor("door", ePoint3(100, 0, 0));
    // The box starts off-centre: 20 to the left, 80 to the right.
    actor->getALBox()->setBounds(ePoint3(80, -50, -50), ePoint3(180, 50, 50));
    auto* geo = new eGeometry(eString("leaf"), actor, nullptr);
    geo->setLocalBox(eBox3(ePoint3(-10, -10, -10), ePoint3(10, 10, 10)));
    eRef<eALBoxRebuilder> rebuilder(new eALBoxRebuilder);
    rebuilder->begin(actor, nullptr);
    rebuilder->geoNode = geo;

    // Half of (100 - 20) ... the initial half extent is halfMax - halfMin = 50 on x and y.
    rebuilder->update(nullptr);
    expectBox(actor->getALBox(), ePoint3(50, -50, -50), ePoint3(150, 50, 50));

    geo->setLocalBox(eBox3(ePoint3(-10, -10, -10), ePoint3(200, 30, 70)));
    rebuilder->update(nullptr);
    expectBox(actor->getALBox(), ePoint3(-100, -50, -70), ePoint3(300, 50, 70));

    moveActor(actor, ePoint3(500, 0, 0));
    geo->setEnabled(false);
    rebuilder->update(nullptr);
    expectBox(actor->getALBox(), ePoint3(450, -50, -50), ePoint3(550, 50, 50));
    EXPECT_TRUE(rebuilder->atInitialSize);
}

class IsectGadgetTest : public CollisionFixture {
protected:
    // A digger at the origin whose shape reaches 30 around it, and walls of every kind that matter
    // at x = 20 (touched) and far away.
    void buildLevel(bool withDestroyable) {
        if (withDestroyable) {
            addWallAtX("crackedWall", 20, -100, 200, DESTROYABLE);
            addWallAtX("farCracked", 900, -100, 200, DESTROYABLE);
        }
        addWallAtX("stoneWall", 25, -100, 200);
        addWallAtX("hotWall", 22, -100, 200, HURT_OBJECT);
        addTriangles("bareWall", {{24, -50, -100}, {24, 50, -100}, {24, 0, 200}}, 0, false);
        digger = addActor("digger", ePoint3(0, 0, 0), 1000);
        collideWithAll(digger);
    }
    template <class G>
    eRef<G> start(G* gadget) {
        eRef<G> held(gadget);
        held->setName(eString("dig"));
        stderrOf([&] { held->begin(digger, nullptr); });
        return held;
    }
    HearingActor* digger = nullptr;
};

TEST_F(IsectGadgetTest, CylinderDestroysOnlyDestroyableMeshesItTouches) {
    for (bool withDestroyable : {true, false}) {
        SCOPED_TRACE(withDestroyable);
        SetUp();
        buildLevel(withDestroyable);
        auto* node = new eCylNode(30.0f, 100.0f);
        node->setName(eString("digCylinder"));
        digger->attachChild(node);
        auto gadget = start(new eCylinderIsectGadget);
        gadget->node = node;
        gadget->isectAll();
        if (withDestroyable)
            EXPECT_EQ(heardOf("destroy"), std::vector<std::string>{"crackedWall.destroy"});
        else
            EXPECT_TRUE(heardOf("destroy").empty());
        colliders.clear();
        actors.clear();
    }
}

TEST_F(IsectGadgetTest, SphereDestroysEveryTouchedMeshWhenNotOnlyDestroyable) {
    buildLevel(true);
    auto* node = new eSphNode(30.0f);
    digger->attachChild(node);
    auto gadget = start(new eSphereIsectGadget);
    gadget->node = node;
    gadget->isectAll();
    EXPECT_EQ(heardOf("destroy"), std::vector<std::string>{"crackedWall.destroy"});

    theHeard.clear();
    gadget->isectOnlyDestroyable = false;
    gadget->isectAll();
    EXPECT_EQ(heardOf("destroy"), (std::vector<std::string>{"crackedWall.destroy", "stoneWall.destroy",
                                                            "hotWall.destroy", "bareWall.destroy"}));
}

TEST_F(IsectGadgetTest, WithoutANodeOnlyWarns) {
    buildLevel(true);
    auto cylinder = start(new eCylinderIsectGadget);
    std::string warned = stderrOf([&] { cylinder->isectAll(); });
    EXPECT_TRUE(contains(
        warned, "Node was not set. Use 'dig.setCylinder( Ref<eCylNode> )' or 'prop dig.cylinderName'"))
        << warned;
    auto sphere = start(new eSphereIsectGadget);
    warned = stderrOf([&] { sphere->isectAll(); });
    EXPECT_TRUE(
        contains(warned, "Node was not set. Use 'dig.setSphere( Ref<eSphNode> )' or 'prop dig.sphereName'"))
        << warned;
    EXPECT_TRUE(theHeard.empty());
}

TEST_F(IsectGadgetTest, TheShapeNodeIsFoundByNamePrefix) {
    buildLevel(true);
    auto* node = new eCylNode(30.0f, 100.0f);
    node->setName(eString("DigCylinder_01"));
    digger->attachChild(node);
    auto gadget = start(new eCylinderIsectGadget);
    EXPECT_EQ(gadget->node, nullptr);
    gadget->end(digger, nullptr);
    eRef<Script> script(new Script(eString("digger")));
    // Without a declaring state the default name finds nothing and is no error.
    EXPECT_EQ(stderrOf([&] { gadget->begin(digger, nullptr); }).find("cant find"), std::string::npos);
}

class GenericIsectTest : public CollisionFixture {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        crate = new Script(eString("Crate"));
        rock = new Script(eString("Rock"));
    }
    eRef<Script> crate;
    eRef<Script> rock;
};

// r and h play no part: every collider of the kind hears the message, however far; others do not.
TEST_F(GenericIsectTest, EveryActorOfTheKindAmongTheCollidersHearsTheMessage) {
    addActor("near", ePoint3(10, 0, 0), 50, crate.get());
    addActor("far", ePoint3(5000, 0, 9000), 50, crate.get());
    addActor("rock", ePoint3(20, 0, 0), 50, rock.get());
    addActor("bare", ePoint3(30, 0, 0));
    addFloor("floor", 0.0f);
    HearingActor* caller = addActor("caller", ePoint3(0, 0, 0), 100);
    collideWithAll(caller);
    eRef<eGenericIsectAction> gadget(new eGenericIsectAction);
    gadget->begin(caller, nullptr);
    gadget->actorKind = "Crate";
    gadget->actorMessage = "wake";
    gadget->r = 1.0f;
    gadget->h = 1.0f;
    gadget->updateAllObjectsAround();
    EXPECT_EQ(heardOf("wake"), (std::vector<std::string>{"near.wake", "far.wake"}));
    gadget->end(caller, nullptr);
}

// The first handler takes the other crates out of the caller's box and lets one of them go; every
// crate that was among the colliders when the query ran still hears the message once.
TEST_F(GenericIsectTest, HandlersThatRemoveBoxesDoNotDisturbTheSend) {
    HearingActor* first = addActor("first", ePoint3(10, 0, 0), 50, crate.get());
    addActor("second", ePoint3(20, 0, 0), 50, crate.get());
    addActor("third", ePoint3(30, 0, 0), 50, crate.get());
    HearingActor* caller = addActor("caller", ePoint3(0, 0, 0), 100);
    collideWithAll(caller);
    first->onMessage = [&](eMsg&) {
        for (int i = 1; i < 3; ++i)
            caller->getALBox()->removeCollider(actors[i]->getALBox());
        actors.erase(actors.begin() + 1);
    };
    eRef<eGenericIsectAction> gadget(new eGenericIsectAction);
    gadget->begin(caller, nullptr);
    gadget->actorKind = "Crate";
    gadget->actorMessage = "wake";
    gadget->updateAllObjectsAround();
    EXPECT_EQ(heardOf("wake"), (std::vector<std::string>{"first.wake", "second.wake", "third.wake"}));
    gadget->end(caller, nullptr);
}

class ContactNotifierTest : public CollisionFixture {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        hero = addActor("hero", ePoint3(0, 0, 0));
        notifier = new eContactNotifier;
        notifier->begin(hero, nullptr);
    }
    void TearDown() override { notifier->end(hero, nullptr); }
    // One hero frame with the given contacts; what the console showed.
    std::string frame(std::initializer_list<ePoint3> directions, eQuat& rotation) {
        return stdoutOf([&] {
            notifier->beginFrame();
            for (const ePoint3& d : directions)
                notifier->reportContact(d, rotation);
            notifier->endFrame(rotation);
        });
    }
    HearingActor* hero = nullptr;
    eRef<eContactNotifier> notifier;
};

// The hero faces -y; its left is +x. A push from +x (a wall on the hero's right side pushes towards
// -x) is classified by the sign of its side component against cos(90 - threshold).
TEST_F(ContactNotifierTest, ClassifiesFrontAndSidesAtTheThreshold) {
    struct Case {
        float threshold;
        ePoint3 direction;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {30.0f, {0, 1, 0}, eContactNotifier::FRONT},
        {30.0f, {1, 0, 0}, eContactNotifier::RIGHT},
        {30.0f, {-1, 0, 0}, eContactNotifier::LEFT},
        {30.0f, {0.3f, 1, 0}, eContactNotifier::FRONT},
        // Exactly on the threshold (cos 0 = 1): a side contact, not a front one.
        {90.0f, {1, 0, 0}, eContactNotifier::RIGHT},
        {90.0f, {-1, 0, 0}, eContactNotifier::LEFT},
        {90.0f, {0.99f, 0.01f, 0}, eContactNotifier::FRONT},
        {30.0f, {0, 0, 0}, 0u},
    };
    for (const Case& c : cases) {
        notifier->frontAngleThreshold = c.threshold;
        notifier->beginFrame();
        notifier->reportContact(c.direction, eQuat::identity());
        EXPECT_EQ(notifier->contacts, c.expected) << c.threshold << " " << c.direction.x;
    }
}

TEST_F(ContactNotifierTest, ALastingContactSendsOneEventAndOneOff) {
    eQuat rotation = eQuat::identity();
    std::string console;
    for (int i = 0; i < 4; ++i)
        console += frame({ePoint3(-1, 0, 0)}, rotation);
    EXPECT_TRUE(notifier->status(eString("leftContact"), nullptr));
    EXPECT_FALSE(notifier->status(eString("rightContact"), nullptr));
    console += frame({ePoint3(0, 1, 0)}, rotation);
    console += frame({}, rotation);
    EXPECT_EQ(theHeard, (std::vector<std::string>{"hero.leftContact", "hero.frontContact",
                                                  "hero.leftContactOff", "hero.frontContactOff"}));
    EXPECT_EQ(console, "leftContact\nfrontContact\nleftContactOff\nfrontContactOff\n");
}

// With rotation allowed a left contact turns the hero by +rotationStep degrees (in 16-bit angle
// units, truncated) each frame, a right one the other way; a front one not at all.
TEST_F(ContactNotifierTest, SideContactsTurnTheHeroWhenAllowed) {
    notifier->allowRotationModification = true;
    notifier->rotationStep = 3.0f;
    struct Case {
        ePoint3 direction;
        float degrees;
    };
    for (const Case& c : {Case{{-1, 0, 0}, 3.0f}, Case{{1, 0, 0}, -3.0f}, Case{{0, 1, 0}, 0.0f}}) {
        eQuat rotation = eQuat::identity();
        frame({c.direction}, rotation);
        ePoint3 facing = rotation.rotate(ePoint3(0, -1, 0));
        float turned = std::atan2(-facing.x, -facing.y) * 180.0f / 3.14159265f;
        float expected = float(std::int32_t(c.degrees * 182.04445f)) / 182.04445f;
        EXPECT_NEAR(std::fabs(turned), std::fabs(expected), 1e-3f) << c.degrees;
        EXPECT_EQ(turned == 0.0f, expected == 0.0f);
    }
    notifier->allowRotationModification = false;
    eQuat rotation = eQuat::identity();
    frame({ePoint3(-1, 0, 0)}, rotation);
    EXPECT_FLOAT_EQ(rotation.w, 1.0f);
}

} // namespace

#include "gadgets/actor/trace_gadget.h"
#include "script/runtime/actor/runtime_link.h"

namespace {

constexpr std::uint32_t GIRAFFE_WATER = 0x1000000A;

class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

class TraceGadgetTest : public CollisionFixture {
protected:
    void SetUp() override {
        CollisionFixture::SetUp();
        setRuntimeLink(&link);
    }
    void TearDown() override {
        if (gadget)
            gadget->end(watcher, nullptr);
        setRuntimeLink(nullptr);
    }
    // The watcher at (0, 0, 100) with a box of half size 1000 over everything built so far.
    eTraceGadget& start() {
        watcher = addActor("watcher", ePoint3(0, 0, 100), 1000);
        collideWithAll(watcher);
        gadget = new eTraceGadget;
        gadget->begin(watcher, nullptr);
        return *gadget;
    }
    bool status(const char* name) { return gadget->status(eString(name), nullptr); }

    HeroLink link;
    HearingActor* watcher = nullptr;
    eRef<eTraceGadget> gadget;
};

// Axis numbers 0 and 1 both trace along +x, 2 along +y, any other number nowhere; -1 traces up, a
// negative length straight down. Hits at or below the end's height count as below, so a level trace
// meets its wall below and a downward one its floor above.
TEST_F(TraceGadgetTest, TheAxisNumberChoosesTheDirection) {
    addWallAtX("wall", 200, -1000, 1000);
    addFloor("floor", 0.0f);
    eTraceGadget& trace = start();
    struct Case {
        float axis;
        float length;
        ePoint3 end;
        bool collision;
        bool below;
    };
    const Case cases[] = {
        {0.0f, 500.0f, {500, 0, 100}, true, true},   {1.0f, 500.0f, {500, 0, 100}, true, true},
        {1.9f, 500.0f, {500, 0, 100}, true, true},   {2.0f, 500.0f, {0, 500, 100}, false, false},
        {6.0f, 500.0f, {0, 0, 100}, false, false},   {-2.0f, 500.0f, {0, 0, 100}, false, false},
        {-1.0f, -500.0f, {0, 0, -400}, true, false}, {-1.0f, 50.0f, {0, 0, 150}, false, false},
    };
    for (const Case& c : cases) {
        trace.traceAxsis = c.axis;
        trace.traceLength(c.length);
        SCOPED_TRACE(c.axis);
        EXPECT_NEAR(trace.trace.end.x, c.end.x, 1e-3f);
        EXPECT_NEAR(trace.trace.end.y, c.end.y, 1e-3f);
        EXPECT_NEAR(trace.trace.end.z, c.end.z, 1e-3f);
        EXPECT_EQ(status("isCollision"), c.collision);
        EXPECT_EQ(status("isAnyPoint"), c.below);
    }
}

// The surface 200 above the watcher lies below the end of an upward trace of 500.
TEST_F(TraceGadgetTest, WaterPointNeedsAHitBelowWithTheWaterBit) {
    struct Case {
        bool floor;
        std::uint32_t kind;
        bool water;
    };
    for (const Case& c : {Case{true, GIRAFFE_WATER, true}, Case{true, 0x0, false},
                          Case{true, HURT_OBJECT, false}, Case{false, GIRAFFE_WATER, false}}) {
        SCOPED_TRACE(c.kind);
        TearDown();
        colliders.clear();
        actors.clear();
        gadget = nullptr;
        SetUp();
        if (c.floor)
            addFloor("pond", 300.0f, 0, 0, 5000, c.kind);
        eTraceGadget& trace = start();
        trace.traceLength(500.0f);
        EXPECT_EQ(status("isWaterPoint"), c.water);
        EXPECT_EQ(status("isAnyPoint"), c.floor);
    }
}

// Only the colliders of the watcher's box are tested: a hero outside it is seen (after the warning)
// unless something in the box stands between.
TEST_F(TraceGadgetTest, LineOfSightToTheHeroWarnsWhenTheBoxIsTooSmall) {
    HearingActor* hero = addActor("hero", ePoint3(3000, 0, 30));
    hero->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    link.hero = hero;
    start();
    std::string warned;
    bool seen = false;
    warned = stderrOf([&] { seen = status("canTraceToHero"); });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(contains(warned, "albox is too small")) << warned;

    // A wall in the box between them, and the same test from the watcher to the hero node.
    eTriMesh* wall = addWallAtX("wall", 500, -1000, 1000);
    watcher->getALBox()->addCollider(wall->getALBox());
    stderrOf([&] { seen = status("canTraceToHero"); });
    EXPECT_FALSE(seen);
    stderrOf([&] { seen = gadget->status(eString("canTraceTo"), hero); });
    EXPECT_FALSE(seen);
}

} // namespace
