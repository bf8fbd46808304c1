// The magnet: its reach to the first obstacle and the trunk it bends, the drain of another hero in
// its cone at most every five seconds, what the cone query does to mines and medals, and the
// fatal set-up errors.
#include "engine/app/net_link.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/extra_albox.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/magnet.h"
#include "gadgets/items/power_up_manager_mp.h"
#include "gadgets/items/tests/combat_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr float PI = 3.14159265f;

// A network link for two players. The role is a public flag, so one object can play server or
// client from case to case.
class NetGame : public eMPGameLink {
public:
    int playerCount() const override { return 2; }
    int netIndex() const override { return 0; }
    bool isClient() const override { return client; }
    bool client = false;
};

// Sets up an owner with a magnet, a second hero and an egg whose children form a trunk. The tests
// place actors by hand, add their boxes to the extra box's colliders and step the magnet directly.
class Magnet : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        build();
    }
    // The link goes first: the setting is global, while net dies with the fixture. The extra box
    // is ended while its owner and the scene still exist.
    void TearDown() override {
        setMPGameLink(nullptr);
        extra->end(owner, nullptr);
        CombatTest::TearDown();
    }
    // A fresh scene and magnet, for each case of a table.
    void rebuild() {
        setMPGameLink(nullptr);
        // The old box must be ended on its old owner here, since build() overwrites both pointers.
        // The magnet is dropped before the box and the pool it was given.
        extra->end(owner, nullptr);
        magnet = nullptr;
        extra = nullptr;
        pool = nullptr;
        scene = new eScene();
        eScene::setCurrent(scene.get());
        build();
    }
    void build() {
        ownerManager = new ePowerUpManagerMP;
        extra = new eExtraAlbox;
        magnet = new eMagnet;
        owner = actorWith({ownerManager.get(), extra.get(), magnet.get()}, "Hero", {0, 0, 0}, 20.0f);
        otherManager = new ePowerUpManagerMP;
        other = actorWith({otherManager.get()}, "Hero", {0, 0, 5000}, 20.0f);
        // The owner comes first, which makes its index 0. begin() fails if the owner is not in
        // this list or if a hero in it has no manager.
        players.heroes = {owner, other};
        extra->begin(owner, nullptr);
        scene->collisionMgr().processRequests();

        pool = new eEggsFactory;
        egg = new Actor;
        scene->attachChild(egg, -1);
        for (int i = 0; i < eMagnet::TRUNK_NODES; ++i) {
            char name[32];
            // The root has a name of its own and the others a two-digit number, so index 3 gives
            // +BoneTraba1_03.
            std::snprintf(name, sizeof name, i == 0 ? "+Traba" : "+BoneTraba1_%.2d", i);
            trunk[i] = new eTransform(eString(name), egg);
            trunk[i]->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 10.0f * float(i), 100.0f)));
        }
        // The bare actor goes in first. It has no trunk, so begin() would fail if it searched this
        // egg instead of the last.
        pool->eggs.push(eRef<Actor>(new Actor));
        pool->eggs.push(eRef<Actor>(egg));

        magnet->extraAlbox = extra.get();
        magnet->eggsFactory = pool.get();
        magnet->begin(owner, nullptr);
        magnet->restart();
        ownerManager->magnetActive = true;
    }

    // A point `distance` from the owner, `degrees` off its facing, at the owner's height.
    ePoint3 ahead(float degrees, float distance) const {
        // The facing is the owner's local -Y axis, then turned about Z. With a facing of (0, -1),
        // 90 degrees gives (1, 0), so positive angles swing towards +X.
        const ePoint3 b = owner->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
        const float a = degrees * PI / 180.0f;
        const ePoint3 turned(b.x * std::cos(a) - b.y * std::sin(a), b.x * std::sin(a) + b.y * std::cos(a),
                             0.0f);
        return owner->getWorldSRP().position + turned * distance;
    }
    // Writes the local transform, the world transform and the box together, because the test runs
    // no scene update that would bring them into line.
    void place(Actor* actor, const ePoint3& at) {
        const eSRP srp(1.0f, eQuat::identity(), at);
        actor->setSRP(srp);
        actor->setWorldSRP(srp);
        actor->getALBox()->setBounds(at - ePoint3(20, 20, 20), at + ePoint3(20, 20, 20));
    }
    void meet(eNode* node) { extra->box()->addCollider(node->getALBox()); }
    // A sphere of radius 50 whose near side is `distance` ahead of the magnet's ray.
    void obstacleAt(float distance) {
        auto* wall = new eTransform(eString("wall"), scene.get());
        // The centre lies one radius beyond the near side: for a distance of 350 it is 400 ahead.
        // Raised by RAISE, it lies on the ray, which then meets the sphere at exactly the wanted
        // distance.
        const ePoint3 centre = ahead(0.0f, distance + 50.0f) + ePoint3(0.0f, 0.0f, eMagnet::RAISE);
        wall->setWorldSRP(eSRP(1.0f, eQuat::identity(), centre));
        const float bounds[6] = {centre.x - 60, centre.y - 60, centre.z - 60,
                                 centre.x + 60, centre.y + 60, centre.z + 60};
        new eALBox(wall, bounds);
        wall->setNoCollideFlags(0);
        auto* sphere = new eSphNode(50.0f);
        wall->attachChild(sphere);
        sphere->setNoCollideFlags(0);
        meet(wall);
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            magnet->step(1.0f / 30.0f);
    }

    eRef<ePowerUpManagerMP> ownerManager;
    eRef<ePowerUpManagerMP> otherManager;
    eRef<eExtraAlbox> extra;
    eRef<eMagnet> magnet;
    eRef<eEggsFactory> pool;
    HearingActor* owner = nullptr;
    HearingActor* other = nullptr;
    Actor* egg = nullptr;
    eTransform* trunk[eMagnet::TRUNK_NODES] = {};
    NetGame net;
};

TEST_F(Magnet, TheTrunkOfTheLastEggGetsOffsetControllers) {
    ASSERT_EQ(magnet->trunkControllers.size(), std::size_t(eMagnet::TRUNK_NODES));
    EXPECT_EQ(magnet->myIndex, 0);
    for (int i = 0; i < eMagnet::TRUNK_NODES; ++i) {
        // Controller i must sit on trunk node i, since a bend works from link to link in that
        // order.
        eExtraPosMultiCtrl* ctrl = magnet->trunkControllers[std::size_t(i)].get();
        EXPECT_EQ(trunk[i]->getSRPCtrl(), ctrl) << i;
        EXPECT_FALSE(ctrl->scaleMode) << i;
    }
}

TEST_F(Magnet, AnObstacleBendsTheTrunkAndNothingStraightensIt) {
    // Offsets left from an earlier bend are undone when nothing is in the way.
    for (auto& ctrl : magnet->trunkControllers)
        ctrl->worldOffset = ePoint3(3.0f, 3.0f, 3.0f);
    EXPECT_FLOAT_EQ(magnet->reach(), eMagnet::REACH);
    run(1);
    EXPECT_FLOAT_EQ(magnet->trunkControllers[0]->worldOffset.x, 3.0f) << "the root never moves";
    for (int i = 1; i < eMagnet::TRUNK_NODES; ++i) {
        const eExtraPosMultiCtrl& ctrl = *magnet->trunkControllers[std::size_t(i)];
        EXPECT_EQ(ctrl.worldOffset, ePoint3(0.0f, 0.0f, 0.0f)) << i;
        EXPECT_FLOAT_EQ(ctrl.scaleFactor, 1.0f) << i;
    }

    // The bend has to start from a straight trunk, root included, because a step leaves the root's
    // offset as it finds it.
    for (auto& ctrl : magnet->trunkControllers)
        ctrl->worldOffset = ePoint3(0.0f, 0.0f, 0.0f);
    obstacleAt(350.0f);
    EXPECT_NEAR(magnet->reach(), 350.0f, 0.01f);
    run(1);
    // f = 0.25 with the nodes 10 apart: each link pulls its node back by a quarter of a link,
    // counting the offset already given to the node before it.
    for (int i = 1; i < eMagnet::TRUNK_NODES; ++i) {
        const eExtraPosMultiCtrl& ctrl = *magnet->trunkControllers[std::size_t(i)];
        // Node 3 moves by 2.5 and not by 7.5: the shifts do not add up along the trunk.
        EXPECT_NEAR(ctrl.worldOffset.y, -2.5f, 1e-4f) << i;
        EXPECT_NEAR(ctrl.scaleFactor, 0.85f, 1e-6f) << i;
    }
}

TEST_F(Magnet, DrainsAHeroInItsConeAndReach) {
    struct Case {
        const char* what;
        float degrees, distance, obstacle; // obstacle below 0: none
        bool disabled, inactive, client, drained;
    };
    // The cone ends between 29 and 31 degrees, and the negative angle shows that both sides count.
    // An obstacle at 200 shields a hero at 300 but not one at 150.
    const Case cases[] = {
        {"straight ahead", 0, 300, -1, false, false, false, true},
        {"29 degrees off", 29, 300, -1, false, false, false, true},
        {"31 degrees off", 31, 300, -1, false, false, false, false},
        {"31 degrees off the other way", -31, 300, -1, false, false, false, false},
        {"behind", 180, 300, -1, false, false, false, false},
        {"beyond the obstacle", 0, 300, 200, false, false, false, false},
        {"before the obstacle", 0, 150, 200, false, false, false, true},
        {"disabled", 0, 300, -1, true, false, false, false},
        {"magnet not active", 0, 300, -1, false, true, false, false},
        {"on a client", 0, 300, -1, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a new set-up the cool-down and the messages of the case before would still
        // count. It also removes the link, so only the client case runs with one.
        rebuild();
        place(other, ahead(c.degrees, c.distance));
        meet(other);
        if (c.obstacle >= 0.0f)
            obstacleAt(c.obstacle);
        other->setFlags(eNode::ENABLED, !c.disabled);
        ownerManager->magnetActive = !c.inactive;
        net.client = c.client;
        if (c.client)
            setMPGameLink(&net);
        run(1);
        EXPECT_EQ(other->count("magnetTakeEnergy"), c.drained ? 1 : 0);
        EXPECT_EQ(owner->count("magnetGiveEnergy"), c.drained ? 1 : 0);
        EXPECT_EQ(otherManager->lastAttacker, c.drained ? owner : nullptr);
        // A step that drains nobody leaves the cool-down at zero, so the next hero in reach is
        // drained without a wait.
        EXPECT_FLOAT_EQ(magnet->cooldown, c.drained ? eMagnet::DRAIN_PERIOD : 0.0f);
    }
}

TEST_F(Magnet, DrainsAtMostOnceEveryFiveSeconds) {
    place(other, ahead(0.0f, 300.0f));
    meet(other);
    // This drain sets the cool-down to 5. Nine more steps of 0.5 leave 0.5, and the tenth brings
    // it to zero and drains in the same step. Halves are exact in a float, so rounding cannot
    // shift the drain by a step.
    magnet->step(0.5f);
    EXPECT_EQ(other->count("magnetTakeEnergy"), 1);
    for (int i = 0; i < 9; ++i)
        magnet->step(0.5f);
    EXPECT_EQ(other->count("magnetTakeEnergy"), 1) << "still cooling down";
    magnet->step(0.5f);
    EXPECT_EQ(other->count("magnetTakeEnergy"), 2);

    magnet->restart();
    EXPECT_FLOAT_EQ(magnet->cooldown, 0.0f);
    magnet->step(0.5f);
    EXPECT_EQ(other->count("magnetTakeEnergy"), 3) << "a restart ends the cool-down";
}

TEST_F(Magnet, DisarmsWeaponsAndMeetsMedalsInItsCone) {
    struct Case {
        const char* kind;
        float degrees;
        bool disarmed, met;
    };
    // What passes the cone query is met by the owner as a contact: the medals and the weapons.
    const Case cases[] = {
        {"Mine", 0, true, true},         {"Skorpion", 20, true, true},  {"AutoMissile", -20, true, true},
        {"BombaRzucana", 0, true, true}, {"PowerGlove", 0, true, true}, {"Mine", 31, false, false},
        {"Barrel", 0, false, false},     {"Medal", 10, false, true},    {"Medal", 40, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(c.degrees));
        rebuild();
        HearingActor* thing = actorWith({}, c.kind, ahead(c.degrees, 200.0f), 20.0f);
        meet(thing);
        // Three steps tell the two messages apart: dissarm is repeated in each step, while touch
        // comes once for a thing that stays in the cone.
        run(3);
        EXPECT_EQ(thing->count("dissarm"), c.disarmed ? 3 : 0) << "every frame while active";
        EXPECT_EQ(thing->count("touch"), c.met ? 1 : 0);
        EXPECT_EQ(owner->count("touch"), c.met ? 1 : 0);

        ownerManager->magnetActive = false;
        run(2);
        EXPECT_EQ(thing->count("dissarm"), c.disarmed ? 3 : 0) << "nothing once inactive";
    }
}

TEST_F(Magnet, MissingCompanionsAreFatal) {
    struct Case {
        const char* what;
        const char* message;
    };
    const Case cases[] = {
        {"no extra box", "prop .extraAlbox not configured."},
        {"no pool", "prop .eggsFactory not configured."},
        {"a hero without a manager", "Cannot find ePowerUpManagerMP gadget in hero "},
        {"an owner that is no player", "Fatal error !"},
        {"no trunk root", "Cannot find xfrom %s!"},
        {"a missing trunk bone", "Cannot find xfrom +BoneTraba1_03!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        // The magnet from rebuild() has already begun with everything in place; this second one is
        // the one that must fail.
        eRef<eMagnet> made = new eMagnet;
        made->extraAlbox = extra.get();
        made->eggsFactory = pool.get();
        // The label selects what is broken. One that matches no branch goes to the last, so a
        // reworded label would rename the bone instead. That branch drops the leading zero, and
        // +BoneTraba1_3 no longer matches the +BoneTraba1_03 that begin() looks for.
        const std::string what = c.what;
        if (what == "no extra box")
            made->extraAlbox = nullptr;
        else if (what == "no pool")
            made->eggsFactory = nullptr;
        else if (what == "a hero without a manager")
            players.heroes.push_back(actorWith({}, "Hero", {0, 0, 0}));
        else if (what == "an owner that is no player")
            players.heroes = {other};
        else if (what == "no trunk root")
            trunk[0]->setName(eString("Traba"));
        else
            trunk[3]->setName(eString("+BoneTraba1_3"));
        const std::string message = fatalMessage([&] { made->begin(owner, nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

} // namespace
