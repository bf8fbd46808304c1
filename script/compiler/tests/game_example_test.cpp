// A level script that talks to the game singleton: it reads how many levels there are and
// records a persistent value. The game lives above the compiler, so a stand-in takes its
// static-pool name here.
#include "script/compiler/tests/compiler_test_support.h"
#include "script/runtime/gadget.h"
#include "script/runtime/script.h"
#include "script/runtime/static_pool.h"
#include "script/vocabulary/native_adapter.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class StandInGame : public Gadget {
    E_CLASS(StandInGame)

    StandInGame() { setName(eString("theGame")); }

    int getCount() { return levels; }
    void setPersistentFloat(int index, float value) { persistent[index] = value; }

    static int meta(eObject* object, eMsg* msg) {
        if (msg->name() == "enum") {
            auto* e = static_cast<eEnumMsg*>(msg);
            enumNativeMethod<StandInGame>(e, "getCount", &StandInGame::getCount, ST_INT, {});
            enumNativeMethod<StandInGame>(e, "setPersistentFloat", &StandInGame::setPersistentFloat, ST_VOID,
                                          {ST_INT, ST_FLOAT});
        }
        return Gadget::typeInfo.handler()(object, msg);
    }

    int levels = 0;
    std::map<int, float> persistent;
};

} // namespace

eTypeInfo StandInGame::typeInfo{"StandInGame",  eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo,
                                eCreateNothing, StandInGame::meta,      0};
std::uint32_t StandInGame::classId = 0;

namespace {

StandInGame& theStandInGame() {
    static StandInGame* game = [] {
        auto* created = new StandInGame;
        created->addRef();
        theStaticPool.addGadget(created);
        return created;
    }();
    return *game;
}

constexpr const char* LEVEL_BOARD =
    "// Shows how many levels the game offers and remembers it for the menus.\n"
    "actor LevelBoard {\n"
    "    int shown\n"
    "    default state Showing {\n"
    "        enter {\n"
    "            shown = theGame.getCount()\n"
    "            theGame.setPersistentFloat(7, shown)\n"
    "            println(shown)\n"
    "        }\n"
    "        while (shown > 0) {\n"
    "            shown = shown - 1\n"
    "            yield\n"
    "        }\n"
    "        shift Done\n"
    "    }\n"
    "    state Done {\n"
    "        enter {\n"
    "            theGame.setPersistentFloat(8, 1.5)\n"
    "            println(\"board: done\")\n"
    "        }\n"
    "    }\n"
    "}\n";

using GameExample = CompilerTest;

TEST_F(GameExample, LevelBoardReadsAndWritesTheGame) {
    StandInGame& game = theStandInGame();
    game.levels = 2;
    game.persistent.clear();
    source.files["scripts/test/LevelBoard.def"] = LEVEL_BOARD;
    CompileOutcome board = compile("scripts/test/LevelBoard.def");
    ASSERT_TRUE(board.script) << board.report;
    std::string printed = runScene({{"board", board.script}}, 3);
    EXPECT_EQ(printed, "2\n--- frame 1\n--- frame 2\n--- frame 3\nboard: done\n");
    EXPECT_EQ(game.persistent[7], 2.0f);
    EXPECT_EQ(game.persistent[8], 1.5f);
}

} // namespace
