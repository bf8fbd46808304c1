/*
 * Steps a thrower of eggs frame by frame and checks what it tells the egg, the cannon that owns it
 * and the pool. A throw runs from showAtBone, which hangs an egg from the pool under the hand,
 * through throw and a wait to the launch messages; the egg then stays taken until it is marked
 * free. Targets are chosen by cone, by score or from a list filled with a cursor, and the choosing
 * methods return an index, or -1 for none. The network tests set a global link, which TearDown
 * clears.
 */
#include "engine/app/net_link.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/nodes/static_switch.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/items/tests/thrower_fixture.h"
#include "lang/boxes.h"
#include "script/runtime/gadgets/actor_thrower.h"
#include "script/vocabulary/boxes.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

class NetGame : public eMPGameLink {
public:
    explicit NetGame(bool host) : _host(host) {}
    int netIndex() const override { return 0; }
    bool isHost() const override { return _host; }

private:
    bool _host;
};

class MultiTarget : public ThrowerTest {
protected:
    // The tests leave their link set, so it is cleared before the base class tears down and before
    // the next test starts.
    void TearDown() override {
        setMPGameLink(nullptr);
        ThrowerTest::TearDown();
    }
    // Time is counted in frames here. The thrower is advanced once per frame and not by n at once,
    // so a test can tell at which call a wait ends.
    static void frames(eMultiTargetThrower* thrower, int n) {
        for (int i = 0; i < n; ++i)
            thrower->advance(1.0f);
    }
};

TEST_F(MultiTarget, AThrowWaitsItsTimeAndHandsTheEggTheLaunchMessages) {
    eMultiTargetThrower* thrower = makeThrower();
    eEggTarget* target = addTarget(ePoint3(0, -500, 0));
    // Showing takes an egg from the pool, sends it beLinked and hangs it in the egg group under
    // the hand, with the carrier's index as its slot.
    sendMsgFrom(thrower, "showAtBone");
    ListeningEgg* egg = asEgg(thrower->carried());
    ASSERT_NE(egg, nullptr);
    EXPECT_EQ(egg->count("beLinked"), 1);
    EXPECT_EQ(egg->getParent(), thrower->eggGroup());
    EXPECT_EQ(thrower->eggGroup()->getParent(), hand.get());
    EXPECT_EQ(egg->itemSlot(), thrower->carrierIndex());
    EXPECT_TRUE(thrower->status(eString("isCarryingEgg"), nullptr));

    // The message only starts the wait: 39 frames bring nothing and the 40th launches. canThrow
    // stays false until then.
    sendMsgFrom(thrower, "throw");
    EXPECT_FALSE(thrower->status(eString("canThrow"), nullptr));
    frames(thrower, 39);
    EXPECT_EQ(egg->count("startFly"), 0);
    EXPECT_FALSE(thrower->status(eString("canThrow"), nullptr));
    frames(thrower, 1);
    ASSERT_EQ(egg->count("startFly"), 1);
    EXPECT_TRUE(thrower->status(eString("canThrow"), nullptr));
    EXPECT_FALSE(thrower->status(eString("isCarryingEgg"), nullptr));
    EXPECT_EQ(thrower->carried(), nullptr);
    EXPECT_EQ(thrower->lastReleased(), egg);

    // The launch messages in the order the thrown object reads them.
    std::vector<std::string> order;
    for (const ListeningEgg::Heard& h : egg->heard)
        if (h.name != "beLinked")
            order.push_back(h.name);
    // startFly comes last, so the egg already knows who threw it, from where and at what when its
    // flight begins.
    EXPECT_EQ(order, (std::vector<std::string>{"eagle", "orientation", "position", "aim_to", "numThrowedEgss",
                                               "startFly"}));
    EXPECT_EQ(egg->last("eagle")->object, cannon.get());
    EXPECT_EQ(egg->last("position")->object, hand.get());
    EXPECT_EQ(egg->last("aim_to")->object, target) << "the automatic choice, straight ahead";
    EXPECT_EQ(egg->last("numThrowedEgss")->value, 1.0f);
    EXPECT_EQ(egg->last("powerL"), nullptr) << "no power arrow, no power";
    EXPECT_FALSE(egg->hasFlags(eNode::INHERIT_SRP));

    EXPECT_FALSE(thrower->status(eString("canShow"), nullptr));
    frames(thrower, 40);
    EXPECT_TRUE(thrower->status(eString("canShow"), nullptr));
    EXPECT_FALSE(thrower->status(eString("areMyEggsReleased"), nullptr)) << "the egg is still taken";
    // The launch does not give the egg back. areMyEggsReleased turns true only with the pool's
    // mark, which is set by hand here.
    thrower->pool()->markEggAsFreeChecked(egg, 1);
    EXPECT_TRUE(thrower->status(eString("areMyEggsReleased"), nullptr));
}

TEST_F(MultiTarget, WithAutoShowOneReleaseTakesAndThrowsSeveralEggs) {
    eMultiTargetThrower* thrower = makeThrower(4);
    thrower->autoShow = true;
    thrower->numToThrow = 3;
    // With no wait the launch comes on the first frame. The thrower takes its eggs itself at that
    // point, so the hand is empty beforehand.
    thrower->waitToThrowTime = 0.0f;
    EXPECT_TRUE(thrower->status(eString("isCarryingEgg"), nullptr)) << "auto-show always counts as carrying";
    sendMsgFrom(thrower, "showAtBone");
    EXPECT_EQ(thrower->carried(), nullptr) << "the script's showAtBone does nothing with autoShow";

    sendMsgFrom(thrower, "throw");
    frames(thrower, 1);
    eEggsFactory* pool = thrower->pool();
    // All three eggs leave in one frame, and each is told the size of the whole throw, 3, not its
    // own number in it.
    for (int i = 0; i < 3; ++i) {
        ListeningEgg* egg = asEgg(pool->getIthEgg(i));
        EXPECT_EQ(egg->count("startFly"), 1) << i;
        ASSERT_NE(egg->last("numThrowedEgss"), nullptr);
        EXPECT_EQ(egg->last("numThrowedEgss")->value, 3.0f) << i;
        EXPECT_EQ(pool->freeFlag(i), 0) << i;
    }
    EXPECT_EQ(asEgg(pool->getIthEgg(3))->heard.size(), 0u);
    EXPECT_EQ(pool->countStrictlyFreeEggs(), 1);
}

TEST_F(MultiTarget, ForwardedMessagesAndReparenting) {
    eMultiTargetThrower* thrower = makeThrower(3);
    thrower->waitToThrowTime = 0.0f;
    // Calls the class handler directly because these messages carry a payload, the text to pass
    // on, which sendMsgFrom cannot add.
    auto forward = [&](const char* how, const char* what) {
        eRef<eString2> text(new eString2(eString(what)));
        eRefMsg msg(eString(how), text.get());
        return eMultiTargetThrower::meta(thrower, &msg);
    };
    // Nothing has been thrown yet, so there is no receiver; the thrower prints a note with the
    // text and goes on.
    std::string out = stdoutOf([&] { forward("forwardToThrown", "hello"); });
    EXPECT_NE(out.find("no object was released. msg: 'hello'."), std::string::npos) << out;

    sendMsgFrom(thrower, "showAtBone");
    ListeningEgg* held = asEgg(thrower->carried());
    forward("forward", "wiggle");
    EXPECT_EQ(held->count("wiggle"), 1);
    sendMsgFrom(thrower, "throw");
    frames(thrower, 1);
    eRef<HearingActor> parameter = makeActor("parameter", ePoint3(0, 0, 0));
    // The parameter is stored for one use: the first boom takes it along and the second arrives
    // without an object.
    eRefMsg set(eString("setForwardParam"), parameter.get());
    eMultiTargetThrower::meta(thrower, &set);
    forward("forwardToThrown", "boom");
    forward("forwardToThrown", "boom");
    ASSERT_EQ(held->count("boom"), 2);
    EXPECT_EQ(held->heard[held->heard.size() - 2].object, parameter.get()) << "the parameter goes once";
    EXPECT_EQ(held->last("boom")->object, nullptr);
    // This reaches the whole pool, the two eggs still free as well as the thrown one.
    forward("forwardToAll", "all");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(asEgg(thrower->pool()->getIthEgg(i))->count("all"), 1) << i;

    // Reparenting sends hidden eggs home and hangs the visible ones under the egg group again.
    held->detach();
    scene->attachChild(held, -1);
    Actor* hidden = thrower->pool()->getIthEgg(1);
    // With egg 0 out, this takes egg 1, the one hidden points to. It must be marked as taken here,
    // or finding it free after reparentAll would prove nothing.
    thrower->pool()->takeFreeEgg();
    scene->attachChild(hidden, -1);
    hidden->setVisible(false);
    sendMsgFrom(thrower, "reparentAll");
    EXPECT_EQ(held->getParent(), thrower->eggGroup());
    EXPECT_EQ(hidden->getParent(), nullptr);
    EXPECT_EQ(thrower->pool()->freeFlag(1), 1);
    EXPECT_EQ(held->itemSlot(), thrower->carrierIndex());
}

TEST_F(MultiTarget, AnEmptyPoolMakesTheThrowANoOp) {
    eMultiTargetThrower* thrower = makeThrower(0);
    thrower->waitToThrowTime = 0.0f;
    // With no egg to take, the hand stays empty, and the throw runs its course without releasing
    // anything.
    sendMsgFrom(thrower, "showAtBone");
    sendMsgFrom(thrower, "throw");
    frames(thrower, 1);
    EXPECT_EQ(thrower->lastReleased(), nullptr);
    std::string out = stdoutOf([&] { sendMsgFrom(thrower, "forward"); });
    EXPECT_NE(out.find("no object attached."), std::string::npos) << out;
}

TEST_F(MultiTarget, ThePowerArrowsTimeScalesTheThrowDistance) {
    eMultiTargetThrower* thrower = makeThrower();
    auto* arrow = keep(new ePowerArrowGadget);
    arrow->begin(cannon.get(), nullptr);
    thrower->powerArrowGadget = arrow;
    thrower->waitToThrowTime = 0.0f;
    // Only the arrow runs for these 15 frames. Half of its 30 frames adds half of 1738, or 869, to
    // the shortest distance of 762.
    arrow->show();
    for (int i = 0; i < 15; ++i)
        arrow->follow(1.0f);
    sendMsgFrom(thrower, "showAtBone");
    ListeningEgg* egg = asEgg(thrower->carried());
    sendMsgFrom(thrower, "throw");
    frames(thrower, 1);
    ASSERT_NE(egg->last("powerL"), nullptr);
    EXPECT_FLOAT_EQ(egg->last("powerL")->value, 1631.0f) << "762 + 1738 x 15 / 30";
    EXPECT_EQ(egg->last("powerZ")->value, 0.0f);
    EXPECT_FLOAT_EQ(thrower->throwDistance(0.0f), 762.0f);
    EXPECT_FLOAT_EQ(thrower->throwDistance(30.0f), 2500.0f);
}

TEST_F(MultiTarget, TheConeChoiceWeighsAngleAndDistanceByPriority) {
    eMultiTargetThrower* thrower = makeThrower();
    thrower->strafeMode = 0;
    thrower->selectionRange = 2000.0f;
    const float off = 5.0f * 3.14159265f / 180.0f;
    // Straight ahead scores (0 + 900 / 2000) / 2 = 0.225; five degrees off (5 / 32 + 500 / 2000) / 1 = 0.406.
    eEggTarget* ahead = addTarget(ePoint3(0, -900, 0), 2.0f);
    eEggTarget* aside = addTarget(ePoint3(500 * std::sin(off), -500 * std::cos(off), 0), 1.0f);
    // The lower score wins. The priority divides the score, so raising it makes a target more
    // likely to be chosen.
    EXPECT_EQ(thrower->chooseByCone(), indexOf(ahead));
    // Without the doubled priority the target ahead scores 0.45, more than 5 / 32 + 0.25 = 0.406,
    // and the choice changes.
    ahead->priority = 1.0f;
    EXPECT_EQ(thrower->chooseByCone(), indexOf(aside)) << "0.45 against 0.406";
}

TEST_F(MultiTarget, TheConeChoiceRejects) {
    struct Case {
        const char* what;
        ePoint3 at;
        std::function<void(eEggTarget*, eMultiTargetThrower*)> change;
        bool chosen;
    };
    const float yaw33 = 33.0f * 3.14159265f / 180.0f;
    const float yaw31 = 31.0f * 3.14159265f / 180.0f;
    // The range is exclusive: 999 is chosen and 1000 is not. The cone ends between 31 and 33
    // degrees. The high target, 300 ahead and 400 up, is only 500 away, so its height rejects it
    // and not the range.
    const Case cases[] = {
        {"inside the range", ePoint3(0, -999, 0), nullptr, true},
        {"exactly at the range", ePoint3(0, -1000, 0), nullptr, false},
        {"beyond the farthest distance", ePoint3(0, -900, 0),
         [](eEggTarget*, eMultiTargetThrower* t) {
             // The range is widened to 5000 so that only the farthest distance of 800 can reject
             // the target at 900.
             t->selectionRange = 5000.0f;
             t->maxTargetingDist = 800.0f;
         },
         false},
        {"31 degrees aside", ePoint3(500 * std::sin(yaw31), -500 * std::cos(yaw31), 0), nullptr, true},
        {"33 degrees aside", ePoint3(500 * std::sin(yaw33), -500 * std::cos(yaw33), 0), nullptr, false},
        {"too high", ePoint3(0, -300, 400), nullptr, false},
        {"behind", ePoint3(0, 500, 0), nullptr, false},
        {"disabled", ePoint3(0, -500, 0), [](eEggTarget* g, eMultiTargetThrower*) { g->setEnabled(false); },
         false},
        {"hidden", ePoint3(0, -500, 0),
         [](eEggTarget* g, eMultiTargetThrower*) { g->owner()->setVisible(false); }, false},
    };
    eMultiTargetThrower* thrower = makeThrower();
    for (const Case& c : cases) {
        // One thrower serves all the cases, so what a case changed is put back before the next.
        thrower->strafeMode = 0;
        thrower->selectionRange = 1000.0f;
        thrower->maxTargetingDist = 2000.0f;
        eEggTarget* target = addTarget(c.at);
        if (c.change)
            c.change(target, thrower);
        EXPECT_EQ(thrower->chooseByCone(), c.chosen ? indexOf(target) : -1) << c.what;
        // An enabled target left behind could be chosen in a later case.
        target->setEnabled(false);
    }
    // The thrower's own target is never chosen.
    auto* own = keep(new eEggTarget);
    own->begin(cannon.get(), nullptr);
    own->setEnabled(true);
    EXPECT_EQ(thrower->chooseByCone(), -1);
}

TEST_F(MultiTarget, NextTargetAndDiscardTellTheOwnerAndADisabledTargetIsDropped) {
    eMultiTargetThrower* thrower = makeThrower();
    eEggTarget* first = addTarget(ePoint3(0, -600, 0));
    // Each change of target sends strafe_center, also a change to none. The count is 1 here, 3
    // after the drop and the new choice, 4 after discardTarget and 5 when the last search finds
    // nobody.
    sendMsgFrom(thrower, "getNextTarget");
    EXPECT_EQ(thrower->currentTarget(), first);
    EXPECT_TRUE(first->isCurrent);
    EXPECT_EQ(thrower->hasTarget, 1);
    EXPECT_EQ(cannon->count("strafe_center"), 1);

    eEggTarget* second = addTarget(ePoint3(100, -700, 0));
    thrower->autoRetarget = true;
    first->setEnabled(false);
    frames(thrower, 1);
    EXPECT_EQ(thrower->currentTarget(), second);
    // newTargetAcquired belongs to the automatic change: the count is 1 although getNextTarget
    // chose a target before.
    EXPECT_EQ(cannon->count("newTargetAcquired"), 1);
    EXPECT_EQ(cannon->count("strafe_center"), 3) << "null on the discard, then the new target";

    sendMsgFrom(thrower, "discardTarget");
    EXPECT_EQ(thrower->currentTarget(), nullptr);
    EXPECT_FALSE(second->isCurrent);
    second->setEnabled(false);
    sendMsgFrom(thrower, "getNextTarget");
    EXPECT_EQ(thrower->hasTarget, 0);
    EXPECT_EQ(cannon->count("strafe_center"), 5);
}

TEST_F(MultiTarget, TheCursorListHoldsAtMostTenTargetsOnceEachAndTheMarkersFollowThem) {
    MediaFolder media;
    // One opaque white pixel for the markers' picture.
    media.put(
        "menu/UserInterface/cannonCursor_frame.tga",
        std::vector<std::uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 255, 255, 255, 255});
    eRef<eGroup> ortho(new eGroup);
    // The node must be in the scene under this name before begin(), which hangs the markers below
    // it and fails without it.
    ortho->setName(eString("OrthoNode"));
    scene->attachChild(ortho.get(), -1);
    eRef<eObserver> camera(new eObserver);
    camera->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 10000)));
    camera->setWorldSRP(camera->getLocalSRP());

    // Built by hand because the display flag and the camera must be set before begin() creates the
    // markers.
    auto* thrower = new eMultiTargetThrower;
    thrower->linkBoneName = eString("hand");
    thrower->factory = makePool(2);
    thrower->enableMultiTargetDisplay = true;
    thrower->camera = camera.get();
    keep(thrower);
    thrower->begin(cannon.get(), nullptr);
    ASSERT_NE(thrower->marker(9), nullptr);
    EXPECT_EQ(thrower->marker(0)->getParent()->getParent(), ortho.get());
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(findNode(thrower->marker(i), eString("cannonCursor")), nullptr)
            << "marker " << i << " shows nothing";

    // Columns lie at x -3750, -1250, 1250 and 3750, rows at y -2500, 0 and 2500. Target 5 has 5 %
    // 4 = 1 and 5 / 4 = 1, which gives (-1250, 0).
    std::vector<eEggTarget*> targets;
    // A 4 x 3 grid some 80 pixels apart on the screen.
    for (int i = 0; i < 12; ++i)
        targets.push_back(
            addTarget(ePoint3(-3750.0f + 2500.0f * float(i % 4), -2500.0f + 2500.0f * float(i / 4), 0)));
    // Puts the cursor where a point 120 above the target's origin appears on the screen. A failed
    // ASSERT_TRUE leaves only the lambda, so the test would go on with the old cursor.
    auto aimAt = [&](eEggTarget* target) {
        float x = 0, y = 0;
        ASSERT_TRUE(thrower->screenPoint(target->owner()->getWorldSRP().position + ePoint3(0, 0, 120), x, y));
        thrower->cursor = ePoint3(x, y, 0);
    };
    // Twelve targets are offered in order and the list is full after ten, so numbers 10 and 11 are
    // refused.
    for (eEggTarget* target : targets) {
        aimAt(target);
        sendMsgFrom(thrower, "tryToAcquireCannontarget");
    }
    ASSERT_EQ(thrower->listedTargets().count(), 10);
    aimAt(targets[0]);
    sendMsgFrom(thrower, "tryToAcquireCannontarget");
    EXPECT_EQ(thrower->listedTargets().count(), 10);

    thrower->postUpdate();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(thrower->marker(i)->isEnabled()) << i;
    // A target that leaves the screen leaves the list; the markers close up.
    targets[0]->owner()->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 20000)));
    thrower->postUpdate();
    EXPECT_EQ(thrower->listedTargets().count(), 9);
    EXPECT_FALSE(thrower->marker(9)->isEnabled());

    // With the cursor list the throw takes the first listed target and says when more remain.
    thrower->findTargetUsing2DProjection = true;
    thrower->waitToThrowTime = 0.0f;
    sendMsgFrom(thrower, "showAtBone");
    ListeningEgg* egg = asEgg(thrower->carried());
    sendMsgFrom(thrower, "throw");
    frames(thrower, 1);
    // Target 0 has left the list, so target 1 is first. The throw takes it out as well, from 9 to
    // 8, and tells the cannon that others remain.
    EXPECT_EQ(egg->last("aim_to")->object, targets[1]);
    EXPECT_EQ(cannon->count("thereAreStillTargets"), 1);
    EXPECT_EQ(thrower->listedTargets().count(), 8);
}

TEST_F(MultiTarget, TheScoreChoiceOfANetworkedGameSkipsPartners) {
    NetGame server(true);
    setMPGameLink(&server);
    eRef<Script> vantrel(new Script(eString("Vantrel")));
    eRef<Script> gorund(new Script(eString("Gorund")));
    eRef<Script> rider(new Script(eString("RiderOfGorund")));
    // Vantrel and Gorund are partners. The rider has another name, so it counts as a partner only
    // through its base script.
    rider->setBaseScript(gorund.get());
    cannon->setScript(vantrel.get());
    eMultiTargetThrower* thrower = makeThrower();

    // The partner stays enabled and is nearer than both later targets, so each choice below also
    // shows that it is skipped.
    eEggTarget* partner = addTarget(ePoint3(0, -300, -128));
    partner->owner()->setScript(rider.get());
    EXPECT_EQ(thrower->chooseTarget(), -1) << "a partner is never chosen";
    // 0.1 x distance + the angle: far and straight scores 100, near and 30 degrees aside 80.
    const float aside = 30.0f * 3.14159265f / 180.0f;
    eEggTarget* straight = addTarget(ePoint3(0, -1000, 128));
    eEggTarget* angled = addTarget(ePoint3(500 * std::sin(aside), -500 * std::cos(aside), 128));
    EXPECT_EQ(thrower->chooseTarget(), indexOf(angled));
    angled->setEnabled(false);
    EXPECT_EQ(thrower->chooseTarget(), indexOf(straight));
    // Moving the last target to 45 degrees puts it outside the accepted angle, so it is rejected
    // outright, not merely scored worse.
    straight->owner()->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(1000, -1000, 128)));
    EXPECT_EQ(thrower->chooseTarget(), -1) << "45 degrees aside";
    // The scripts are local to the test while the cannon belongs to the fixture, so the links are
    // cut before the test's references go.
    cannon->setScript(nullptr);
    partner->owner()->setScript(nullptr);
}

TEST(Partners, PairsAreKnownBothWaysAndThroughExtendedScripts) {
    struct Case {
        const char* a;
        const char* b;
        bool partners;
    };
    // A pair holds in both orders, but a script is no partner of itself, and members of different
    // pairs are none either.
    const Case cases[] = {
        {"Halvo", "Marshwick", true},       {"Marshwick", "Halvo", true},  {"Vantrel", "Gorund", true},
        {"DrennSmall", "DrennLarge", true}, {"Vantrel", "Vantrel", false}, {"Halvo", "Gorund", false},
        {"KidOfVantrel", "Gorund", true},
    };
    eRef<Script> vantrel(new Script(eString("Vantrel")));
    for (const Case& c : cases) {
        eRef<Script> a(new Script(eString(c.a)));
        eRef<Script> b(new Script(eString(c.b)));
        if (std::string(c.a) == "KidOfVantrel")
            a->setBaseScript(vantrel.get());
        eRef<Actor> first(new Actor);
        eRef<Actor> second(new Actor);
        first->setScript(a.get());
        second->setScript(b.get());
        EXPECT_EQ(arePartnerActors(first.get(), second.get()), c.partners) << c.a << " " << c.b;
        first->setScript(nullptr);
        second->setScript(nullptr);
    }
    EXPECT_FALSE(arePartnerActors(nullptr, nullptr));
}

TEST_F(MultiTarget, OnANetClientThrowAndReleaseComeFromTheCarrierIndexAndMoveNothing) {
    NetGame client(false);
    setMPGameLink(&client);
    eMultiTargetThrower* thrower = makeThrower();
    ListeningEgg* egg = asEgg(thrower->pool()->getIthEgg(1));
    // The odd position would show any attempt to place the egg. Egg 1 is used because a thrower
    // that simply took the next free egg would take egg 0.
    egg->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(7, 8, 9)));

    // The carrier index alone leads to the thrower. The call brings about what a show and a throw
    // leave behind, the parent, the slot, the taken mark and lastReleased(), but sends no
    // startFly.
    replayThrowerHolding(egg, thrower->carrierIndex());
    EXPECT_EQ(egg->getParent(), thrower->eggGroup());
    EXPECT_EQ(egg->itemSlot(), thrower->carrierIndex());
    EXPECT_EQ(thrower->pool()->freeFlag(1), 0);
    EXPECT_EQ(egg->count("startFly"), 0) << "the server's egg flies there";
    EXPECT_EQ(egg->getLocalSRP().position.z, 9.0f) << "nor is it placed here";
    EXPECT_EQ(thrower->lastReleased(), egg);

    // With -2 nobody holds the egg: it loses its parent and goes back to the pool as free.
    replayThrowerHolding(egg, -2);
    EXPECT_EQ(egg->getParent(), nullptr);
    EXPECT_EQ(egg->itemSlot(), -2);
    EXPECT_EQ(thrower->pool()->freeFlag(1), 1);
}

TEST_F(MultiTarget, MissingPartsAreFatalErrors) {
    // This camera with a gun below it serves the last two cases: one asks for a name that is not
    // there, the other finds the gun but has no pad.
    eRef<eObserver> view(new eObserver);
    eRef<eTransform> gun(new eTransform);
    gun->setName(eString("gun"));
    view->attachChild(gun.get(), -1);
    struct Case {
        const char* what;
        std::function<void(eMultiTargetThrower*)> setUp;
        const char* message;
    };
    const Case cases[] = {
        {"no link bone", [](eMultiTargetThrower* t) { t->linkBoneName = eString(); },
         "property 'thrower.linkBoneName' should be specified"},
        {"unknown bone", [](eMultiTargetThrower* t) { t->linkBoneName = eString("paw"); },
         "cannon.thrower: no bone named 'paw'"},
        {"no pool", [](eMultiTargetThrower* t) { t->factory = nullptr; },
         "gadget eMultiTargetThrower needs eEggsFactory in actor cannon"},
        {"no ortho node", [](eMultiTargetThrower* t) { t->enableMultiTargetDisplay = true; },
         "Cannot find ortho node !"},
        {"no gun under the camera",
         [&](eMultiTargetThrower* t) {
             t->gunXformName = eString("barrel");
             t->camera = view.get();
         },
         "Cannot find child under the observer barrel"},
        {"a gun but no pad",
         [&](eMultiTargetThrower* t) {
             t->gunXformName = eString("gun");
             t->camera = view.get();
         },
         "Need ePadGadget"},
    };
    eEggsFactory* pool = makePool(1);
    for (const Case& c : cases) {
        eRef<eMultiTargetThrower> thrower(new eMultiTargetThrower);
        thrower->setName(eString("thrower"));
        thrower->linkBoneName = eString("hand");
        thrower->factory = pool;
        // Runs after the working values are set, so that a case overrides just what it is about
        // and reaches its own check.
        c.setUp(thrower.get());
        std::string message = fatalMessage([&] { thrower->begin(cannon.get(), nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // end() is called although begin() stopped half way, so it has to cope with parts that
        // were not set up.
        thrower->end(cannon.get(), nullptr);
    }
}

// A camera throw: the camera 1000 above the cannon looks straight down with a 90-degree view, its gun
// 100 to the side and 100 below it. The ray through the pad's cursor meets nothing, so the egg aims
// from the gun at the ray's end, 3000 units along it, and leaves from the gun, not from the bone.
TEST_F(MultiTarget, ACameraThrowAimsThroughThePadCursorAndLeavesFromTheGun) {
    eRef<Script> cannonScript(new Script(eString("cannon")));
    // The pad is declared before setScript(), which gives the cannon the gadgets of its script;
    // the slot then finds the instance.
    const int padSlot =
        cannonScript->declareGadget(cannonScript.get(), eString("pad"), &ePadGadget::typeInfo);
    cannon->setScript(cannonScript.get());
    auto* pad = static_cast<ePadGadget*>(keep(cannon->gadget(padSlot)));
    pad->begin(cannon.get(), nullptr);

    eRef<eObserver> view(new eObserver);
    view->setFov(90.0f);
    const eSRP eye(1.0f, eQuat::identity(), ePoint3(0, 0, 1000));
    view->setSRP(eye);
    view->setWorldSRP(eye);
    eRef<eTransform> gun(new eTransform);
    gun->setName(eString("gun"));
    view->attachChild(gun.get(), -1);
    const eSRP at(1.0f, eQuat::identity(), ePoint3(100, 0, 900));
    gun->setSRP(at);
    gun->setWorldSRP(at);

    struct Case {
        float x, y;
        ePoint3 ray; // in the camera's frame, before normalising
    };
    // The pointer runs from 0 to 1 with 0.5 in the middle, and its y grows downwards, so 0 gives
    // +1. At 90 degrees the half height is tan 45 = 1, and a 4:3 picture makes the half width 4 /
    // 3.
    const Case cases[] = {
        {0.5f, 0.5f, ePoint3(0, 0, -1)},
        {1.0f, 0.5f, ePoint3(4.0f / 3.0f, 0, -1)},
        {0.5f, 0.0f, ePoint3(0, 1, -1)},
    };
    for (const Case& c : cases) {
        auto* thrower = new eMultiTargetThrower;
        thrower->linkBoneName = eString("hand");
        thrower->gunXformName = eString("gun");
        thrower->useOrientationFromCamera = true;
        thrower->camera = view.get();
        thrower->factory = makePool(1);
        keep(thrower);
        // The pad is found among the gadgets the cannon's script declares.
        thrower->begin(cannon.get(), cannonScript.get());
        thrower->restart();
        EXPECT_EQ(thrower->gun(), gun.get());
        pad->pointer[0] = c.x;
        pad->pointer[1] = c.y;

        thrower->showAtBone();
        ListeningEgg* egg = asEgg(thrower->carried());
        ASSERT_NE(egg, nullptr);
        // Called directly, so the egg leaves at once, without the wait that a throw message
        // starts.
        thrower->throwCarried();
        const ListeningEgg::Heard* orientation = egg->last("orientation");
        ASSERT_NE(orientation, nullptr) << c.x << " " << c.y;
        // For the middle of the screen the ray ends at (0, 0, -2000). Seen from the gun at (100,
        // 0, 900) that is (-100, 0, -2900), a direction of about (-0.034, 0, -0.999). Copying the
        // camera's direction would give x = 0 and pass the end point 100 to the side.
        const ePoint3 end = eye.position + c.ray.normalized() * eMultiTargetThrower::CAMERA_RAY_LENGTH;
        const ePoint3 expected = (end - at.position).normalized();
        EXPECT_NEAR(orientation->forward.x, expected.x, 1e-4f) << c.x << " " << c.y;
        EXPECT_NEAR(orientation->forward.y, expected.y, 1e-4f) << c.x << " " << c.y;
        EXPECT_NEAR(orientation->forward.z, expected.z, 1e-4f) << c.x << " " << c.y;
        EXPECT_EQ(egg->count("position"), 0) << "a camera throw starts at the gun";
        EXPECT_EQ(egg->getLocalSRP().position, at.position);
        EXPECT_EQ(egg->count("startFly"), 1);
    }
}

} // namespace
