// A level trigger's "$hero" and "$observer" actions, run through the links the framework installs:
// they reach the invoker's player in the players' table, or player 1's when the invoker plays no
// part, and a remote player's copy reaches only its hero.
#include "engine/app/net_link.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/nodes/action_table.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/progress/level_list_link.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const LEVEL = R"(
script Rider {
}
script Lamp {
}
scene {
    actor rider1 Rider
    actor rider2 Rider
    actor rider3 Rider
    actor lamp Lamp
}
)";

class PlayerActions : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        load(LEVEL);
        ::testing::internal::CaptureStdout();
        startScene(fixture().scene());
        ::testing::internal::GetCapturedStdout();
        installFrameworkLinks();
        theMPGame.clearPlayers();
        // Player 3 has no observer of its own.
        theMPGame.addPlayer(fixture().actor("rider1"), eye1);
        theMPGame.addPlayer(fixture().actor("rider2"), eye2);
        theMPGame.addPlayer(fixture().actor("rider3"), nullptr);
    }
    void TearDown() override {
        theMPGame.clearPlayers();
        setActionLink(nullptr);
        setNetMgrLink(nullptr);
        setMPGameLink(nullptr);
        setLevelListLink(nullptr);
        RuntimeTest::TearDown();
    }

    // The event log's line for one action to that target name, triggered by the invoker: what it
    // reached, or "" when nothing was sent.
    std::string reached(const char* targetName, eObject* invoker) {
        eActionTable table;
        table.add(eAction(nullptr, eString("wave"), nullptr, 0.0f, false));
        table.action(0).setTargetName(eString(targetName));
        ::testing::internal::CaptureStdout();
        table.triggerAll(sender, invoker);
        std::string out = ::testing::internal::GetCapturedStdout();
        const std::string prefix = "EventSys: sending 'wave' to ";
        std::size_t at = out.find(prefix);
        if (at == std::string::npos)
            return "";
        std::size_t end = out.find('\n', at);
        return out.substr(at + prefix.size(), end - at - prefix.size());
    }

    eRef<eObserver> eye1{new eObserver(eString("eye1"))};
    eRef<eObserver> eye2{new eObserver(eString("eye2"))};
    eRef<eNode> sender{new eNode(eString("gateZone"))};
};

TEST_F(PlayerActions, NamedTargetsReachTheInvokersPlayerElsePlayerOnes) {
    struct Case {
        const char* invoker;
        bool remote;
        const char* target;
        const char* reached;
    };
    const Case cases[] = {
        {"rider2", false, "$hero", "rider2"},
        {"rider2", false, "$observer", "eye2"},
        {"lamp", false, "$hero", "rider1"},
        {"lamp", false, "$observer", "eye1"},
        // A player without an observer falls back to player 1's.
        {"rider3", false, "$observer", "eye1"},
        {"rider3", false, "$hero", "rider3"},
        // A remote player's copy only reaches its own hero.
        {"rider2", true, "$hero", "rider2"},
        {"rider2", true, "$observer", ""},
    };
    for (const Case& c : cases) {
        Actor* invoker = fixture().actor(c.invoker);
        invoker->setFlags(eNode::REMOTE, c.remote);
        EXPECT_EQ(reached(c.target, invoker), c.reached)
            << c.invoker << (c.remote ? " remote " : " ") << c.target;
        invoker->setFlags(eNode::REMOTE, false);
    }
}

TEST_F(PlayerActions, NoPlayersNoTargetAndNothingSent) {
    theMPGame.clearPlayers();
    EXPECT_EQ(reached("$hero", fixture().actor("lamp")), "");
    EXPECT_EQ(reached("$observer", nullptr), "");
}

} // namespace
