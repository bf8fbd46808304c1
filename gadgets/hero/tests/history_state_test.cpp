/*
 * Checks a checksum over the registered actors, and a digest that writes it to a text file once
 * per tick. The fixture registers the hero and puts the global random seed back afterwards, since
 * both feed the checksum. The tests then compare actorStateCrc() with an earlier value or with the
 * lines in the file.
 */
#include "gadgets/hero/history_state.h"
#include "gadgets/hero/tests/history_test_support.h"
#include "lang/random.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The hero joins the registered actors for the test's lifetime.
class ActorState : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        theActors.push(actor.get());
        savedSeed = randomSeed;
    }
    void TearDown() override {
        // The hero is taken to be the last entry, so a test that registers another actor must
        // remove it again before it ends.
        theActors.removeAt(theActors.count() - 1);
        randomSeed = savedSeed;
        HistoryTest::TearDown();
    }
    std::uint32_t savedSeed = 0;
};

TEST_F(ActorState, TheChecksumFollowsPlacesHistoriesAndTheRandomSeed) {
    const std::uint32_t before = actorStateCrc();
    EXPECT_EQ(actorStateCrc(), before) << "the same state, the same checksum";
    struct Case {
        const char* what;
        void (*change)(Actor*, eHistory*);
    };
    const Case cases[] = {
        {"the actor moved",
         [](Actor* a, eHistory*) { a->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 1))); }},
        {"the actor turned",
         [](Actor* a, eHistory*) {
             a->setWorldSRP(eSRP(1.0f, eQuat::fromAxisAngle(0, 0, 1, 0.1f), ePoint3(0, 0, 0)));
         }},
        {"the ground kind changed", [](Actor*, eHistory* h) { h->groundType = 1; }},
        {"the motion vector changed", [](Actor* a, eHistory*) { a->motionVector = ePoint3(0, 0, -1); }},
        {"a random number was drawn", [](Actor*, eHistory*) { randomRange(0.0f, 1.0f); }},
    };
    // Each change is undone before the next case, so the first checksum stays the reference. The
    // second check shows that a change leaves no other trace in the sum; for the random draw,
    // writing the seed back is enough.
    for (const Case& c : cases) {
        const eSRP place = actor->getWorldSRP();
        const std::uint32_t seed = randomSeed;
        const std::int32_t ground = history->groundType;
        const ePoint3 motion = actor->motionVector;
        c.change(actor.get(), history.get());
        EXPECT_NE(actorStateCrc(), before) << c.what;
        actor->setWorldSRP(place);
        randomSeed = seed;
        history->groundType = ground;
        actor->motionVector = motion;
        EXPECT_EQ(actorStateCrc(), before) << c.what << ", put back";
    }
}

TEST_F(ActorState, OneLinePerFrameCountedFromTheLaunchAndNothingWithoutTheVariable) {
    TemporaryFolder folder("actorstate");
    const std::filesystem::path file = folder / "actors.txt";
    {
        ScopedEnvironment off("QUILL_ACTORSTATE", std::nullopt);
        eActorStateDigest digest;
        digest.onPreRestart();
        digest.onPostTick();
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    ScopedEnvironment on("QUILL_ACTORSTATE", file.string());
    eActorStateDigest digest;
    digest.onPostTick();
    digest.onPreRestart();
    digest.onPostTick();
    actor->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(3, 0, 0)));
    digest.onPostTick();
    digest.reset();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    char expected[64];
    // The actor has not moved since the last tick, so the checksum taken now equals the one in the
    // last line.
    std::snprintf(expected, sizeof expected, "1 %08X\n", actorStateCrc());
    std::string lines = text.str();
    EXPECT_EQ(lines.substr(0, 2), "0 ");
    // A line is one digit, a space, eight hex digits and a newline, 11 characters, so the first
    // newline is at index 10.
    EXPECT_EQ(lines.find("\n0 "), 10u) << "the launch starts the count again: " << lines;
    EXPECT_NE(lines.find(expected), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
}

} // namespace
