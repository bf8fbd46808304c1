// The shaft: winding down after "deactivate", no strikes through walls, the strike limit and the
// touching reset, strikes waiting for a free bolt, strikes ending on the struck hero's own nodes,
// and the fatal set-up errors.
#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/tests/players_fake.h"
#include "lang/msg.h"
#include "particle/shaft.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Steps a shaft gadget through time in a hand-built scene with two heroes and checks its bolts,
// its clock and the messages the heroes hear. The fixture publishes the heroes through the global
// hero services, begins the shaft on the carrier and makes its bolts; a test then activates it and
// calls run, which advances it in steps of 1. Heroes log the names of their messages, so a test
// can count what was sent to whom. The current scene and the services are global state, which
// TearDown puts back.
class HearingActor : public Actor {
public:
    // Keeps a copy of the name only; the message itself is not held after the call.
    int handleMsg(eMsg* msg) override {
        heard.push_back(msg->name().c_str());
        return 1;
    }
    int count(const char* name) const {
        int n = 0;
        for (const std::string& h : heard)
            n += h == name;
        return n;
    }
    std::vector<std::string> heard;
};

// A shaft whose traces meet a wall halfway while `wall` is set.
class WalledShaft : public eShaft {
public:
    // Halving the straight distance makes the trace end short of its target: for the victim 200
    // units away it reports 100.
    float tracedDistance(const ePoint3& from, const ePoint3& to) override {
        const float straight = (to - from).length();
        return wall ? straight * 0.5f : straight;
    }
    bool wall = false;
};

class Shaft : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    // The order matters: the heroes must stand in the scene and be published before restart, which
    // makes one bone list per hero.
    void SetUp() override {
        previous = eScene::current();
        scene = new eScene();
        eScene::setCurrent(scene.get());
        // The position in players.heroes is the slot: the carrier is slot 0 and the victim slot 1,
        // which is why tests read touching[1].
        carrier = hero({0, 0, 0});
        victim = hero({200, 0, 0});
        players.heroes = {carrier, victim};
        setHeroItemServices(&players);
        shaft = new WalledShaft;
        // The qualified call runs the base begin alone. eShaft's own begin stops with a fatal
        // error when extraAlbox is not set up, so the group and the bolts are made by hand below.
        shaft->Gadget::begin(carrier, nullptr);
        shaft->shaftsGroup = new eGroup(eString("shaftsGroup"), scene.get());
        shaft->makeBolts(new eMaterial, nullptr);
        shaft->restart();
    }
    void TearDown() override {
        setHeroItemServices(nullptr);
        shaft = nullptr;
        eScene::setCurrent(previous);
    }

    // Local and world transforms are both set because no scene update runs here to derive one from
    // the other. The two bone nodes get the hero's world place for the same reason.
    HearingActor* hero(const ePoint3& at) {
        auto* actor = new HearingActor;
        scene->attachChild(actor, -1);
        const eSRP srp(1.0f, eQuat::identity(), at);
        actor->setSRP(srp);
        actor->setWorldSRP(srp);
        for (const char* bone : {"+prawy_silnik", "+lewy_silnik"}) {
            auto* node = new eTransform(eString(bone), actor);
            node->setWorldSRP(srp);
        }
        return actor;
    }
    // The bolts share one array: indices below SMALL_BOLTS are the small ones, those from there up
    // to BOLTS are the strikes.
    int busyStrikeBolts() const {
        int n = 0;
        for (int i = eShaft::SMALL_BOLTS; i < eShaft::BOLTS; ++i)
            n += !shaft->bolts[std::size_t(i)]->isFree();
        return n;
    }
    int busySmallBolts() const {
        int n = 0;
        for (int i = 0; i < eShaft::SMALL_BOLTS; ++i)
            n += !shaft->bolts[std::size_t(i)]->isFree();
        return n;
    }
    void freeAllBolts() {
        for (eRef<eOneShaft>& bolt : shaft->bolts)
            bolt->reset();
    }
    // Each step takes 1 off the remaining time, so 30 frames bring 330 down to 300.
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            shaft->step(1.0f);
    }

    eRef<eScene> scene;
    eScene* previous = nullptr;
    Players players;
    HearingActor* carrier = nullptr;
    HearingActor* victim = nullptr;
    eRef<WalledShaft> shaft;
};

// The clock goes 330, 300 after 30 steps, then 20 on deactivate, 10 after ten more steps and below
// 0 after another eleven. "shaftInactive" is heard twice, once on deactivate and once when the
// time has run out.
TEST_F(Shaft, DeactivatingWindsDownTwentySecondsWithoutSmallBolts) {
    ASSERT_EQ(shaft->boneLists.size(), 2u);
    EXPECT_EQ(shaft->ownSlot, 0);
    shaft->shaftTime = 330.0f;
    shaft->activate(false);
    EXPECT_EQ(carrier->count("shaftActive"), 1);
    run(30);
    EXPECT_GT(busySmallBolts(), 0) << "small bolts crackle while more than 20 remain";
    EXPECT_FLOAT_EQ(shaft->remaining, 300.0f);

    shaft->deactivate();
    EXPECT_FLOAT_EQ(shaft->remaining, 20.0f);
    EXPECT_EQ(carrier->count("shaftInactive"), 1);
    // With the bolts emptied, one found busy later must have started after deactivate.
    freeAllBolts();
    victim->heard.clear();
    run(10);
    EXPECT_EQ(busySmallBolts(), 0) << "no small bolt starts any more";
    EXPECT_GT(busyStrikeBolts(), 0) << "strikes go on until the time is up";
    run(11);
    EXPECT_FALSE(shaft->active);
    EXPECT_EQ(carrier->count("shaftInactive"), 2);
}

// The same shaft runs on when the wall goes, so the first strike comes from the cleared trace and
// not from a new activation.
TEST_F(Shaft, AHeroBehindAWallIsNeverStruck) {
    shaft->wall = true;
    shaft->activate(false);
    run(20);
    EXPECT_EQ(busyStrikeBolts(), 0);
    EXPECT_EQ(victim->count("shaftTouching"), 0);

    shaft->wall = false;
    run(3);
    EXPECT_GT(busyStrikeBolts(), 0);
    EXPECT_EQ(victim->count("shaftTouching"), 1);
    EXPECT_EQ(carrier->count("shaftAttack"), 1);
}

// Steps counted from activation: strikes run up to 40, the bolts are emptied at 41 and still empty
// at 56, the touch holds at 60, is dropped at 61 and is made again at 62.
TEST_F(Shaft, StrikesStopAfterFortySecondsAndTheTouchResetsAfterSixty) {
    shaft->activate(false);
    run(40);
    EXPECT_EQ(victim->count("shaftTouching"), 1) << "told once";
    // One step past the limit before emptying, so a strike begun right at 40 is not mistaken for a
    // late one.
    run(1);
    freeAllBolts();
    run(15);
    EXPECT_EQ(busyStrikeBolts(), 0) << "no strikes after 40 seconds";
    run(4);
    EXPECT_TRUE(shaft->touching[1]);
    run(1);
    EXPECT_FALSE(shaft->touching[1]) << "the touch resets after 60 seconds";
    run(1);
    EXPECT_EQ(victim->count("shaftTouching"), 2) << "a hero still in range is touched anew";
}

TEST_F(Shaft, WithEveryBoltBusyStrikesWaitForOneToFade) {
    shaft->activate(false);
    // A start node makes a bolt busy, and a life of 1000 outlasts the test, so the one bolt given
    // a short life is the only one that can come free.
    for (int i = eShaft::SMALL_BOLTS; i < eShaft::BOLTS; ++i) {
        shaft->bolts[std::size_t(i)]->setStart(carrier);
        shaft->bolts[std::size_t(i)]->setLife(1000.0f);
    }
    eOneShaft* fading = shaft->bolts[eShaft::SMALL_BOLTS].get();
    fading->setLife(1.0f);
    // Life falls from 1 to -5 in six steps, which is not yet below -5. Two more steps pass the
    // limit, and the positive life then shows that a new strike has taken the bolt.
    run(6);
    EXPECT_FALSE(fading->isFree()) << "a faded bolt is taken only below -5";
    EXPECT_EQ(fading->endNode.get(), nullptr);
    run(2);
    EXPECT_FALSE(fading->isFree()) << "taken again for the waiting strike";
    EXPECT_GT(fading->life, 0.0f);
}

// Heroes that carry shafts of their own name their nodes in them; a strike at a hero ends on that
// hero's nodes, not on the carrier's nodes of the same names.
TEST_F(Shaft, AStrikeEndsOnTheStruckHerosOwnNamedNodes) {
    // Setting the script gives each hero a shaft gadget of its own, which findGadget returns.
    // These name the left node while the shaft under test names the right one, so the two sources
    // can be told apart.
    eRef<Script> armed(new Script(eString("armed")));
    armed->declareGadget(armed.get(), eString("shaft"), &eShaft::typeInfo);
    for (HearingActor* hero : {carrier, victim}) {
        hero->setScript(armed.get());
        static_cast<eShaft*>(hero->findGadget(&eShaft::typeInfo))->bonesToAttach = eString("+lewy_silnik");
    }
    shaft->bonesToAttach = eString("+prawy_silnik");
    // SetUp's restart has already filled the lists, so they are emptied before the new names are
    // read.
    shaft->boneLists.clear();
    shaft->restart();
    ASSERT_EQ(shaft->boneLists.size(), 2u);
    for (int slot : {0, 1}) {
        ASSERT_EQ(shaft->boneLists[std::size_t(slot)].size(), 1u);
        EXPECT_EQ(shaft->boneLists[std::size_t(slot)][0]->getParent(), players.heroes[std::size_t(slot)]);
    }

    shaft->activate(false);
    int endingOnNodes = 0;
    // Bolts are looked at after each step because one may fade and be reused in between. Thirty
    // steps stay within the 40 in which strikes start.
    for (int frame = 0; frame < 30; ++frame) {
        run(1);
        for (int i = eShaft::SMALL_BOLTS; i < eShaft::BOLTS; ++i)
            if (const eNode* end = shaft->bolts[std::size_t(i)]->endNode.get()) {
                EXPECT_EQ(end->getParent(), victim);
                ++endingOnNodes;
            }
    }
    // Without this count the test would pass even if no bolt had ended on a node.
    EXPECT_GT(endingOnNodes, 0);
}

TEST_F(Shaft, MissingBonesAndAMissingExtraBoxAreFatal) {
    players.heroes = {carrier};
    eRef<eShaft> other(new eShaft);
    other->Gadget::begin(carrier, nullptr);
    // Names are separated by semicolons; the first exists on the carrier, so the error must come
    // from the second.
    other->bonesToAttach = eString("+prawy_silnik;nowhere");
    // Position 0 means the message starts with this text.
    EXPECT_EQ(fatalMessage([&] { other->restart(); }).find("eTransform 'nowhere' not found."), 0u);

    eRef<eShaft> unboxed(new eShaft);
    const std::string message = fatalMessage([&] { unboxed->begin(carrier, nullptr); });
    EXPECT_NE(message.find("eShaft::extraAlbox not set up correctly"), std::string::npos) << message;
}

} // namespace
