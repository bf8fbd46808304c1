/*
 * Checks how a thrower finds an object near the hand, carries it, aims, launches it and picks a
 * target. Crates join the global pool by message, takeObjectNow() takes one that is in reach, and
 * messages sent to the thrower start the aim and the throw. Time moves in steps of 1 through
 * frame(). The crate and the owner record what they hear, and the tests compare those records. The
 * hand node has to exist before the thrower's begin, which looks it up by name.
 */
#include "engine/scene/core/transform.h"
#include "gadgets/items/egg_target.h"
#include "gadgets/items/object_thrower.h"
#include "gadgets/items/tests/items_fixture.h"
#include "testing/output_capture.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// An object that may refuse to be carried.
class Crate : public HearingActor {
public:
    // The base records the message before the answer is chosen, so a refused "start_carrying" is
    // still counted as heard.
    int handleMsg(eMsg* msg) override {
        HearingActor::handleMsg(msg);
        return msg->name() == "start_carrying" && refuses ? 0 : 1;
    }
    bool refuses = false;
};

class ObjectThrower : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        owner = new HearingActor;
        owner->setName(eString("girl"));
        owner->setWorldSRP(eSRP::identity());
        hand = new eTransform(eString("reka"), owner.get());
        hand->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 100)));
        thrower = new eObjectThrower;
        thrower->begin(owner.get(), nullptr);
        thrower->restart();
    }
    void TearDown() override {
        // The pool is global and outlives the fixture, so it is ended here along with the thrower.
        thrower->end(owner.get(), nullptr);
        theObjectThrowerPool.end(nullptr, nullptr);
        ItemsTest::TearDown();
    }
    eRef<Crate> addCrate(const ePoint3& at) {
        eRef<Crate> crate(new Crate);
        crate->setName(eString("crate"));
        crate->setSRP(eSRP(1.0f, eQuat::identity(), at));
        // The crate has no parent, so its world placement equals the local one; it is set by hand
        // because no scene update runs before the reach test.
        crate->setWorldSRP(crate->getLocalSRP());
        eRefMsg join(eString("register"), crate.get());
        eObjectThrowerPool::meta(&theObjectThrowerPool, &join);
        return crate;
    }
    void frame() {
        thrower->advance(1.0f);
        thrower->postUpdate(1.0f);
    }

    eRef<HearingActor> owner;
    eRef<eTransform> hand;
    eRef<eObjectThrower> thrower;
};

// From the hand at z = 100, offset (70, 0, -40) counts as sqrt(70² + 8²), about 70.5, and is
// reached; with full height it would be 80.6. A drop of 399 counts as 79.8 and is reached too,
// while 85 sideways is not.
TEST_F(ObjectThrower, ReachCountsVerticalDistancesOneFifth) {
    struct Case {
        ePoint3 offset;
        bool reached;
    };
    const Case cases[] = {
        {ePoint3(70, 0, -40), true}, {ePoint3(85, 0, 0), false}, {ePoint3(0, 0, -399), true}};
    for (const Case& c : cases) {
        eRef<Crate> crate = addCrate(ePoint3(0, 0, 100) + c.offset);
        EXPECT_EQ(thrower->isObjectNearHand(), c.reached) << c.offset.x << " " << c.offset.z;
        // Each crate leaves the pool before the next case, or a reachable one would answer for a
        // later one that is not.
        eRefMsg leave(eString("unregister"), crate.get());
        eObjectThrowerPool::meta(&theObjectThrowerPool, &leave);
    }
    eRef<Crate> stranger(new Crate);
    stranger->setName(eString("stranger"));
    std::string out = stdoutOf([&] { theObjectThrowerPool.remove(stranger.get()); });
    EXPECT_NE(out.find("unregister: object 'stranger' not found in pool."), std::string::npos) << out;
}

TEST_F(ObjectThrower, APickUpBlendsIntoTheHandUnlessTheObjectRefuses) {
    eRef<Crate> crate = addCrate(ePoint3(30, 0, 100));
    crate->refuses = true;
    EXPECT_FALSE(thrower->takeObjectNow());
    EXPECT_FALSE(thrower->isCarryingThrowable());
    crate->refuses = false;
    ASSERT_TRUE(thrower->takeObjectNow());
    // Two, because the refused offer was heard as well.
    EXPECT_EQ(crate->count("start_carrying"), 2);
    thrower->postUpdate(1.0f);
    EXPECT_NEAR(crate->getLocalSRP().position.x, 30.0f, 1e-4f) << "the blend starts after the pick-up";
    thrower->postUpdate(1.0f);
    EXPECT_NEAR(crate->getLocalSRP().position.x, 20.0f, 1e-4f) << "a third of the way";
    thrower->postUpdate(1.0f);
    thrower->postUpdate(1.0f);
    EXPECT_NEAR(crate->getLocalSRP().position.x, 0.0f, 1e-4f) << "in the hand";
}

TEST_F(ObjectThrower, AThrowWaitsForStartFrameAndSendsTheLaunchMessagesInOrder) {
    // One crate serves both throws: it stays registered, so the second round can take it again.
    eRef<Crate> crate = addCrate(ePoint3(0, 0, 100));
    for (float start : {0.0f, 5.0f}) {
        crate->heard.clear();
        owner->heard.clear();
        thrower->startFrame = start;
        ASSERT_TRUE(thrower->takeObjectNow());
        sendMsgFrom(thrower.get(), "startAim");
        sendMsgFrom(thrower.get(), "throw");
        int frames = 1;
        frame();
        // The limit of 20 frames lets a throw that never launches fail the count below instead of
        // looping forever.
        while (thrower->isCarryingThrowable() && frames < 20) {
            frame();
            ++frames;
        }
        EXPECT_EQ(frames, start == 0.0f ? 1 : 5) << start;
        const std::vector<std::string> launch = {"prepareToFly", "eagle",  "position", "aim_to",
                                                 "powerL",       "powerZ", "startFly"};
        // Compares the last seven messages, since the crate has also heard "start_carrying" in
        // this round.
        std::vector<std::string> tail(crate->heard.end() - 7, crate->heard.end());
        EXPECT_EQ(tail, launch);
        EXPECT_EQ(owner->count("objectThrowed"), 1);
    }
}

TEST_F(ObjectThrower, TimeOutRepeatsOnceTheAimLastsMaxTime) {
    eRef<Crate> crate = addCrate(ePoint3(0, 0, 100));
    // The crate is within reach, but aiming does not pick it up: without a carried object
    // "startAim" just reports.
    std::string out = stdoutOf([&] { sendMsgFrom(thrower.get(), "startAim"); });
    EXPECT_NE(out.find("startAim() called, but no _throwableObject present."), std::string::npos);
    ASSERT_TRUE(thrower->takeObjectNow());
    sendMsgFrom(thrower.get(), "startAim");
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(owner->count("timeOut"), 4) << "at aim times 2, 3, 4 and 5";
    sendMsgFrom(thrower.get(), "detachObject");
    EXPECT_EQ(crate->count("crash"), 1);
    // Detaching ends the aim, so one more frame adds no fifth "timeOut".
    frame();
    EXPECT_EQ(owner->count("timeOut"), 4);

    sendMsgFrom(thrower.get(), "lookAtPartner");
    EXPECT_EQ(thrower->powerL, 200.0f) << "one player";
    EXPECT_EQ(thrower->powerZ, 0.0f);
}

TEST_F(ObjectThrower, TheAimConeTakesFourteenDegreesButNotSixteen) {
    struct Case {
        float degrees;
        bool inside;
    };
    for (const Case& c : {Case{14.0f, true}, Case{16.0f, false}, Case{-14.0f, true}}) {
        // The angle is measured from -y: 14 degrees puts the mark at about (121, -485), 16 degrees
        // at about (138, -481), so the cone's edge lies between them.
        const float a = c.degrees * std::numbers::pi_v<float> / 180.0f;
        eRef<HearingActor> mark(new HearingActor);
        mark->setWorldSRP(
            eSRP(1.0f, eQuat::identity(), ePoint3(500.0f * std::sin(a), -500.0f * std::cos(a), 0)));
        eRef<eEggTarget> target(new eEggTarget);
        target->begin(mark.get(), nullptr);
        target->setEnabled(true);
        EXPECT_EQ(thrower->bestTarget() == target.get(), c.inside) << c.degrees;
        target->setEnabled(false);
        EXPECT_EQ(thrower->bestTarget(), nullptr) << "disabled targets are never chosen";
        target->end(mark.get(), nullptr);
    }
}

TEST_F(ObjectThrower, AMissingHandIsFatal) {
    eRef<HearingActor> handless(new HearingActor);
    eRef<eObjectThrower> other(new eObjectThrower);
    std::string message = fatalMessage([&] { other->begin(handless.get(), nullptr); });
    EXPECT_NE(message.find("no hand node named: 'reka'"), std::string::npos) << message;
    // Ended even though begin stopped at the fatal message, so end has to accept a gadget that
    // found no hand.
    other->end(handless.get(), nullptr);
}

} // namespace
