/*
 * Exercises the save slots on real files under the local folder's savegames. Most tests build a
 * full image with makeImage, write it with save and read it back with loadedValue, which returns
 * the stored int or -1, so one number tells which save survived. Around this path the tests cut
 * writes short, force read errors and put odd things at a slot's name. The slot code keeps state
 * for the whole run, namely the slots found unreadable, the forced read error and the overwrite
 * switch, so the fixture resets it before each test.
 */
#include "io/memory_card_pc.h"
#include "io/save_game.h"
#include "testing/file_layer_test.h"
#include "testing/output_capture.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds two images, so that a test can tell an old save from its replacement.
class SaveSlots : public FileLayerTest {
protected:
    void SetUp() override {
        setSaveSizeLink(nullptr);
        // A slot once found unreadable is remembered and refuses saves, so a mark left by an
        // earlier test would make save fail here.
        MemoryCardPC::forgetUnreadableSlots();
        MemoryCardPC::failSlotReadsWith(0);
        MemoryCardPC::setOverwriteUnreadableSlots(false);
    }
    void TearDown() override {
        // A forced error or the overwrite switch must not reach tests outside this fixture, so
        // both are put back afterwards as well.
        MemoryCardPC::failSlotReadsWith(0);
        MemoryCardPC::setOverwriteUnreadableSlots(false);
    }

    // A valid image whose data are one int, named after it.
    void makeImage(eSaveGame& image, int value) {
        // The order matters: init starts the image, the summary, name and data are filled in, and
        // endSave completes it. The value also goes into the first summary byte, so a scan can
        // recognise the image without loading it.
        image.init();
        std::uint8_t summary[64] = {};
        summary[0] = std::uint8_t(value);
        image.setSlotSummary(summary);
        image.setName(value == 1 ? u"First" : u"Second");
        // The same swap call stores the int here and fetches it in loadedValue; the state of the
        // image decides the direction.
        image.swap(&value, 4);
        image.endSave();
    }

    // Loads a slot file as the game does; the int it holds, or -1 when it does not load.
    int loadedValue(const char* name) {
        // The image takes 819200 bytes, so it is kept on the heap and not on the stack.
        auto image = std::make_unique<eSaveGame>();
        if (!MemoryCardPC::loadSaveFile(name, image->data(), eSaveGame::TOTAL_SAVE_SIZE,
                                        eSaveGame::TOTAL_SAVE_SIZE))
            return -1;
        ::testing::internal::CaptureStdout();
        // The size of the file on disk is passed on, not the number of bytes loaded. This is how a
        // file with extra bytes at its end is refused although its first 819200 bytes are a good
        // image.
        bool begun = image->beginLoad(MemoryCardPC::getSaveFileSize(name));
        ::testing::internal::GetCapturedStdout();
        // The capture has ended before this early return, because GoogleTest allows only one
        // capture of stdout at a time.
        if (!begun)
            return -1;
        int value = -1;
        image->swap(&value, 4);
        // The value counts only if endLoad accepts the image; -1 cannot be mistaken for the 1 and
        // 2 that the tests store.
        return image->endLoad() ? value : -1;
    }

    // Saves and swallows the console line.
    bool save(const char* name, const eSaveGame& image) {
        ::testing::internal::CaptureStdout();
        // The result is kept until the capture has ended, so a failed save does not leave stdout
        // captured.
        bool saved = MemoryCardPC::saveFile(name, image);
        ::testing::internal::GetCapturedStdout();
        return saved;
    }

    std::unique_ptr<eSaveGame> first = std::make_unique<eSaveGame>();
    std::unique_ptr<eSaveGame> second = std::make_unique<eSaveGame>();
};

TEST_F(SaveSlots, ASaveIsTheWholeImageInTheSaveFolder) {
    makeImage(*first, 1);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(MemoryCardPC::saveFile("savegame0.VurirIvuzo", *first));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "theMC->saveFile(savegame0.VurirIvuzo): 819200 bytes\n");
    Bytes file = fileBytes("local/savegames/savegame0.VurirIvuzo");
    ASSERT_EQ(file.size(), 819200u);
    // The file is the image byte for byte, with no header or trailer added.
    EXPECT_EQ(std::memcmp(file.data(), first->data(), file.size()), 0);
    EXPECT_EQ(MemoryCardPC::getSaveFileSize("savegame0.VurirIvuzo"), 819200);
    EXPECT_EQ(loadedValue("savegame0.VurirIvuzo"), 1);
}

TEST_F(SaveSlots, AnInterruptedSaveLeavesThePreviousOneLoadable) {
    makeImage(*first, 1);
    makeImage(*second, 2);
    ASSERT_TRUE(save("savegame1.VurirIvuzo", *first));
    // The limits stop the write before the first byte, partway through, and one byte short of the
    // full 819200.
    for (long long limit : {0LL, 4096LL, 819199LL}) {
        SCOPED_TRACE(limit);
        RawFS::failWritesAfter(limit);
        EXPECT_FALSE(save("savegame1.VurirIvuzo", *second));
        // -1 lifts the limit again before the slot is checked and the next round starts.
        RawFS::failWritesAfter(-1);
        EXPECT_EQ(loadedValue("savegame1.VurirIvuzo"), 1);
        EXPECT_EQ(fileBytes("local/savegames/savegame1.VurirIvuzo"),
                  Bytes(first->data(), first->data() + eSaveGame::TOTAL_SAVE_SIZE));
    }
    // Nothing but the slot is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root + "/local/savegames"))
        ++entries;
    // One entry means that the failed saves also removed what they had written so far.
    EXPECT_EQ(entries, 1);
}

TEST_F(SaveSlots, ASaveThatCannotMakeItsFolderFailsWithoutEndingTheRun) {
    makeImage(*first, 1);
    // The parent folders do not exist either, so making savegames fails with error 2, no such file
    // or directory.
    setLocalCommonPath((root + "/missing/user").c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(MemoryCardPC::saveFile("savegame0.VurirIvuzo", *first));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(
        printed.find("WARNING: Unable to create folder <" + root + "/missing/user/savegames>, error: 2."),
        std::string::npos)
        << printed;

    // A file where the folder should be: the write fails and says so.
    setLocalCommonPath((root + "/local").c_str());
    put("local/savegames", "not a folder");
    EXPECT_FALSE(save("savegame0.VurirIvuzo", *first));
    // The file that stands in the folder's place must not be removed to make room.
    EXPECT_EQ(fileBytes("local/savegames"), bytesOf("not a folder"));
}

TEST_F(SaveSlots, SavingTwiceKeepsTheSecond) {
    makeImage(*first, 1);
    makeImage(*second, 2);
    ASSERT_TRUE(save("savegame4.VurirIvuzo", *first));
    ASSERT_TRUE(save("savegame4.VurirIvuzo", *second));
    // A finished save replaces the earlier one completely.
    EXPECT_EQ(loadedValue("savegame4.VurirIvuzo"), 2);
}

TEST_F(SaveSlots, ReadsNeedTheFileAndTheBufferToHoldTheSizeAskedFor) {
    makeImage(*first, 1);
    ASSERT_TRUE(save("savegame3.VurirIvuzo", *first));
    // The 4 spare bytes give the request for 819204 enough room, so it can fail only because the
    // file is too short. The buffer is static because of its size.
    static std::uint8_t buffer[eSaveGame::TOTAL_SAVE_SIZE + 4];
    // The third argument is the room in the buffer and the fourth the bytes wanted: 819200 do not
    // fit into 32768.
    EXPECT_FALSE(MemoryCardPC::loadSaveFile("savegame3.VurirIvuzo", buffer, 32768, 819200));
    EXPECT_FALSE(MemoryCardPC::loadSaveFile("savegame3.VurirIvuzo", buffer, 819204, 819204));
    EXPECT_FALSE(MemoryCardPC::loadSaveFile("savegame5.VurirIvuzo", buffer, 819200, 819200));
    EXPECT_TRUE(MemoryCardPC::loadSaveFile("savegame3.VurirIvuzo", buffer, 819200, 819200));
    EXPECT_EQ(std::memcmp(buffer, first->data(), 819200), 0);
    // Asking for less than the file holds is allowed; a reader of the slot's start needs no more
    // than that.
    EXPECT_TRUE(MemoryCardPC::loadSaveFile("savegame3.VurirIvuzo", buffer, 819200, 120));
}

TEST_F(SaveSlots, AFileOfAnyOtherSizeFailsTheImageChecks) {
    makeImage(*first, 1);
    Bytes image(first->data(), first->data() + eSaveGame::TOTAL_SAVE_SIZE);
    // One byte too many gives 819201. The later size of 819204 is a multiple of four again, so a
    // check of alignment alone would not catch it.
    image.push_back(0);
    put("local/savegames/savegame2.VurirIvuzo", image);
    EXPECT_EQ(MemoryCardPC::getSaveFileSize("savegame2.VurirIvuzo"), 819201);
    EXPECT_EQ(loadedValue("savegame2.VurirIvuzo"), -1);
    image.resize(819204);
    put("local/savegames/savegame2.VurirIvuzo", image);
    EXPECT_EQ(loadedValue("savegame2.VurirIvuzo"), -1);
}

TEST_F(SaveSlots, ScanningFillsOnlyTheEntriesOfExistingFiles) {
    makeImage(*second, 2);
    ASSERT_TRUE(save("savegame2.VurirIvuzo", *second));
    // Filling the table with 0x55 first proves that the scan itself clears the entries of missing
    // files; a table that was zero from the start would hide a scan that leaves them alone.
    std::memset(&MemoryCardPC::theSlotTable, 0x55, sizeof MemoryCardPC::theSlotTable);
    EXPECT_TRUE(MemoryCardPC::scanSlots());
    // The count is the number of slots, not of files found, so an entry's index is its slot
    // number.
    EXPECT_EQ(MemoryCardPC::theSlotTable.count, 6);
    for (int slot = 0; slot < 6; ++slot) {
        const MemoryCardPC::SlotEntry& entry = MemoryCardPC::theSlotTable.entries[slot];
        if (slot == 2) {
            EXPECT_EQ(entry.summary[0], 2);
            EXPECT_TRUE(eWString(entry.profileName, 6) == u"Second");
        } else {
            EXPECT_TRUE(eSaveGame::isAllZero(&entry, sizeof entry)) << slot;
        }
    }
}

// A save killed while writing leaves its temporary beside the slot; the next scan, or the next
// save of that slot, removes it and nothing else.
TEST_F(SaveSlots, StaleTemporariesOfKilledSavesAreRemoved) {
    makeImage(*first, 1);
    ASSERT_TRUE(save("savegame1.VurirIvuzo", *first));
    // A temporary is the slot's file name, then .writing- and six characters. The next one shows
    // that case is ignored, and the two after it stay: one does not belong to a slot, the other
    // has nothing after the dash.
    put("local/savegames/savegame1.VurirIvuzo.writing-Ab12Cd", patternBytes(4096));
    put("local/savegames/SAVEGAME4.vuririvuzo.writing-zz99zz", patternBytes(10));
    put("local/savegames/notes.txt.writing-abcdef", "someone else's");
    put("local/savegames/savegame3.VurirIvuzo.writing-", "not a temporary of ours");
    EXPECT_TRUE(MemoryCardPC::scanSlots());
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/local/savegames"))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"savegame1.VurirIvuzo", "notes.txt.writing-abcdef",
                                           "savegame3.VurirIvuzo.writing-"}));
    EXPECT_EQ(loadedValue("savegame1.VurirIvuzo"), 1);

    // This time no scan runs in between, so the save must clear away the old temporary by itself.
    put("local/savegames/savegame1.VurirIvuzo.writing-x0x0x0", patternBytes(10));
    ASSERT_TRUE(save("savegame1.VurirIvuzo", *first));
    EXPECT_FALSE(std::filesystem::exists(root + "/local/savegames/savegame1.VurirIvuzo.writing-x0x0x0"));
}

TEST_F(SaveSlots, AFileTooLargeForASaveIsReportedAndNotLoaded) {
    std::string path = put("local/savegames/savegame5.VurirIvuzo", "");
    // Truncating to a greater length extends the file without writing the data. The 3 is widened
    // before the shift, since 3221225472 does not fit into an int.
    if (truncate(path.c_str(), off_t(3) << 30) != 0)
        GTEST_SKIP() << "the file system refuses a sparse file of 3 GiB";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(MemoryCardPC::getSaveFileSize("savegame5.VurirIvuzo"), -1) << "never a clamped size";
    static std::uint8_t buffer[eSaveGame::TOTAL_SAVE_SIZE];
    EXPECT_FALSE(MemoryCardPC::loadSaveFile("savegame5.VurirIvuzo", buffer, 819200, 819200));
    // The oversized file makes the whole scan report false, while its own entry is left at zero.
    EXPECT_FALSE(MemoryCardPC::scanSlots());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("WARNING: save file <" + root +
                           "/local/savegames\\savegame5.VurirIvuzo> is too large (3221225472 bytes)."),
              std::string::npos)
        << printed;
    EXPECT_TRUE(
        eSaveGame::isAllZero(&MemoryCardPC::theSlotTable.entries[5], sizeof(MemoryCardPC::SlotEntry)));
}

// Something at a slot's name that cannot be read may be the player's only save: it is reported
// once by name, kept byte for byte, and no save of this run replaces it unless told to.
TEST_F(SaveSlots, AnUnreadableSlotIsReportedAndKept) {
    const std::string folder = root + "/local/savegames";
    const std::string path = folder + "/savegame1.VurirIvuzo";
    // Each case puts something else at the slot's name, and the reason is the text expected in the
    // warning. The pipe has no writer, so an ordinary open for reading would wait forever; it has
    // to be recognised by its kind.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"short", [&] { put("local/savegames/savegame1.VurirIvuzo", "abc"); },
         "it holds 3 bytes, 120 are needed"},
        {"empty", [&] { put("local/savegames/savegame1.VurirIvuzo", ""); },
         "it holds 0 bytes, 120 are needed"},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "it is a named pipe"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, "it is a folder"},
        {"a link loop", [&] { ASSERT_EQ(symlink("savegame1.VurirIvuzo", path.c_str()), 0); },
         "Too many levels of symbolic links"},
        {"a link to nothing", [&] { ASSERT_EQ(symlink("nowhere", path.c_str()), 0); }, "a link to nothing"},
        {"a read error",
         [&] {
             // The file itself is a good save here, and only the forced EIO makes it unreadable.
             // This shows that a valid save is kept too when the disk fails.
             makeImage(*first, 1);
             put("local/savegames/savegame1.VurirIvuzo",
                 Bytes(first->data(), first->data() + eSaveGame::TOTAL_SAVE_SIZE));
             MemoryCardPC::failSlotReadsWith(EIO);
         },
         "Input/output error"},
    };
    auto isRegular = [&] {
        // With an error code the check returns false for the link loop, where the form without one
        // would throw.
        std::error_code loop;
        return std::filesystem::is_regular_file(path, loop);
    };
    makeImage(*second, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(folder);
        // This also removes a folder or a link left by the case before. The memory of unreadable
        // slots is cleared next, or the warning, given once per slot, would not appear again.
        std::filesystem::remove_all(path);
        MemoryCardPC::forgetUnreadableSlots();
        c.make();
        // Only a regular file is read for comparison; reading the pipe here would block the test.
        std::string before =
            isRegular() ? contentOf("local/savegames/savegame1.VurirIvuzo") : "";
        std::string printed = stdoutOf([] { MemoryCardPC::scanSlots(); });
        EXPECT_NE(printed.find("WARNING: save file <" + folder + "\\savegame1.VurirIvuzo> cannot be read (" +
                               c.reason + "); it is kept, and this run saves nothing to it"),
                  std::string::npos)
            << printed;
        // The second scan and the refused save both meet the slot again, and neither may repeat
        // the warning.
        printed = stdoutOf([&] {
            MemoryCardPC::scanSlots();
            EXPECT_FALSE(MemoryCardPC::saveFile("savegame1.VurirIvuzo", *second));
        });
        EXPECT_EQ(printed.find("cannot be read"), std::string::npos) << "said once: " << printed;
        // The status of the link itself is asked for, so a link that leads nowhere still counts as
        // present.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        if (isRegular()) {
            EXPECT_EQ(contentOf("local/savegames/savegame1.VurirIvuzo"), before);
        }
        // The forced error must end here, or it would also spoil the cases that follow.
        MemoryCardPC::failSlotReadsWith(0);
    }
    // Told so, a save replaces it and the slot is a slot again.
    std::filesystem::remove_all(path);
    put("local/savegames/savegame1.VurirIvuzo", "abc");
    MemoryCardPC::forgetUnreadableSlots();
    MemoryCardPC::setOverwriteUnreadableSlots(true);
    // The scan comes first, so that the slot is already known as unreadable when the save is asked
    // to replace it.
    stdoutOf([] { MemoryCardPC::scanSlots(); });
    EXPECT_TRUE(save("savegame1.VurirIvuzo", *second));
    EXPECT_EQ(loadedValue("savegame1.VurirIvuzo"), 2);
}

// A write-only file's mode must not be copied onto its replacement, or every later run would
// find the new save unreadable too.
TEST_F(SaveSlots, AReplacedSaveStaysReadableByItsOwner) {
    makeImage(*first, 1);
    ASSERT_TRUE(save("savegame4.VurirIvuzo", *first));
    std::string path = root + "/local/savegames/savegame4.VurirIvuzo";
    // 0200 lets the owner write but not read. The new save must come out as 0600 and not take over
    // this mode.
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    makeImage(*second, 2);
    ASSERT_TRUE(save("savegame4.VurirIvuzo", *second));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SaveSlots, FileSizesTimesAndRemoval) {
    // Hour and minute start at -1 because 0 is a valid value for both, so an untouched variable
    // would fail the range check below.
    int year = 0, month = 0, day = 0, hour = -1, minute = -1;
    EXPECT_EQ(MemoryCardPC::getSaveFileSize("savegame0.VurirIvuzo"), -1);
    EXPECT_FALSE(MemoryCardPC::getSaveFileTime("savegame0.VurirIvuzo", year, month, day, hour, minute));

    makeImage(*first, 1);
    ASSERT_TRUE(save("savegame0.VurirIvuzo", *first));
    ASSERT_TRUE(MemoryCardPC::getSaveFileTime("savegame0.VurirIvuzo", year, month, day, hour, minute));
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Only the year is compared with the clock. The other parts are checked by range, since the
    // minute or the hour may change between the save and this call.
    EXPECT_EQ(year, local.tm_year + 1900);
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
                minute >= 0 && minute <= 59);

    MemoryCardPC::deleteSaveFile("savegame0.VurirIvuzo");
    EXPECT_EQ(MemoryCardPC::getSaveFileSize("savegame0.VurirIvuzo"), -1);
    ::testing::internal::CaptureStdout();
    // Removing a file that is already gone only prints a warning with error 2, and the run goes
    // on.
    MemoryCardPC::deleteSaveFile("savegame0.VurirIvuzo");
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "WARNING: Unable to remove file <" + root +
                           "/local/savegames\\savegame0.VurirIvuzo>, error: 2.\n");
}

TEST(SaveSlotNames, SlotNumbersAndFileNames) {
    EXPECT_STREQ(MemoryCardPC::slotFileName(3).c_str(), "savegame3.VurirIvuzo");
    EXPECT_EQ(MemoryCardPC::slotFromFileName("savegame3.VurirIvuzo"), 3);
    // The slot is the character after the eight letters of savegame minus '0', with no check for a
    // digit: 'X' gives 88 - 48 = 40. Callers must test the range themselves.
    EXPECT_EQ(MemoryCardPC::slotFromFileName("savegameX.VurirIvuzo"), 'X' - '0');
    // A name too short to have that character counts as holding a zero there, which gives 0 - 48 =
    // -48.
    EXPECT_EQ(MemoryCardPC::slotFromFileName("short"), -'0');
}

} // namespace
