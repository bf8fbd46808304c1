/*
 * Exercises the game's level list from text to queries: level, chapter and item lines go in, and
 * the resulting lists, counts, properties and progress flags are read back by index. Whole-list
 * tests hand a levels text and an items text to putLists(), and initialize() must run before the
 * lists can be queried; tests of single lines call the parsers or the level description directly.
 * Recoverable problems are checked as the exact text captured by stdoutOf(), fatal ones as the
 * message returned by fatalMessage(). Index arithmetic matters throughout, because chapter ids and
 * chapter numbers are offset by one from the positions they refer to.
 */
#include "game/framework/gamelet/tests/progress_test_support.h"
#include "game/framework/progress/level_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using LevelList = ProgressTest;

// Copies the aliases into standard strings so that EXPECT_EQ compares them by content and order
// with a table row.
std::vector<std::string> aliasesOf(const eLevelDesc& level) {
    std::vector<std::string> names;
    for (const eString& alias : level.aliases)
        names.push_back(alias.c_str());
    return names;
}

TEST_F(LevelList, LevelLinesGiveNamesAliasesAndProperties) {
    struct Row {
        const char* line;
        const char* diskName;
        std::vector<std::string> aliases;
        std::vector<std::pair<std::string, float>> floats;
        std::vector<std::pair<std::string, std::string>> strings;
    };
    // The first word is the disk name, later bare words are aliases and bracketed tokens are
    // properties. A property without a value counts as 1, and an unreadable number such as "x" as
    // 0. An unclosed bracket is kept as an alias, bracket included.
    const Row rows[] = {
        {"meadow", "meadow", {}, {}, {}},
        {"meadow\tfield  Pasture", "meadow", {"field", "Pasture"}, {}, {}},
        {"forest [night]", "forest", {}, {{"night", 1.0f}}, {}},
        {"forest [ fog = 0.25 ] [rain=x]", "forest", {}, {{"fog", 0.25f}, {"rain", 0.0f}}, {}},
        {"lake [spawn=\"1,2,3\"]", "lake", {}, {}, {{"spawn", "1,2,3"}}},
        // A space before the quote: the value does not begin with one, so it is a number (0).
        {"lake [spawn= \"1,2,3\"]", "lake", {}, {{"spawn", 0.0f}}, {}},
        // A "]" inside quotes does not close the token.
        {"lake [title=\"a]b\"] old", "lake", {"old"}, {}, {{"title", "a]b"}}},
        {"lake [open", "lake", {"[open"}, {}, {}},
        {"hill [a=1] [a=2]", "hill", {}, {{"a", 1.0f}, {"a", 2.0f}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        eRef<eLevelDesc> level = new eLevelDesc(row.line);
        EXPECT_STREQ(level->diskName.c_str(), row.diskName);
        EXPECT_EQ(aliasesOf(*level), row.aliases);
        // Copied into a vector of pairs, not a map, so that order and duplicates count: "[a=1]
        // [a=2]" must yield two entries.
        std::vector<std::pair<std::string, float>> floats;
        for (const auto& [name, value] : level->floatProps)
            floats.emplace_back(name.c_str(), value);
        // Exact comparison is fine here: 0, 0.25, 1 and 2 all have exact float forms.
        EXPECT_EQ(floats, row.floats);
        std::vector<std::pair<std::string, std::string>> strings;
        for (const auto& [name, value] : level->strProps)
            strings.emplace_back(name.c_str(), value.c_str());
        EXPECT_EQ(strings, row.strings);
    }
}

TEST_F(LevelList, ListFilesFillBothListsChaptersAndItems) {
    // Both "mp_" and "mp:" send a level to the multiplayer list, but only "mp:" is stripped from
    // the disk name: "mp_arena" stays whole while "mp:duel" becomes "duel".
    putLists("meadow field\n"
             "forest\n"
             "mp_arena\n"
             "mp:duel\n"
             "castle [boss]\n"
             "chapter1 0 (0 1)\n"
             "chapter2 1 ( 1 )\n",
             "meadow: 3, , 1\n"
             "forest: 1,2,3,4,5\n"
             "total: 99\n");
    game().initialize();
    // ASSERT rather than EXPECT: the lines below index into these lists, so wrong counts must end
    // the test here.
    ASSERT_EQ(game().singlePlayerCount(), 3);
    ASSERT_EQ(game().multiplayerCount(), 2);
    EXPECT_STREQ(game().multiplayerLevel(0)->diskName.c_str(), "mp_arena");
    EXPECT_STREQ(game().multiplayerLevel(1)->diskName.c_str(), "duel");
    // Chapters are numbered from 1 in the text and from 0 here, so chapter(0) is the "chapter1"
    // line.
    EXPECT_EQ(game().chapter(0).startLevel, 0);
    EXPECT_EQ(game().chapter(0).levels, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(game().chapter(1).levels, (std::vector<std::uint8_t>{1}));
    // The empty field in "3, , 1" holds its place as 0, and the two missing trailing fields are 0
    // as well.
    const std::int32_t meadow[] = {3, 0, 1, 0, 0};
    EXPECT_TRUE(std::equal(meadow, meadow + 5, game().level(0)->itemTotals));
    // Sums one item kind over the levels: 1 from meadow and 3 from forest. Castle has no items
    // line and adds nothing.
    EXPECT_EQ(game().getTotalItems(2), 1 + 3);
    EXPECT_EQ(game().getCount(), 3);
    // The mode selects which list getCount() and findLevel() work on, so an index found in one
    // mode means nothing in the other.
    game().setMPMode(true);
    EXPECT_EQ(game().getCount(), 2);
    EXPECT_TRUE(game().isMPMode());
    EXPECT_EQ(game().findLevel("DUEL"), 1);
    game().setMPMode(false);
    EXPECT_EQ(game().findLevel("Field"), 0) << "aliases count, case does not";
    EXPECT_EQ(game().findLevel("duel"), -1) << "the single-player list is active";
}

TEST_F(LevelList, SharedLevelNamesPutSinglePlayerLevelsInBothLists) {
    // Set before initialize(), which is where the lines are sorted into the two lists.
    game().sameLevelNamesForMP = 1;
    putLists("meadow\nmp:duel\nforest\n", "");
    game().initialize();
    // Multiplayer order follows the text: meadow, duel, forest. The single-player list skips duel,
    // so forest is index 1 there and 2 here.
    ASSERT_EQ(game().multiplayerCount(), 3);
    // Compares pointers: one description object sits in both lists, so a change made through one
    // shows in the other.
    EXPECT_EQ(game().multiplayerLevel(0), game().singlePlayerLevel(0)) << "the same shared level";
    EXPECT_STREQ(game().multiplayerLevel(1)->diskName.c_str(), "duel");
    theGame.doNotLocalizeLevelNames = true;
    game().localizeLevelNames();
    // With localization switched off, both texts fall back to the disk name.
    EXPECT_TRUE(game().singlePlayerLevel(1)->displayName == u"forest");
    EXPECT_TRUE(game().singlePlayerLevel(1)->title == u"forest");
}

TEST_F(LevelList, ItemLinesWarnAboutUnknownLevelsAndJunk) {
    putLists("meadow field\n", "");
    game().initialize();
    std::string out = stdoutOf([&] {
        // Unlike findLevel(), the items parser matches neither aliases nor a different case, so
        // "field" and "Meadow" both fail to find the level.
        game().parseItemsLine("field: 1");
        game().parseItemsLine("meadow: 1,2,3,4,5,6");
        game().parseItemsLine("Meadow: 7");
    });
    EXPECT_EQ(out, "WARNING: level <field> not found.\n"
                   "WARNING: junk at end of content: <6>.\n"
                   "WARNING: level <Meadow> not found.\n");
    // The sixth value is reported but the five before it are stored, and the rejected "Meadow: 7"
    // leaves the first total at 1.
    const std::int32_t totals[] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(std::equal(totals, totals + 5, game().level(0)->itemTotals));
}

TEST_F(LevelList, BadLinesAreFatalWithTheLine) {
    // The items flag picks the parser that gets the line.
    struct Row {
        const char* line;
        bool items;
        const char* message;
    };
    // Ten single-player levels are read first: chapter ids run from 0 to 8.
    const Row rows[] = {
        {"chapter1", false, "'chapter1'/header: parse error; use: chapter1 7"},
        {"chapterX 1 (1)", false, "'chapterX 1 (1)'/header: parse error; use: chapter1 7"},
        {"chapter10 1 (1)", false, "'chapter10 1 (1)': id=10 out of range."},
        {"chapter0 1 (1)", false, "'chapter0 1 (1)': id=0 out of range."},
        {"chapter1 9 (1)", false, "'chapter1 9 (1)': levelId 9 out of range [0..8]."},
        {"chapter1 -1 (1)", false, "'chapter1 -1 (1)': levelId -1 out of range [0..8]."},
        {"chapter1 8 (0 9)", false, "'chapter1 8 (0 9)': levelId 9 out of range [0..8]."},
        {"chapter1 2 0 1", false,
         "'chapter1 2 0 1'/open bracket: parse error; use: chapter1 7 (0 1 2 3 4 5 6)"},
        {"chapter1 2 (0 x)", false,
         "'chapter1 2 (0 x)'/close bracket: parse error at character 'x'; use: \"chapter1 7 (0 1 2 3 4 5 "
         "6)\""},
        {"chapter1 2 (0 1", false,
         "'chapter1 2 (0 1'/close bracket: parse error at the end of the line; use: \"chapter1 7 (0 1 2 3 4 "
         "5 6)\""},
        {"level0 3 4", true, "parse error <level0 3 4>."},
        {"level0: 3, x", true, "items.ini: parse error <x> <x>."},
        {"level0: 3, 4a", true, "items.ini: parse error <4a> <a>."},
        {"level0: -1", true, "items.ini: parse error <-1> <->."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // Starts each row from the same ten levels, so nothing read for an earlier row can shift
        // the bounds in the messages.
        game().forgetLevels();
        for (int i = 0; i < 10; ++i)
            game().parseLevelsLine(("level" + std::to_string(i)).c_str());
        std::string message = fatalMessage([&] {
            if (row.items)
                game().parseItemsLine(row.line);
            else
                game().parseLevelsLine(row.line);
        });
        EXPECT_EQ(message, row.message);
    }
    // The bound comes from the levels read so far.
    game().forgetLevels();
    // The highest id is the level count minus 2, as ids start after index 0. One level gives 1 - 2
    // = -1, an empty range that rejects even id 0; a second level raises it to 0 and the same line
    // is accepted.
    game().parseLevelsLine("only");
    EXPECT_EQ(fatalMessage([&] { game().parseLevelsLine("chapter1 0 (0)"); }),
              "'chapter1 0 (0)': levelId 0 out of range [0..-1].");
    game().parseLevelsLine("second");
    game().parseLevelsLine("chapter1 0 (0)");
    // One entry, not two: the rejected attempt left no id behind.
    EXPECT_EQ(game().chapter(0).levels.size(), 1u);
}

TEST_F(LevelList, AnEmptyListIsFatal) {
    // The only level goes to the multiplayer list, which does not save the single-player list from
    // counting as empty.
    putLists("mp_only\n", "");
    EXPECT_EQ(fatalMessage([&] { game().initialize(); }), "levels.ini: No levels.");
}

TEST_F(LevelList, DiskNamesAndPropertiesByIndex) {
    putLists("meadow [speed=2.75] [open] [spawn=\"1,2.5,-3\"] [bad=\"1,2\"] [Speed=9]\nforest\n", "");
    game().initialize();
    EXPECT_STREQ(game().getLevelDiskName(1).c_str(), "forest");
    // An index outside the list, on either side, gives an empty name instead of a fatal error.
    EXPECT_STREQ(game().getLevelDiskName(-1).c_str(), "");
    EXPECT_STREQ(game().getLevelDiskName(2).c_str(), "") << "at the count";
    EXPECT_STREQ(game().getLevelDiskName(1000000).c_str(), "");
    EXPECT_STREQ(game().getLastVisitedLevelLevelDiskName().c_str(), "");

    EXPECT_FLOAT_EQ(game().getCurrentLevelFloatProp(eString("speed"), 5.0f), 5.0f) << "no current level";
    // The property getters read from the current level, so until one is set they can only return
    // the caller's default.
    game().setCurrentLevel(0);
    EXPECT_FLOAT_EQ(game().getCurrentLevelFloatProp(eString("speed"), 5.0f), 2.75f);
    EXPECT_FLOAT_EQ(game().getCurrentLevelFloatProp(eString("SPEED"), 5.0f), 5.0f) << "names keep their case";
    // The conversion to int truncates: 2.75 becomes 2, not 3.
    EXPECT_EQ(game().getCurrentLevelIntProp(eString("speed"), 0), 2);
    EXPECT_TRUE(game().getCurrentLevelBoolProp(eString("open"), false));
    EXPECT_FALSE(game().getCurrentLevelBoolProp(eString("closed"), false));
    EXPECT_STREQ(game().getCurrentLevelStringProp(eString("spawn"), eString("d")).c_str(), "1,2.5,-3");
    ePoint3 spawn = game().getCurrentLevelPoint3Prop(eString("spawn"), ePoint3(9, 9, 9));
    EXPECT_EQ(spawn, ePoint3(1.0f, 2.5f, -3.0f));
    EXPECT_EQ(game().getCurrentLevelPoint3Prop(eString("none"), ePoint3(9, 9, 9)), ePoint3(9, 9, 9));
    ePoint3 partial;
    std::string out =
        stdoutOf([&] { partial = game().getCurrentLevelPoint3Prop(eString("bad"), ePoint3(9, 9, 9)); });
    // This warning ends without a newline, unlike the others checked here.
    EXPECT_EQ(out, "WARNING: theGame.getLevelPoint3Prop: unable to parse Point3 prop 'bad'.");
    // A failed parse does not bring back the default of 9, 9, 9: the two numbers read are kept and
    // the third coordinate is 0.
    EXPECT_EQ(partial, ePoint3(1.0f, 2.0f, 0.0f));
}

TEST_F(LevelList, FinishingAndUnlocking) {
    putLists("a\nb\nc\n", "");
    game().initialize();
    // Clears whatever initialize() left in the flag, so that it reflects only the calls below.
    game().clearDirty();
    game().markCurrentLevelAsFinished();
    EXPECT_FALSE(game().isDirty()) << "no current level";
    game().setCurrentLevel(1);
    game().markCurrentLevelAsFinished();
    EXPECT_TRUE(game().isDirty());
    EXPECT_TRUE(game().level(1)->finished);
    // Finishing a level does not make it available; the two flags are separate.
    EXPECT_FALSE(game().level(1)->available);
    std::string out = stdoutOf([&] { game().unlockAll(); });
    EXPECT_EQ(out, "eLevelList::unlockAll\n");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(game().level(i)->available);
    // A new game drops both flags from level 1 and leaves the first level open.
    game().newGame();
    EXPECT_TRUE(game().level(0)->available);
    EXPECT_FALSE(game().level(1)->available);
    EXPECT_FALSE(game().level(1)->finished);
}

TEST_F(LevelList, EnteringAChapterOpensItsCellsAndThoseBefore) {
    // Index 0 is the intro, so id n is the level at index n + 1: chapter1 covers indices 1 and 2,
    // chapter2 index 4 and chapter3 index 6.
    putLists("intro\nl1\nl2\nl3\nl4\nl5\nl6\nlast\n"
             "chapter1 0 (0 1)\n"
             "chapter2 2 (3)\n"
             "chapter3 4 (5)\n",
             "");
    game().initialize();
    int toLoad = 0;
    std::string out = stdoutOf([&] { toLoad = game().enterChapter(1); });
    // The argument counts from 0, so 1 means the "chapter2" line. Its start id 2 is index 3, which
    // is returned for loading although the table below shows that level still closed.
    EXPECT_EQ(toLoad, 3);
    EXPECT_TRUE(contains(out, "theGame.enterChapter( chapter0B=1 )\n"));
    EXPECT_TRUE(contains(out, "8 levels\n"));
    // Index 0, the ids+1 of chapters 1 and 2, and chapter 1's start level+1.
    const bool open[] = {true, true, true, false, true, false, false, false};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(game().level(i)->available != 0, open[i]);
        // Open levels carry the ALL_OPEN marker in place of an ordinary count; closed ones keep 0.
        EXPECT_EQ(game().level(i)->cells.count, open[i] ? PersistentCells::ALL_OPEN : 0);
    }
    EXPECT_EQ(game().level(1)->cells.cells[255], 1u);
    EXPECT_FALSE(game().isMPMode());
}

TEST_F(LevelList, ScriptAccessorsOutsideTheirTablesAnswerZeroAndWarn) {
    // The calls return float so that getters of float, bool and int fit one table.
    struct Row {
        const char* what;
        std::function<float()> call;
        const char* warning;
    };
    const Row rows[] = {
        {"get float", [&] { return game().getPersistentFloat(256); },
         "WARNING: theGame.getPersistentFloat( 256 ): index out of range [0..255]\n"},
        {"set float",
         [&] {
             game().setPersistentFloat(-1, 4.0f);
             return 0.0f;
         },
         "WARNING: theGame.setPersistentFloat( -1 ): index out of range [0..255]\n"},
        {"get bool", [&] { return game().getPersistentBool(300) ? 1.0f : 0.0f; },
         "WARNING: theGame.getPersistentBool( 300 ): index out of range [0..255]\n"},
        {"get progress", [&] { return game().getGameProgressField(16); },
         "WARNING: theGame.getGameProgressField( 16 ): index out of range [0..15]\n"},
        {"get items", [&] { return float(game().getNumItems(5)); },
         "WARNING: theGame.getNumItems( 5 ): index out of range [0..4]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts at 1 so that the 0 expected below has to come from the call.
        float value = 1.0f;
        std::string out = stdoutOf([&] { value = row.call(); });
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(out, row.warning);
    }
    // 255 is the last valid index, just inside the range the warnings name.
    game().setPersistentFloat(255, 2.5f);
    EXPECT_EQ(game().getPersistentFloat(255), 2.5f);
    // Writing a bool out of range is fatal, whereas reading one or writing a float only warns. The
    // message prints true as 1.
    EXPECT_EQ(fatalMessage([&] { game().enablePersistentBool(-1); }),
              "theGame.enablePersistentBool( -1 ): index out of range [0..255]");
    EXPECT_EQ(fatalMessage([&] { game().setPersistentBool(256, true); }),
              "theGame.setPersistentBool( 256, 1 ): index out of range [0..255]");
    stdoutOf([&] { game().setPersistentBool(255, true); });
    EXPECT_TRUE(game().getPersistentBool(255));
}

TEST_F(LevelList, GameOptionsAndPlayTime) {
    std::string out = stdoutOf([&] {
        for (const char* option : {"-dsg", "-vsg", "-$=3", "-c=4", "-s=5"})
            EXPECT_TRUE(game().parseGameOption(eString(option))) << option;
    });
    // Only the options with a number are echoed; the two plain switches are accepted silently.
    EXPECT_EQ(out, "theGame: -$=3\ntheGame: -c=4\ntheGame: -s=5\n");
    EXPECT_FALSE(game().parseGameOption(eString("-xyz")));
    EXPECT_TRUE(game().isSaveGameDisabled());
    EXPECT_FALSE(game().isQuietDumps());
    stdoutOf([&] { game().abandonGame(); });
    // The numbers given as options show up here as the first three item counts, in the order $, c,
    // s; the fourth kind has no option and stays 0.
    EXPECT_EQ(game().getNumItems(0), 3);
    EXPECT_EQ(game().getNumItems(1), 4);
    EXPECT_EQ(game().getNumItems(2), 5);
    EXPECT_EQ(game().getNumItems(3), 0);
    // Reads 1 although this test has added no time yet. The 125 seconds added next are 2 minutes
    // and 5 seconds, and count as 2.
    EXPECT_EQ(game().getPlayMinutes(), 1);
    game().addPlayTime(125.0f);
    EXPECT_EQ(game().getPlayMinutes(), 2);
}

TEST_F(LevelList, ACheckpointNameStaysTerminated) {
    std::uint8_t mask[64] = {0x81};
    game().storeCheckPoint("a_checkpoint_name_of_forty_characters___", mask);
    // The 40-character name is cut to its first 32 characters and still reads back as a proper
    // string.
    EXPECT_EQ(std::string(game().checkPointName()), "a_checkpoint_name_of_forty_chara");
    EXPECT_EQ(game().checkPointData()[0], 0x81);
    game().clearCheckPointData();
    EXPECT_EQ(std::string(game().checkPointName()), "");

    // The game's own commit has no reached mask: the name is kept and nothing counts as reached.
    game().storeCheckPoint("cp", mask);
    // The call before left 0x81 in the first byte, so the 0 below shows that a null mask wipes old
    // data instead of keeping it.
    game().storeCheckPoint("bridge", nullptr);
    EXPECT_EQ(std::string(game().checkPointName()), "bridge");
    EXPECT_EQ(game().checkPointData()[0], 0);
}

} // namespace
