/*
 * Checks how the dump manager turns name lists into patterns, how walking the level turns those
 * patterns into run flags and loggers on actors, and what the actor summary prints. The manager is
 * reached through dumpMgr() and keeps its lists between calls, so the order is to set the names,
 * start the scene, walk the level and then run a frame. Changed names reach the actors at the next
 * walk.
 */
#include "script/runtime/gadgets/debug_gadgets.h"
#include "script/runtime/interpreter/dump_mgr.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <string>

namespace {

class DumpMgr : public RuntimeTest {
public:
    void TearDown() override {
        ::testing::internal::CaptureStdout();
        // The lists and loggers outlive a test body, so they are dropped here, before the base
        // class tears down; what clear() prints is swallowed to keep the test log readable.
        dumpMgr().clear();
        ::testing::internal::GetCapturedStdout();
        RuntimeTest::TearDown();
    }
    // What parsing printed.
    template <class Parse>
    std::string printed(Parse parse) {
        ::testing::internal::CaptureStdout();
        // GoogleTest allows one stdout capture at a time, so parse must not start its own and
        // printed() must not be called while one is open.
        parse();
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(DumpMgr, NameListsTakeTheirKindFromTheirSpelling) {
    EXPECT_EQ(printed([] { dumpMgr().setAnimDumpNames("\"Hero\""); }), "ACTOR_NAME: 'hero'\n");
    // Quotes make an actor name, a .def ending a script name, anything else a class name. Patterns
    // are lowercased and trimmed, empty entries are dropped, and a script name gets a leading *
    // unless it has one.
    EXPECT_EQ(printed([] { dumpMgr().setStateTraceNames(" walker.def ; NPC;;*Gate.def"); }),
              "SCRIPT_NAME: '*walker.def'\nCLASS_NAME: 'npc'\nSCRIPT_NAME: '*gate.def'\n");
    ASSERT_EQ(dumpMgr().stateTraceNames.count(), 3);
    EXPECT_EQ(dumpMgr().stateTraceNames[0].kind, eDumpMgr::SCRIPT_NAME);
    EXPECT_EQ(dumpMgr().stateTraceNames[1].kind, eDumpMgr::CLASS_NAME);

    // What follows the colon lists functions to leave out, so one pattern remains. Setting the
    // names again without a colon empties that list.
    printed([] { dumpMgr().setTraceNames("npc:update;onHit"); });
    ASSERT_EQ(dumpMgr().traceNames.count(), 1);
    EXPECT_EQ(dumpMgr().traceNames[0].pattern, "npc");
    EXPECT_FALSE(dumpMgr().passesTraceFilter("UPDATE"));
    EXPECT_FALSE(dumpMgr().passesTraceFilter("onhit"));
    EXPECT_TRUE(dumpMgr().passesTraceFilter("walk"));
    printed([] { dumpMgr().setTraceNames("npc"); });
    EXPECT_TRUE(dumpMgr().passesTraceFilter("update"));
}

// Walker inherits Npc's statecode, so all three actors call hello and then update: one call to be
// traced and one to be filtered.
const char* const LEVEL = R"(
script Npc {
    function void hello() {
        return
    }
    function void update() {
        return
    }
    statecode {
        push_me
        fn_invoke hello #0 (0 cells, retType=void)
        push_me
        fn_invoke update #1 (0 cells, retType=void)
    }
}
script Walker extends Npc path "scripts/Walker.def" {
}
scene {
    actor hero Npc
    actor w1 Walker
    actor w2 Walker
}
)";

TEST_F(DumpMgr, TheLevelWalkSetsFlagsAndKeepsOneLoggerPerActor) {
    load(LEVEL);
    printed([] {
        dumpMgr().setTraceNames("npc:update");
        dumpMgr().setAnimDumpNames("walker.def");
        dumpMgr().setStateTraceNames("\"w2\"");
    });
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    // The walk has to come before the frame, because the statecode that runs in it is traced by
    // the flags set here.
    dumpMgr().walkLevel(nullptr);
    runFrames(fixture().scene(), 1);
    std::string out = ::testing::internal::GetCapturedStdout();
    Actor* hero = fixture().actor("hero");
    Actor* w1 = fixture().actor("w1");
    Actor* w2 = fixture().actor("w2");
    // Every actor whose script, or one it extends, is Npc is traced; "update" is left out.
    EXPECT_EQ(hero->runFlags() & 0xE, eDumpMgr::FLAG_TRACE);
    // The mask 0xE hides the other run flags. Both walkers match walker.def through their script's
    // path, and w2 also matches the quoted actor name.
    EXPECT_EQ(w1->runFlags() & 0xE, eDumpMgr::FLAG_TRACE | eDumpMgr::FLAG_ANIM_DUMP);
    EXPECT_EQ(w2->runFlags() & 0xE,
              eDumpMgr::FLAG_TRACE | eDumpMgr::FLAG_ANIM_DUMP | eDumpMgr::FLAG_STATE_TRACE);
    EXPECT_NE(out.find("calling fn \"hero\".hello(...)"), std::string::npos) << out;
    EXPECT_EQ(out.find(".update(...)"), std::string::npos) << out;
    ASSERT_EQ(dumpMgr().animDumpers.count(), 2);
    AnimDumper* first = dumpMgr().animDumpers[0];

    // Walked again, a logger stays; an actor that no longer matches loses its own.
    printed([] { dumpMgr().setAnimDumpNames("\"w1\""); });
    ::testing::internal::CaptureStdout();
    dumpMgr().walkLevel(nullptr);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(dumpMgr().animDumpers.count(), 1);
    EXPECT_EQ(dumpMgr().animDumpers[0].get(), first);
    EXPECT_EQ(first->owner(), w1);
    EXPECT_EQ(w2->runFlags() & eDumpMgr::FLAG_ANIM_DUMP, 0u);
    ::testing::internal::CaptureStdout();
    endScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
}

TEST_F(DumpMgr, TheSummaryCountsActorsOfOneKind) {
    load(R"(
script Gate path "Scripts/Gate.def" {
    key mesh = "objects\\level\\gate_with_long_name"
}
script Lamp path "scripts/Lamp.def" {
    key model = "lamp"
    key mesh = "ignored"
}
scene {
    actor g Gate
    actor l1 Lamp
    actor l2 Lamp
    actor l3 Lamp
    actor l4 Lamp
}
)");
    ::testing::internal::CaptureStdout();
    startScene(fixture().scene());
    // A model key wins over a mesh key, and the mesh serves when there is no model. Script paths
    // are printed in lower case with backslashes, and the line counting 4 comes before the line
    // counting 1.
    dumpActorSummary();
    std::string out = ::testing::internal::GetCapturedStdout();
    const std::string rule =
        "// ----------------------------------------------------------------------------\n";
    // The model is cut to its last 15 characters; lines are sorted by their bytes.
    EXPECT_EQ(out, rule + "theActors.length() = 5\n" + "  4 x            lamp|     - scripts\\lamp.def\n" +
                       "  1 x _with_long_name|     - scripts\\gate.def\n" + rule);
    ::testing::internal::CaptureStdout();
    endScene(fixture().scene());
    ::testing::internal::GetCapturedStdout();
}

} // namespace
