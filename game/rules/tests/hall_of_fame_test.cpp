// The hall of fame: where a new record goes among the five, its file (golden bytes, a save that a
// load gives back, damaged files that start empty), the unlock flags and their way into the level
// list, and the levels it keeps no table for.
#include "rules_test_support.h"

#include "game/framework/gamelet/player_profile.h"
#include "io/memory_card_pc.h"

#include <cstring>
#include <fstream>

namespace {

// Runs each test on three levels with level 0 current, so a record saved through a profile lands
// in table 0, the one that values() reads.
class HallOfFame : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        useLevels({"test01 [levelParam=1]", "test02 [levelParam=2]", "contest01 [levelParam=3]"}, 0);
    }

    // The values of level 0's table, best first (empty records as -1).
    static std::vector<float> values() {
        std::vector<float> result;
        for (const eHOFRecord& record : theHOF.table(0).records)
            result.push_back(record.kind == eHOFRecord::EMPTY ? -1.0f : record.value);
        return result;
    }

    // Reads the save file as it lies on disk, so a test can tell what was written from what theHOF
    // holds in memory.
    std::string fileBytes() const { return contentOf("local/savegames/" + std::string(eHOF::FILE_NAME)); }
};

// A new result goes before the first record it strictly beats, and the rest move down one place.
// For points 10, 30, 20: 30 beats 10 and goes first, then 20 fails against 30 but beats 10, which
// leaves 30, 20, 10. For seconds the lower value wins, so 49 goes before 50 and pushes 54 out of
// the five.
TEST_F(HallOfFame, ANewResultTakesThePlaceOfTheFirstRecordItBeats) {
    const float E = -1.0f;
    struct Case {
        const char* name;
        std::int32_t kind;
        std::vector<float> inserted;
        std::vector<float> expected;
    } cases[] = {
        {"points into a fresh table", eHOFRecord::POINTS, {10}, {10, E, E, E, E}},
        {"an equal value does not beat", eHOFRecord::POINTS, {10, 10}, {10, 10, E, E, E}},
        {"points rank higher first", eHOFRecord::POINTS, {10, 30, 20}, {30, 20, 10, E, E}},
        {"seconds: 55.2 after 60.0", eHOFRecord::SECONDS, {60.0f, 55.2f}, {55.2f, 60.0f, E, E, E}},
        {"a sixth better result drops the fifth",
         eHOFRecord::SECONDS,
         {50, 51, 52, 53, 54, 49},
         {49, 50, 51, 52, 53}},
        {"a sixth worse result changes nothing",
         eHOFRecord::SECONDS,
         {50, 51, 52, 53, 54, 60},
         {50, 51, 52, 53, 54}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables outlive a single insert, so each case needs an empty hall of fame; the
        // messages of the inserts are captured and dropped.
        renew(theHOF);
        stdoutOf([&] {
            for (float value : c.inserted)
                theHOF.insertRecord(0, c.kind, value, eWString("PL"));
        });
        EXPECT_EQ(values(), c.expected);
    }
}

TEST_F(HallOfFame, AFilledRecordIsBeatenWhateverItsKind) {
    stdoutOf([] {
        theHOF.insertRecord(0, eHOFRecord::POINTS, 100, eWString("a"));
        theHOF.insertRecord(0, eHOFRecord::SECONDS, 50, eWString("b"));
    });
    // The order fits the rule for seconds, the kind of the new result: 50 is below 100 and goes
    // first. Ranked as points it would have come second.
    EXPECT_EQ(values(), (std::vector<float>{50, 100, -1, -1, -1}));
    EXPECT_EQ(theHOF.table(0).records[0].kind, eHOFRecord::SECONDS);
}

TEST_F(HallOfFame, ARecordTakesTheProfilesNickCutToTwentyUnits) {
    eRef<ePlayerProfile> profile(new ePlayerProfile);
    // The nick has 25 letters, A to Y; the first 20 end at T, and the unit at index 20 must be the
    // terminator.
    profile->setNick(eWString("ABCDEFGHIJKLMNOPQRSTUVWXY"));
    std::string out = stdoutOf([&] { theHOF.saveRecordSeconds(profile.get(), 41.5f); });
    const eHOFRecord& record = theHOF.table(0).records[0];
    EXPECT_EQ(eWString(record.name).toNarrow(), eString("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(record.name[20], 0);
    EXPECT_TRUE(contains(out, "theHOF: new level #0 record 1: 41.50 seconds by 'ABCDEFGHIJKLMNOPQRST'"))
        << out;
    // The flag stays set after the change even though the file has already been written.
    EXPECT_TRUE(theHOF.isDirty());
    // The file went out with the change.
    EXPECT_EQ(fileBytes().size(), std::size_t(eSaveGame::TOTAL_SAVE_SIZE));

    // A fresh table makes any stray record visible. The first call has a current level but no
    // profile, the second a profile but no current level; either lack alone must stop the record.
    renew(theHOF);
    theHOF.saveRecordPoints(nullptr, 5);
    theGame.setCurrentLevel(-1);
    theHOF.saveRecordPoints(profile.get(), 5);
    EXPECT_EQ(theHOF.table(0).records[0].kind, eHOFRecord::EMPTY) << "no profile, no current level: nothing";
    EXPECT_FALSE(theHOF.isDirty());
}

TEST_F(HallOfFame, TheFileHoldsTheHeaderAndTheTablesAndALoadGivesThemBack) {
    std::string out = stdoutOf([] {
        theHOF.insertRecord(0, eHOFRecord::SECONDS, 41.5f, eWString("PL"));
        theHOF.unlockLevel(1, true);
    });
    std::string file = fileBytes();
    ASSERT_EQ(file.size(), std::size_t(eSaveGame::TOTAL_SAVE_SIZE));
    // The file has a fixed total size, but the header and the tables fill just its front. The
    // golden dump covers that part and the next check demands zeros for the rest.
    std::size_t used = eSaveGame::HEADER_SIZE + eHOF::PAYLOAD_SIZE;
    EXPECT_TRUE(matchesGolden("golden/hall_of_fame.hex", hexDump(file.data(), used)));
    EXPECT_EQ(file.find_first_not_of('\0', used), std::string::npos) << "nothing after the tables";
    // Level 1's unlock byte at 260 of its table; the empty record's name is "------".
    EXPECT_EQ(std::uint8_t(file[eSaveGame::HEADER_SIZE + 264 + 260]), 1);
    // Records are 52 bytes apart and the name starts 8 bytes into one, so this looks at the second
    // record of level 0. Six dashes and a terminator at two bytes each make the 14 bytes compared.
    EXPECT_EQ(std::memcmp(file.data() + eSaveGame::HEADER_SIZE + 52 + 8, u"------\0", 14), 0);

    // Emptying the memory first means that the record and the unlock flag seen below can come from
    // the file alone.
    renew(theHOF);
    out = stdoutOf([] { theHOF.load(); });
    EXPECT_TRUE(contains(out, "theHOF: loaded level #0 record 1: 41.50 seconds by 'PL'")) << out;
    EXPECT_TRUE(theHOF.isUnlocked(1));
    EXPECT_FALSE(theHOF.isDirty());
    EXPECT_EQ(std::memcmp(theHOF.payload(), file.data() + eSaveGame::HEADER_SIZE, eHOF::PAYLOAD_SIZE), 0);
    // A save of what was loaded writes the same bytes.
    std::remove(pathOf("local/savegames/" + std::string(eHOF::FILE_NAME)).c_str());
    // The old file was removed just before, so the bytes compared next must come from this save.
    ASSERT_TRUE(theHOF.save());
    EXPECT_EQ(fileBytes(), file);
}

TEST_F(HallOfFame, ADamagedFileStartsEmptyAndIsNotWrittenUntilTheNextChange) {
    stdoutOf([] { theHOF.insertRecord(0, eHOFRecord::POINTS, 7, eWString("PL")); });
    std::string good = fileBytes();
    // Returns a copy of the good file with one byte replaced, leaving the original intact for the
    // other cases.
    auto damaged = [&](std::size_t at, char byte) {
        std::string bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    std::string extra = good;
    // A used size four bytes longer than the tables, with a checksum that fits it.
    std::int32_t longer = eSaveGame::HEADER_SIZE + eHOF::PAYLOAD_SIZE + 4;
    std::memcpy(extra.data() + eSaveGame::USED_SIZE_OFFSET, &longer, 4);
    // The used size is stored before the sum is taken, because the sum runs from the start of the
    // file over the used length. In the other order the sum would not fit, and the load would stop
    // at the checksum instead of reaching the extra data.
    std::uint32_t sum = eSaveGame::checksum(reinterpret_cast<const std::uint8_t*>(extra.data()), longer);
    std::memcpy(extra.data() + eSaveGame::CHECKSUM_OFFSET, &sum, 4);
    // Each entry is meant to fail a different check, which its warning text identifies. The
    // checksum case alters a byte of the tables and keeps the stored sum; the size case cuts the
    // last four bytes off.
    struct Case {
        const char* name;
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"bad magic", damaged(0, 'x'), "bad magic"},
        {"bad checksum", damaged(eSaveGame::HEADER_SIZE + 4, '\x55'), "wrong checksum"},
        {"wrong size", good.substr(0, good.size() - 4), "wrong save size"},
        {"extra data", extra, "Extra data present"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("local/savegames/" + std::string(eHOF::FILE_NAME), c.bytes);
        renew(theHOF);
        // Unlocks without saving: a save here would replace the damaged file before load() could
        // read it. The flag is set in memory to show that the reset empties the records but leaves
        // it alone.
        theHOF.unlockLevel(2, false);
        std::string out = stdoutOf([] { theHOF.load(); });
        EXPECT_TRUE(contains(out, c.warning)) << out;
        EXPECT_TRUE(
            contains(out, "theHOF: 'Hall Of Fame.HorseHighScores' cannot be read; the records start empty."))
            << out;
        EXPECT_EQ(theHOF.table(0).records[0].kind, eHOFRecord::EMPTY);
        EXPECT_TRUE(theHOF.isUnlocked(2)) << "a reset keeps the unlock flags";
        EXPECT_EQ(fileBytes(), c.bytes) << "the file stays until the next change";
    }
    std::remove(pathOf("local/savegames/" + std::string(eHOF::FILE_NAME)).c_str());
    renew(theHOF);
    EXPECT_EQ(stdoutOf([] { theHOF.load(); }), "") << "no file: a quiet start";
}

TEST_F(HallOfFame, UnlockingTwiceWritesTheFileOnceAndTheFlagsReachTheLevelList) {
    // The result tells whether the flag changed: true for a level newly unlocked, false below for
    // one unlocked already, even when a save is asked for.
    EXPECT_TRUE(theHOF.unlockLevel(2, false));
    EXPECT_FALSE(card->getFileSize(eHOF::FILE_NAME) > 0) << "unlocked without saving";
    EXPECT_FALSE(theHOF.isDirty());
    stdoutOf([] { EXPECT_TRUE(theHOF.unlockLevel(1, true)); });
    std::string first = fileBytes();
    ASSERT_FALSE(first.empty());
    // With the file gone, a second write would show as a new file.
    std::remove(pathOf("local/savegames/" + std::string(eHOF::FILE_NAME)).c_str());
    EXPECT_FALSE(theHOF.unlockLevel(1, true));
    EXPECT_FALSE(exists("local/savegames/" + std::string(eHOF::FILE_NAME)))
        << "a flag already set writes nothing";

    // Unlocking sets the flag in the hall of fame alone; the level list learns of it when
    // theMetaGame.begin() runs.
    EXPECT_FALSE(theGame.level(2)->available);
    std::string out = stdoutOf([] { theMetaGame.begin(nullptr, nullptr); });
    EXPECT_TRUE(contains(out, "unlocking level #1\n") && contains(out, "unlocking level #2\n")) << out;
    EXPECT_TRUE(theGame.level(1)->available && theGame.level(2)->available);
    EXPECT_EQ(stdoutOf([] { theMetaGame.begin(nullptr, nullptr); }), "")
        << "only the first begin applies them";
}

// Tables exist for levels 0 to 49. The list has 52 levels with number 50 current, so the record
// goes to the first level past the end, and the unlock names level 51, the last in the list. Both
// are refused with a warning and leave nothing to save.
TEST_F(HallOfFame, LevelsOfFiftyAndMoreHaveNoTable) {
    std::vector<std::string> levels;
    for (int i = 0; i < 52; ++i)
        levels.push_back("level" + std::to_string(i));
    useLevels(levels, 50);
    eRef<ePlayerProfile> profile(new ePlayerProfile);
    std::string err = stderrOf([&] {
        theHOF.saveRecordPoints(profile.get(), 3);
        EXPECT_FALSE(theHOF.unlockLevel(51, true));
    });
    EXPECT_TRUE(contains(
        err, warning("eHOF::saveRecord(): level #50 has no table (the hall of fame keeps levels 0 to 49).")))
        << err;
    EXPECT_TRUE(contains(
        err, warning("eHOF::unlockLevel(): level #51 has no table (the hall of fame keeps levels 0 to 49).")))
        << err;
    // Callers must expect null here: a current level can exist without having a table.
    EXPECT_EQ(theHOF.currentTable(), nullptr);
    EXPECT_FALSE(theHOF.isCurrentTableFilled());
    EXPECT_FALSE(theHOF.isDirty());
}

} // namespace
