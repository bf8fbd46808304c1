/*
 * Runs the star manager in a small scene and checks which stars get eaten, in what order, and what
 * the level's actor and the stars hear of it. SetUp installs a star maker and a hero link, then
 * lays a straight spline; start() sets the manager's fields and calls begin, restart and activate
 * in that order. The tests then place the hero, run updates and read the recorded events. The star
 * script and the list of requested paths live outside the fixture because the star maker is a
 * plain function.
 */
#include "engine/anim/spline3d.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/environment.h"
#include "game/rules/stars_manager.h"
#include "game/rules/tests/gadget_test_support.h"
#include "script/runtime/actor/runtime_link.h"
#include "testing/fatal_capture.h"

#include <string>

namespace {

class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// Star actors are built in memory from one script that declares the status, unless a test
// asks for stars without it.
eRef<Script> starScript;
std::vector<std::string> madePaths;

// Each star is an EventActor, which is what lets Stars::star() cast back to that type and read the
// events.
eRef<eNode> makeStar(const char* path) {
    madePaths.push_back(path);
    auto* star = new EventActor;
    star->setScript(starScript);
    return star;
}

// A manager over a straight spline "+training1" of length 10000 along +x; the hero is at hand.
class Stars : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        new eEnvironment(eString("global_env"), scene.get());
        auto* spline = new eSpline3D;
        // The three points of each knot coincide, so nothing pulls the curve off the x axis and
        // distances along it can be read as x.
        spline->addKnot(ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f),
                        eString("a"));
        spline->addKnot(ePoint3(10000.0f, 0.0f, 0.0f), ePoint3(10000.0f, 0.0f, 0.0f),
                        ePoint3(10000.0f, 0.0f, 0.0f), eString("b"));
        auto* node = new eBezierSplineNode(eString("+training1"), scene.get());
        node->splines().push(eRef<eSpline3D>(spline));
        starScript = new Script(eString("star"));
        starScript->declareGadget(starScript, eString("status"), &eStarsManagerStatus::typeInfo);
        eStarsManager::setStarMaker(makeStar);
        madePaths.clear();
        hero = new Actor;
        scene->attachChild(hero);
        link.hero = hero;
        setRuntimeLink(&link);
        script = new Script(eString("level"));
        int slot = script->declareGadget(script, eString("stars"), &eStarsManager::typeInfo);
        actor = makeActor(script, "level");
        // The cast holds because the slot was declared with eStarsManager's own type a few lines
        // up.
        manager = static_cast<eStarsManager*>(actor->gadget(slot));
    }
    void TearDown() override {
        // A test may already have ended the manager itself, so end runs here only while there is
        // still an owner.
        if (manager->owner())
            manager->end(actor, script);
        eStarsManager::setStarMaker(nullptr);
        // The link is a member of this fixture, so the runtime must let go of it before the
        // fixture is destroyed.
        setRuntimeLink(nullptr);
        starScript = nullptr;
        SceneFixture::TearDown();
    }
    void start(int stars, bool ordered = true, bool autoEat = true, int visible = 10) {
        manager->numStars = stars;
        manager->constrainOrder = ordered;
        manager->autoEat = autoEat;
        manager->maxStarsVisible = visible;
        manager->actorName = eString("star");
        manager->begin(actor, script);
        manager->restart();
        // Whatever the stars heard while being built and restarted is dropped here, so that the
        // lists start with what activate sends.
        for (int i = 0; i < stars; ++i)
            star(i)->events.clear();
        manager->activate();
    }
    EventActor* star(int i) { return static_cast<EventActor*>(manager->star(i)); }
    eStarsManagerStatus* status(int i) { return manager->starStatus(i); }
    // The hero stands on star i; one update; what the level's actor heard.
    Events eatAt(int i, bool correct = true, int speedDiff = 0) {
        // The speed verdict has to be on the status before the update, because the manager reads
        // it in the frame that eats the star.
        status(i)->setCorrectSpeed(correct);
        status(i)->setSpeedDiff(speedDiff);
        return frameAt(static_cast<eTransform*>(manager->star(i))->getWorldSRP().position);
    }
    Events frameAt(const ePoint3& at) {
        hero->placeAt(at, eQuat::identity());
        // Only the level actor's list is emptied. The stars' own lists keep growing from frame to
        // frame until a test clears them.
        actor->events.clear();
        manager->update(frames(1.0f));
        return actor->events;
    }
    // Stars that got `event`.
    std::vector<int> starsThatHeard(const char* event) {
        // The result is ordered by star index, not by time, and a star that heard the event twice
        // is listed twice.
        std::vector<int> heard;
        for (int i = 0; i < manager->starCount(); ++i)
            for (const std::string& e : star(i)->events)
                if (e == event)
                    heard.push_back(i);
        return heard;
    }

    HeroLink link;
    eRef<Actor> hero;
    eRef<Script> script;
    EventActor* actor = nullptr;
    eStarsManager* manager = nullptr;
};

TEST_F(Stars, BeginBuildsTheStarsInANumberedGroupUnderTheGlobalEnvironment) {
    start(4);
    ASSERT_EQ(manager->starCount(), 4);
    EXPECT_EQ(madePaths.front(), "gpObjects\\star\\_scripts\\star.def");
    EXPECT_EQ(std::string(manager->star(2)->getName().c_str()), "star_2_+training1");
    eGroup* group = manager->group();
    EXPECT_EQ(std::string(group->getParent()->getName().c_str()), "global_env");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the number after it open.
    EXPECT_EQ(std::string(group->getName().c_str()).rfind("_starsGroupCounter_", 0), 0u);
    EXPECT_TRUE(group->isEnabled());
    EXPECT_EQ(starsThatHeard("activated"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(status(0)->isFirstStar());
    EXPECT_FALSE(status(1)->isFirstStar());
    // Laid out every 2500 units along the spline.
    for (int i = 0; i < 4; ++i) {
        const eSRP& srp = static_cast<eTransform*>(manager->star(i))->getWorldSRP();
        // With four stars the step is 10000 / 4 = 2500: star 0 stands at 2500 and star 3 at 10000,
        // so the spline's start stays empty and its end is taken.
        EXPECT_NEAR(srp.position.x, 2500.0f * float(i + 1), 5.0f) << i;
        EXPECT_NEAR(srp.position.y, 0.0f, 1e-3f);
    }
    manager->deactivate();
    EXPECT_FALSE(group->isEnabled());
    EXPECT_FALSE(group->hasFlags(eNode::RESTART_ENABLED));
}

TEST_F(Stars, WithAConstrainedOrderOnlyTheCurrentStarIsEaten) {
    start(3);
    EXPECT_EQ(eatAt(1), Events{}) << "star 1 lies under the hero but is not the current one";
    EXPECT_TRUE(manager->star(1)->isVisible());
    EXPECT_EQ(eatAt(0), Events{});
    EXPECT_FALSE(manager->star(0)->isVisible());
    EXPECT_EQ(manager->currentStar(), 1);
    EXPECT_TRUE(status(1)->canBeEaten());
    // The lists reach back to activate, so star 0 became current without this message; star 1 got
    // it when star 0 was eaten.
    EXPECT_EQ(starsThatHeard("forceMeFirst"), std::vector<int>{1});
    eatAt(1);
    EXPECT_EQ(eatAt(2), (Events{"perfect", "allCollected"}));
    EXPECT_EQ(manager->currentStar(), -1);
    EXPECT_EQ(manager->getNumCorrectStars(), 3);
    EXPECT_EQ(frameAt(ePoint3(0.0f, 0.0f, 0.0f)), Events{}) << "a finished ordered run does nothing";
}

TEST_F(Stars, EatingAheadTakesTheSkippedStarsOut) {
    start(10, false, true);
    eatAt(0);
    eatAt(1);
    ASSERT_EQ(manager->nextExpectedStar(), 2);
    for (int i = 0; i < 10; ++i)
        star(i)->events.clear();
    // Jumping from 2 to 5 skips 2, 3 and 4. The "eat" message goes to every star below 5,
    // including 0 and 1, which were eaten already.
    eatAt(5);
    EXPECT_EQ(starsThatHeard("eat"), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(manager->nextExpectedStar(), 6);
    EXPECT_EQ(starsThatHeard("forceMeFirst"), std::vector<int>{6});
    EXPECT_EQ(eatAt(3), Events{}) << "a star taken out cannot be eaten";
    // Stars 0, 1 and 5 count; the three that were skipped do not.
    EXPECT_EQ(manager->getNumCorrectStars(), 3);
}

TEST_F(Stars, TheEndIsPerfectOnlyWithEveryStarAtTheRightSpeed) {
    // -1 matches no index, so that pass has no wrong star. In the other pass star 4 has the wrong
    // speed, with a difference of 0 so that no speed hint is expected.
    for (int wrong : {-1, 4}) {
        SCOPED_TRACE(wrong);
        start(10, true, true);
        Events last;
        for (int i = 0; i < 10; ++i)
            last = eatAt(i, i != wrong, 0);
        EXPECT_EQ(last, (Events{wrong < 0 ? "perfect" : "notPerfect", "allCollected"}));
        EXPECT_EQ(manager->getNumIncorrectStars(), wrong < 0 ? 0 : 1);
        // The manager has to be ended before the next pass calls begin on it again.
        manager->end(actor, script);
    }
}

TEST_F(Stars, WithoutAutoEatTheEndCountsEatenStars) {
    start(3, false, false);
    eatAt(2);
    EXPECT_EQ(manager->nextExpectedStar(), 0) << "the first star not yet eaten";
    EXPECT_TRUE(starsThatHeard("eat").empty());
    eatAt(0);
    EXPECT_EQ(manager->nextExpectedStar(), 1);
    EXPECT_EQ(eatAt(1), (Events{"perfect", "allCollected"}));
}

TEST_F(Stars, SpeedHintsFollowTheSpeedDifference) {
    struct Case {
        int difference;
        Events heard;
    };
    const Case cases[] = {{-3, {"faster"}}, {2, {"slower"}}, {0, {}}};
    // Three cases on four stars leave the run unfinished, so the closing events don't mix with the
    // hints.
    start(4, true, true);
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difference);
        EXPECT_EQ(eatAt(i, false, c.difference), c.heard);
        // The stars are eaten in rising order, so the last index in the list is the one just
        // eaten.
        EXPECT_EQ(starsThatHeard("wasEatenWithIncorrectSpeed").back(), i);
        ++i;
    }
}

TEST_F(Stars, OnlyAWindowIsVisibleAndTheNextStarFadesIn) {
    start(10, true, true, 3);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(manager->star(i)->getAlpha(), i < 3 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(eatAt(0), Events{});
    EXPECT_EQ(manager->star(3)->getAlpha(), 0.0f);
    // The fade takes 30 frames of equal steps, so frame 15 is at 0.5. Star 3 entered the window
    // when star 0 was eaten, but was still at 0 in that frame.
    for (int frame = 1; frame <= 30; ++frame) {
        status(3)->advance(1.0f);
        // The hero waits 5000 units off the spline, so no star is eaten and the window stays put
        // during the fade.
        frameAt(ePoint3(0.0f, 5000.0f, 0.0f));
        EXPECT_NEAR(manager->star(3)->getAlpha(), float(frame) / 30.0f, 1e-5f) << frame;
    }
    EXPECT_EQ(manager->star(4)->getAlpha(), 0.0f);
}

TEST_F(Stars, AStarStillTransparentCannotBeEaten) {
    start(5, false, false, 2);
    // The status alone would allow star 3; it is refused because only stars 0 and 1 are in the
    // window and its alpha is still 0.
    ASSERT_TRUE(status(3)->canBeEaten());
    EXPECT_EQ(eatAt(3), Events{});
    EXPECT_EQ(manager->getNumCorrectStars(), 0);
}

TEST_F(Stars, MissingSplineOrStatusIsFatal) {
    {
        manager->splineName = eString("nowhere");
        std::string message = fatalMessage([&] { manager->begin(actor, script); });
        EXPECT_NE(message.find("Node |nowhere| not found on the scene "), std::string::npos) << message;
    }
    manager->splineName = eString("+training1");
    // makeStar reads this variable at each call, so the stars built from here on lack the status.
    // begin still passes, and the failure comes from restart.
    starScript = new Script(eString("bare star"));
    manager->numStars = 2;
    manager->begin(actor, script);
    std::string message = fatalMessage([&] { manager->restart(); });
    EXPECT_NE(message.find("All actors connected to the starsManager should have eStarsManagerStatus !!!"),
              std::string::npos)
        << message;
}

TEST_F(Stars, SendMessageToAllReachesEveryStar) {
    start(3);
    manager->sendMessageToAll(eString("hello"));
    EXPECT_EQ(starsThatHeard("hello"), (std::vector<int>{0, 1, 2}));
}

} // namespace
