/*
 * Saves a game's progress to slot files, loads it back and checks the exact bytes, the autosaver's
 * decisions and the state left by a failed load. makeProgress fills the game with recognisable
 * values, save sends them through theAutosaver to a slot, and load brings them back through the
 * card. The layout test reads theSaveGame's section directly, and other tests patch the bytes of a
 * good file to damage it. The game, sound, vibration and screen settings are shared objects, so
 * each load is preceded by a change that it has to undo or discard.
 */
#include "data/global_settings.h"
#include "data/pfa_pool.h"

#include "engine/window/pads.h"
#include "game/framework/gamelet/tests/progress_test_support.h"
#include "io/raw_file.h"
#include "sound/gadgets/music_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The music manager outlives a test, so a test that changes the sound calls this to leave full
// volume and stereo behind.
void resetSoundSettings() {
    theMusicManager.setStereo(true);
    theMusicManager.setMasterSFXVolume(1.0f);
    theMusicManager.setMasterMusicVolume(1.0f);
}

// Copies the bytes because some fields sit at offsets that are no multiple of four: the third
// level's crc is at 12440 + 20 + 2 * 1052 + 22 = 14586. Reading through a cast pointer there would
// be misaligned.
std::int32_t int32At(const std::uint8_t* p) {
    std::int32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

float floatAt(const std::uint8_t* p) {
    float value;
    std::memcpy(&value, p, 4);
    return value;
}

class GameSave : public ProgressTest {
protected:
    // Three levels and a game with something in every saved field.
    void makeProgress() {
        // The order of the list gives the level numbers used below: meadow is 0, forest 1 and
        // castle 2.
        putLists("meadow\nforest\ncastle\n", "meadow: 4,3,2,1,0\n");
        game().initialize();
        stdoutOf([&] {
            game().newGame();
            game().setPersistentFloat(10, 1.5f);
            game().enablePersistentBool(33);
            game().setCommitableFloat(2, 7.25f);
            // Since 13 is odd, the byte pattern repeats only after 256 bytes, so a block shifted
            // by a few bytes cannot compare equal.
            std::uint8_t results[1600];
            for (int i = 0; i < 1600; ++i)
                results[i] = std::uint8_t(i * 13);
            game().writeSaveBlock("eResultsManager", results, 1600);
            game().setNumItems(1, 12);
            game().level(1)->available = 1;
            game().level(2)->finished = 1;
            game().level(1)->itemsCollected[4] = 8;
            game().level(2)->cells.count = 3;
            // Index 2 is the last cell inside the count of 3. The crc set next is a plain marker,
            // expected back as it was stored.
            game().level(2)->cells.cells[2] = 0xABCD;
            game().level(2)->cells.crc = 0x12345678;
            game().globalCells().count = 2;
            game().globalCells().cells[1] = 77;
            game().globalCells().crc = 0xCAFEF00D;
            std::uint8_t mask[64] = {};
            // Only the top bit of the last byte is set, so a mask cut short in the section or on
            // loading is noticed.
            mask[63] = 0x80;
            game().storeCheckPoint("bridge", mask);
            game().addPlayTime(321.5f);
            game().setLastVisitedLevel(2);
            game().setGameProgressField(3, 0.75f);
            game().setProfileName(eWString("Rider"));
        });
    }

    // theGame's section saved into theSaveGame; the used size.
    int saveSection() {
        // The image is shared by the whole run. It is started afresh here so that the position
        // returned counts the header and this section alone.
        theSaveGame.init();
        EXPECT_TRUE(game().serialize(theSaveGame));
        return theSaveGame.pos();
    }

    // What a save through theAutosaver and theMC printed; its result.
    int save(int slot, std::string* printed = nullptr) {
        // beginAutosave takes no slot, so the card has to know the active one first. In these
        // tests a result of 2 goes with a commit and 6 with a failed write.
        card->setActiveProfile(slot);
        std::string out = stdoutOf([&] { theAutosaver.beginAutosave(true); });
        if (printed)
            *printed = out;
        return theAutosaver.lastResult();
    }

    // Unlike save, this names the slot in the call, and a successful load also makes it the active
    // one.
    bool load(int slot, std::string* printed = nullptr) {
        bool loaded = false;
        std::string out = stdoutOf([&] { loaded = card->loadSlotAndDeserialize(slot); });
        if (printed)
            *printed = out;
        return loaded;
    }
};

TEST_F(GameSave, TheSectionLayoutIsFixedByteForByte) {
    makeProgress();
    int end = saveSection();
    const int levels = 3;
    // The records start at 12440 + 20 = 12460, and after them come 1030 bytes of global cells and
    // 2240 reserved ones: 12460 + 1030 + 2240 = 15730. With three levels the section is 18886
    // bytes. A changed size here means that existing slot files no longer match.
    EXPECT_EQ(end - eSaveGame::HEADER_SIZE, 15730 + 1052 * levels);
    const std::uint8_t* s = theSaveGame.data() + eSaveGame::HEADER_SIZE;
    EXPECT_EQ(int32At(s + 0), 3);
    EXPECT_EQ(int32At(s + 4), 2);
    EXPECT_EQ(floatAt(s + 8), 321.5f);
    // The mask fills bytes 12 to 75, so the checkpoint name follows at 76 and has the 32 bytes up
    // to 108.
    EXPECT_EQ(s[12 + 63], 0x80);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 76)), "bridge");
    EXPECT_EQ(int32At(s + 108), 0);
    // The number of item kinds. AFailedLoadLeavesANewGame damages this same field at 112.
    EXPECT_EQ(int32At(s + 112), 5);
    // There is room for 256 floats from 116 up to 1140. The bools take the next 32 bytes, and the
    // commitable floats start at 1172.
    EXPECT_EQ(floatAt(s + 116 + 4 * 10), 1.5f);
    EXPECT_EQ(int32At(s + 1140 + 4), 2) << "bool 33 is bit 1 of word 1";
    EXPECT_EQ(floatAt(s + 1172 + 4 * 2), 7.25f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 2196)), "eResultsManager");
    // A block's size stands 28 bytes into its entry, behind the name. The block bytes begin 2048
    // after the start of the store, where byte 1 of the results is 1 * 13.
    EXPECT_EQ(int32At(s + 2196 + 28), 1600);
    EXPECT_EQ(s[2196 + 2048 + 1], 13);
    // The block count comes behind the entries and the data, at 2196 + 10240 = 12436, and the item
    // counters follow four bytes later.
    EXPECT_EQ(int32At(s + 2196 + 10240), 1);
    EXPECT_EQ(int32At(s + 12440 + 4), 12);
    // Five item counters of four bytes precede the level records. Each record holds two flag
    // bytes, five item counts from 2, the crc at 22, a two-byte cell count at 26 and the cells
    // from 28. With 256 cells that makes 28 + 1024 = 1052 bytes.
    const std::uint8_t* record = s + 12440 + 20;
    EXPECT_EQ(record[0], 1) << "level 0 is available after a new game";
    EXPECT_EQ(record[1052 + 0], 1);
    // itemsCollected[4] lies 4 * 4 = 16 bytes into the counts, which start behind the two flags.
    EXPECT_EQ(int32At(record + 1052 + 2 + 16), 8);
    EXPECT_EQ(record[2 * 1052 + 1], 1);
    EXPECT_EQ(std::uint32_t(int32At(record + 2 * 1052 + 22)), 0x12345678u);
    EXPECT_EQ(record[2 * 1052 + 26], 3);
    EXPECT_EQ(int32At(record + 2 * 1052 + 28 + 8), 0xABCD);
    const std::uint8_t* global = record + 3 * 1052;
    // The global cells have no flags or item counts: crc at 0, count at 4 and cells from 6, so
    // cells[1] is at 10. The marker has its top bit set, hence the comparison as unsigned.
    EXPECT_EQ(std::uint32_t(int32At(global)), 0xCAFEF00Du);
    EXPECT_EQ(global[4], 2);
    EXPECT_EQ(int32At(global + 6 + 4), 77);
    EXPECT_TRUE(eSaveGame::isAllZero(global + 1030, 2240)) << "the reserved block";
    EXPECT_TRUE(theSaveGame.getName() == u"Rider");
}

TEST_F(GameSave, AnAutosaveWritesTheSlotFileWithTheUsedSizeInItsHeader) {
    makeProgress();
    std::string printed;
    EXPECT_EQ(save(0, &printed), 2);
    EXPECT_TRUE(contains(printed, "theAutosaver.beginAutosave(): canSaveProfile=1, slot=0\n")) << printed;
    EXPECT_TRUE(contains(printed, "BGN: saveGame( 0 / savegame0.VurirIvuzo )\n"));
    EXPECT_TRUE(contains(printed, "theMC->commitSave().\n"));
    EXPECT_TRUE(contains(printed, " milisecond(s)\n"));
    Bytes file = fileBytes("local/savegames/savegame0.VurirIvuzo");
    ASSERT_EQ(file.size(), 819200u);
    // For three levels the used size is 120 + 18886 + 2 = 19008, although the file on disk has its
    // full 819200 bytes whatever was used.
    EXPECT_EQ(int32At(file.data() + eSaveGame::USED_SIZE_OFFSET), 120 + 15730 + 1052 * 3 + 2);
    EXPECT_FALSE(game().isDirty());
    EXPECT_FALSE(theAutosaver.isAutosaveFailed());
    float progress[16];
    // The progress fields are also kept as sixteen floats in the summary, where they can be read
    // without going through the section.
    std::memcpy(progress, file.data() + eSaveGame::SUMMARY_OFFSET, sizeof progress);
    EXPECT_EQ(progress[3], 0.75f);
}

TEST_F(GameSave, ASaveLoadsBackWhole) {
    makeProgress();
    setVibrationEnabled(false);
    theMusicManager.setStereo(false);
    theMusicManager.setMasterSFXVolume(0.25f);
    theMusicManager.setMasterMusicVolume(0.5f);
    // One offset is negative and one positive, so a sign lost on the way would show.
    theGlobalSettings.screenOffsetX = -7;
    theGlobalSettings.screenOffsetY = 12;
    ASSERT_EQ(save(3), 2);
    // A copy, because the running game's blocks are dropped before the load and the whole store is
    // compared afterwards.
    eNamedBlockStore blocks = game().saveBlocks();

    // Everything changes before the load puts it back.
    setVibrationEnabled(true);
    resetSoundSettings();
    theGlobalSettings.screenOffsetX = 0;
    theGlobalSettings.screenOffsetY = 0;
    stdoutOf([&] { game().abandonGame(); });
    game().setProfileName(eWString("Other"));
    game().setCurrentLevel(1);

    std::string printed;
    ASSERT_TRUE(load(3, &printed)) << printed;
    EXPECT_TRUE(contains(printed, "eMemoryCard::loadSlotAndDeserialize(3)\n"));
    EXPECT_EQ(card->getActiveProfile(), 3);
    EXPECT_EQ(game().getCurrentLevel(), -1) << "loading discards the running session";
    EXPECT_EQ(game().getPersistentFloat(10), 1.5f);
    EXPECT_TRUE(game().getPersistentBool(33));
    // The neighbour of bool 33 in the same word must stay clear, or the word came back shifted or
    // filled.
    EXPECT_FALSE(game().getPersistentBool(32));
    EXPECT_EQ(game().getCommitableFloat(2), 7.25f);
    EXPECT_EQ(std::memcmp(&game().saveBlocks(), &blocks, sizeof blocks), 0);
    EXPECT_EQ(game().getNumItems(1), 12);
    EXPECT_TRUE(game().level(1)->available);
    EXPECT_TRUE(game().level(2)->finished);
    EXPECT_EQ(game().level(1)->itemsCollected[4], 8);
    EXPECT_EQ(game().level(2)->cells.count, 3);
    EXPECT_EQ(game().level(2)->cells.cells[2], 0xABCDu);
    EXPECT_EQ(game().level(2)->cells.crc, 0x12345678u);
    EXPECT_EQ(game().globalCells().cells[1], 77u);
    EXPECT_EQ(game().globalCells().crc, 0xCAFEF00Du);
    EXPECT_EQ(std::string(game().checkPointName()), "bridge");
    EXPECT_EQ(game().checkPointData()[63], 0x80);
    EXPECT_EQ(game().playTime(), 321.5f);
    EXPECT_EQ(game().getLastVisitedLevel(), 2);
    EXPECT_EQ(game().getGameProgressField(3), 0.75f);
    EXPECT_TRUE(game().getProfileName() == u"Rider");
    // Settings 1..6.
    EXPECT_FALSE(vibrationEnabled());
    EXPECT_FALSE(theMusicManager.isStereo());
    EXPECT_EQ(theMusicManager.getMasterSFXVolume(), 0.25f);
    EXPECT_EQ(theMusicManager.getMasterMusicVolume(), 0.5f);
    // The slots saves have always used: the stereo switch, then the effects and music volumes.
    EXPECT_EQ(game().getPersistentFloat(2), 0.0f);
    // The volumes went in through the music manager alone, so finding them here shows that saving
    // also writes them to persistent floats.
    EXPECT_EQ(game().getPersistentFloat(3), 0.25f);
    EXPECT_EQ(game().getPersistentFloat(4), 0.5f);
    EXPECT_EQ(theGlobalSettings.screenOffsetX, -7);
    EXPECT_EQ(theGlobalSettings.screenOffsetY, 12);
    theGlobalSettings.screenOffsetX = 0;
    theGlobalSettings.screenOffsetY = 0;
    setVibrationEnabled(true);
    resetSoundSettings();
}

TEST_F(GameSave, AFailedLoadLeavesANewGame) {
    struct Row {
        const char* what;
        int offset; // into theGame's section
        std::int32_t value;
        const char* warning;
    };
    // Each row breaks one count by a value outside its range: 6 and -1 where five item kinds are
    // allowed, 257 and 0x1234 = 4660 where 256 cells fit, and 65 blocks where 64 fit. Offsets are
    // built from the same parts as in the layout test.
    const Row rows[] = {
        {"six item kinds", 112, 6, "itemCount (6) > E_MAX_ITEMS_TO_COLLECT (5).\n"},
        {"negative item kinds", 112, -1, "itemCount (-1) > E_MAX_ITEMS_TO_COLLECT (5).\n"},
        {"too many cells", 12440 + 20 + 1052 + 26, 257, "forest: too many/too few persistentCells: 257.\n"},
        {"global cells", 12440 + 20 + 3 * 1052 + 4, 0x1234,
         "<globalStore>: too many/too few persistentCells: 4660.\n"},
        {"a damaged block store", 2196 + 10240, 65,
         "WARNING: invalid savegame: named block store holds 65 blocks (at most 64).\n"},
    };
    makeProgress();
    // Set before the save, far from the one commitable float makeProgress uses, so that the reset
    // is checked beyond it and the last load can bring it back.
    game().setCommitableFloat(100, 3.5f);
    ASSERT_EQ(save(0), 2);
    Bytes good = fileBytes("local/savegames/savegame0.VurirIvuzo");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the undamaged bytes, so only its own field is wrong.
        Bytes file = good;
        std::uint8_t* section = file.data() + eSaveGame::HEADER_SIZE;
        // The two cell counts are two bytes wide. Writing four would also overwrite the start of
        // the cells behind them.
        if (row.offset == 12440 + 20 + 1052 + 26 || row.offset == 12440 + 20 + 3 * 1052 + 4)
            std::memcpy(section + row.offset, &row.value, 2);
        else
            std::memcpy(section + row.offset, &row.value, 4);
        // Keep the checksum right, so the section itself is what fails.
        std::int32_t used = int32At(file.data() + eSaveGame::USED_SIZE_OFFSET);
        std::uint32_t sum = eSaveGame::checksum(file.data(), used);
        std::memcpy(file.data() + eSaveGame::CHECKSUM_OFFSET, &sum, 4);
        // The damaged copy goes to slot 1, which keeps slot 0 intact for the load after the loop.
        put("local/savegames/savegame1.VurirIvuzo", file);

        // A mark in the running game that the slot does not hold. If a failed load merely kept the
        // old game, it would still be there.
        game().setPersistentFloat(200, 5.0f);
        std::string printed;
        EXPECT_FALSE(load(1, &printed));
        EXPECT_TRUE(contains(printed, row.warning)) << printed;
        EXPECT_EQ(game().getPersistentFloat(10), 0.0f) << "nothing of the slot is kept";
        EXPECT_EQ(game().getPersistentFloat(200), 0.0f) << "nor of the game before";
        EXPECT_EQ(game().getCommitableFloat(100), 0.0f) << "not even beyond the commitable floats in use";
        EXPECT_EQ(game().saveBlocks().count, 0u);
        EXPECT_EQ(game().level(2)->cells.count, 0);
        EXPECT_FALSE(game().level(1)->available);
        // After a new game the first level is open and the others are closed, and that is the
        // state expected here.
        EXPECT_TRUE(game().level(0)->available);
        EXPECT_EQ(game().playTime(), 0.0f);
        EXPECT_EQ(game().globalCells().count, 0);
        EXPECT_TRUE(game().isDirty());
    }
    // The good slot still loads.
    EXPECT_TRUE(load(0));
    EXPECT_EQ(game().getPersistentFloat(10), 1.5f);
    EXPECT_EQ(game().getCommitableFloat(100), 3.5f);
}

TEST_F(GameSave, RecordsOfLevelsTheListNoLongerHasAreSkipped) {
    makeProgress();
    ASSERT_EQ(save(0), 2);
    // The old list has to go first, since parsing adds to the levels already there. The new list
    // is one shorter than the saved one.
    game().forgetLevels();
    putLists("meadow\nforest\n", "");
    game().initialize();
    std::string printed;
    ASSERT_TRUE(load(0, &printed)) << printed;
    EXPECT_TRUE(contains(printed, "WARNING: number of levels changed.\n"));
    EXPECT_TRUE(game().level(1)->available);
    // The third record still takes its 1052 bytes in the file. If reading did not step over it,
    // the global cells would be taken from inside that record.
    EXPECT_EQ(game().globalCells().cells[1], 77u) << "found past the skipped record";
    EXPECT_EQ(game().globalCells().crc, 0xCAFEF00Du);
}

// The image has room for 16 level records: a longer list saves the first 16 and the others load
// as new, while the global cells after the records still come back.
TEST_F(GameSave, LevelsPastTheSixteenthArePlayedButKeepNoProgress) {
    makeProgress();
    // Adds levels 3 to 17, fifteen of them, which with the three of makeProgress gives 18.
    for (int i = 3; i < 18; ++i)
        game().parseLevelsLine(("extra" + std::to_string(i)).c_str());
    ASSERT_EQ(game().getCount(), 18);
    // Index 15 is the last of the 16 that are kept, and 16 and 17 are the first ones left out, so
    // the limit is tested from both sides.
    game().level(15)->finished = 1;
    game().level(16)->finished = 1;
    game().level(17)->available = 1;
    // Makes sure the clean state checked after the save comes from the save itself.
    game().setDirty();
    std::string printed;
    EXPECT_EQ(save(0, &printed), 2) << printed;
    EXPECT_TRUE(contains(printed, "theGame.serialize(): 18 levels listed; a saved game keeps the "
                                  "first 16, the progress of the others is not saved."))
        << printed;
    EXPECT_FALSE(game().isDirty());
    ASSERT_TRUE(load(0, &printed)) << printed;
    EXPECT_FALSE(contains(printed, "number of levels changed")) << printed;
    EXPECT_EQ(game().getCount(), 18);
    EXPECT_EQ(game().level(2)->cells.cells[2], 0xABCDu);
    EXPECT_TRUE(game().level(15)->finished);
    // The flags of levels 16 and 17 were set in the running game, so a load that left those
    // entries untouched would fail here.
    EXPECT_FALSE(game().level(16)->finished);
    EXPECT_FALSE(game().level(17)->available);
    EXPECT_EQ(game().globalCells().cells[1], 77u);
    EXPECT_EQ(game().globalCells().crc, 0xCAFEF00Du);
}

TEST_F(GameSave, AutosaverCases) {
    makeProgress();
    struct Row {
        const char* what;
        bool autosaveOn;
        int slot;
        bool canSaveProfile;
        long long failAfter; // bytes the disk takes before it fails; -1: no failure
        int result;          // lastResult after the call (-99: unchanged)
        // Whether slot 2's file exists after the call, not whether this row wrote it: the last row
        // fails, yet the file of the row before remains.
        bool fileWritten;
        bool dirtyAfter;
        bool failedAfter;
        const char* printed; // exact output, or null
    };
    // The rows build on each other and must keep their order. No row before the saved one may
    // create slot 2's file, and the last needs it to be there. Both failing limits, 4096 and
    // 500000 bytes, are below the 819200 of a slot file, so the write stops partway.
    const Row rows[] = {
        {"autosave off", false, 0, true, -1, -99, false, true, false,
         "theAutosaver.beginAutosave(): SKIPPING --- autosave is OFF, canSaveProfile=1\n"},
        {"no slot", true, -1, true, -1, -99, false, true, false,
         "theAutosaver.beginAutosave(): SKIPPING --- no slot, canSaveProfile=1\n"},
        {"commit only", true, 2, false, -1, 2, false, true, false, nullptr},
        {"disk full", true, 2, true, 4096, 6, false, true, true, nullptr},
        {"saved", true, 2, true, -1, 2, true, false, false, nullptr},
        {"disk full over a good save", true, 2, true, 500000, 6, true, true, true, nullptr},
    };
    hallOfFameLinkForTests(true);
    // Skipped saves keep the last save's result: start after a good commit.
    card->setActiveProfile(2);
    // With false the autosaver commits without writing a slot file, so lastResult starts at 2
    // while the file is still missing for the first rows.
    stdoutOf([&] { theAutosaver.beginAutosave(false); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Dirty before each row, so that a clean game afterwards can only be the work of this
        // call.
        game().setDirty();
        if (row.autosaveOn)
            card->enableAutosave();
        else
            card->disableAutosave();
        card->setActiveProfile(row.slot);
        // The failure is armed for this one call and lifted right after it, so that no later file
        // access meets it.
        RawFS::failWritesAfter(row.failAfter);
        int before = theAutosaver.lastResult();
        hallOfFameDirtyForTests = true;
        std::string printed = stdoutOf([&] { theAutosaver.beginAutosave(row.canSaveProfile); });
        RawFS::failWritesAfter(-1);
        if (row.printed) {
            EXPECT_EQ(printed, row.printed);
        }
        // -99 stands for a skipped save, which must leave the earlier result alone.
        EXPECT_EQ(theAutosaver.lastResult(), row.result == -99 ? before : row.result);
        EXPECT_EQ(theAutosaver.canSaveProfile(), row.canSaveProfile);
        EXPECT_EQ(exists("local/savegames/savegame2.VurirIvuzo"), row.fileWritten);
        EXPECT_EQ(game().isDirty(), row.dirtyAfter);
        EXPECT_EQ(theAutosaver.isAutosaveFailed(), row.failedAfter);
        EXPECT_EQ(hallOfFameDirtyForTests, row.result != 2) << "cleared by a committed save only";
        EXPECT_EQ(contains(printed, "commitSave"), row.result == 2);
    }
    hallOfFameLinkForTests(false);
    // After the failed write the good save is still there and loads.
    EXPECT_TRUE(load(2));
    EXPECT_EQ(game().getPersistentFloat(10), 1.5f);
    std::string printed = stdoutOf([&] { theAutosaver.endAutosave(); });
    EXPECT_EQ(printed, "theAutosaver.endAutosave()\n");
}

TEST_F(GameSave, SlotFilesOfAnotherSizeOrDamagedAreNotLoaded) {
    makeProgress();
    ASSERT_EQ(save(0), 2);
    Bytes file = fileBytes("local/savegames/savegame0.VurirIvuzo");
    // Four bytes short of 819200, with everything before them intact, so the size alone has to be
    // the reason for refusing.
    Bytes shorter(file.begin(), file.end() - 4);
    put("local/savegames/savegame4.VurirIvuzo", shorter);
    EXPECT_FALSE(load(4));
    // Flips one bit inside the persistent floats and leaves the stored checksum as it was. Unlike
    // the rows of AFailedLoadLeavesANewGame, this one has to fail before the section is read.
    file[eSaveGame::HEADER_SIZE + 200] ^= 1;
    put("local/savegames/savegame5.VurirIvuzo", file);
    std::string printed;
    EXPECT_FALSE(load(5, &printed));
    EXPECT_TRUE(contains(printed, "wrong checksum")) << printed;
    EXPECT_FALSE(load(1)) << "no file";
}

} // namespace
