// A level script that talks to the game singleton: it reads how many levels there are and
// records a persistent value. The game lives above the compiler, so a stand-in takes its
// static-pool name here (stand_in_game.h).
#include "script/compiler/tests/compiler_test_support.h"
#include "script/compiler/tests/stand_in_game.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

namespace {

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
