/*
 * Checks the PC memory card by real round trips through the file layer. The fixture makes a new
 * card for each test and publishes it as theMC, because the save image consults that global.
 * saveSlot and loadSlot carry one int through theSaveGame and a slot file, and RecordingAsk plays
 * the part of the screens that question the player. Since theMC, theSaveGame and theAutosaver are
 * global, a test that changes them has to leave them usable for the next. Standard output is
 * captured around calls that print.
 */
#include "engine/material/bitmap.h"
#include "game/framework/save/ask_callback.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card_win32.h"
#include "io/memory_card_pc.h"
#include "io/save_game.h"
#include "testing/file_layer_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps each question as one string, its parts joined by "|", so that a test compares text and
// answers in one go. getAnswer returns whatever the test last put in answer; 0 means no answer
// yet.
class RecordingAsk : public eAskCallback {
public:
    void ask(const eString& question, const eString& answer1, const eString& answer2,
             const eString& answer3) override {
        questions.push_back(std::string(question.c_str()) + "|" + answer1.c_str() + "|" + answer2.c_str() +
                            "|" + answer3.c_str());
    }
    int getAnswer() override { return answer; }

    std::vector<std::string> questions;
    int answer = 0;
};

// Holds the card by reference and exposes the same object through theMC for the length of one
// test.
class MemoryCard : public FileLayerTest {
protected:
    void SetUp() override {
        card = new eMemoryCardWin32;
        theMC = card.get();
    }
    void TearDown() override {
        // The global goes first, so nothing can reach the card through it once the fixture lets
        // go.
        theMC = nullptr;
        card = nullptr;
        setSaveSizeLink(nullptr);
    }

    // Saves theSaveGame holding one int under the slot's file, with a profile name and progress.
    void saveSlot(int slot, int value, const char16_t* profile) {
        // init starts a new image, and endSave must come last, before the file is written.
        theSaveGame.init();
        float progress[16] = {};
        // Ties the progress to the value so that it can be recognised later: 9 is stored as 9.5 in
        // field 1.
        progress[1] = float(value) + 0.5f;
        theSaveGame.setSlotSummary(progress);
        theSaveGame.setName(profile);
        theSaveGame.swap(&value, 4);
        theSaveGame.endSave();
        char name[eMemoryCard::FILE_NAME_SIZE];
        card->getSlotFileName(slot, name);
        ::testing::internal::CaptureStdout();
        // A failed ASSERT leaves this helper but not the test that called it, and it needs a
        // function returning void.
        ASSERT_TRUE(card->saveFile(name, profile, &theSaveGame));
        ::testing::internal::GetCapturedStdout();
    }

    // Loads a slot as the game does; the int it holds, or -1.
    int loadSlot(int slot) {
        // Wiped first so that the int cannot be left over from the save made just before.
        std::memset(theSaveGame.data(), 0, eSaveGame::TOTAL_SAVE_SIZE);
        if (!card->loadSlotFile(slot))
            return -1;
        ::testing::internal::CaptureStdout();
        // After beginLoad the same swap call that stored the int reads it back.
        bool begun = theSaveGame.beginLoad(card->getSlotLength(slot));
        ::testing::internal::GetCapturedStdout();
        int value = -1;
        theSaveGame.swap(&value, 4);
        // endLoad is called just when beginLoad succeeded; failure of either gives -1, so tests
        // must not store -1 as a value.
        return begun && theSaveGame.endLoad() ? value : -1;
    }

    eRef<eMemoryCardWin32> card;
};

TEST_F(MemoryCard, ThePcCardAnswersTheConsoleQuestionsWithFixedValues) {
    EXPECT_STREQ(card->name().c_str(), "theMC");
    EXPECT_EQ(card->getFreeSpace(), 2147483647);
    EXPECT_TRUE(card->checkForSpace());
    EXPECT_TRUE(card->isFormated());
    EXPECT_TRUE(card->format());
    EXPECT_FALSE(card->cardHasChanged());
    EXPECT_FALSE(card->isCardSwaped());
    EXPECT_EQ(card->getNoSpaceReason(), 0);
    // Both arguments give 2, since the parameter plays no part in the answer.
    EXPECT_EQ(card->testDeviceStatus(false), 2);
    EXPECT_EQ(card->testDeviceStatus(true), 2);
    EXPECT_EQ(card->getNumSlots(), 6);
    EXPECT_FALSE(card->isProcessingBeginSearch());
    EXPECT_FALSE(card->requestsPause());
    // The reverse of getSlotFileName, which builds this name from 3.
    EXPECT_EQ(card->getSlotFromFileName("savegame3.VurirIvuzo"), 3);

    EXPECT_TRUE(card->isAutosaveEnabled());
    card->disableAutosave();
    EXPECT_FALSE(card->isAutosaveEnabled());
    card->enableAutosave();
    EXPECT_TRUE(card->isAutosaveEnabled());
    card->setActiveProfile(4);
    EXPECT_EQ(card->getActiveProfile(), 4);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(card->commitSave(), 2);
    // The expected text shows that the colour changes add no characters to the captured stream.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "theMC->commitSave().\n");
}

TEST_F(MemoryCard, ASlotSavedThroughTheCardLoadsBack) {
    EXPECT_FALSE(card->slotExists(1));
    EXPECT_EQ(loadSlot(1), -1);
    saveSlot(1, 77, u"Anna");
    EXPECT_TRUE(card->slotExists(1));
    // The file has this length although the save holds a single int: the slot's length does not
    // follow its contents.
    EXPECT_EQ(card->getSlotLength(1), 819200);
    EXPECT_EQ(loadSlot(1), 77);
    // Saving again to a used slot replaces it, so the load must give 78 and not 77.
    saveSlot(1, 78, u"Anna");
    EXPECT_EQ(loadSlot(1), 78);

    char name[eMemoryCard::FILE_NAME_SIZE];
    card->getSlotFileName(1, name);
    card->deleteFile(name);
    EXPECT_FALSE(card->slotExists(1));
}

TEST_F(MemoryCard, TheSaveImageAsksTheCardAboutSizes) {
    // A card that refuses every size makes every load fail the size test.
    class StrictCard : public eMemoryCardWin32 {
    public:
        bool isValidImageSize(int, unsigned) override { return false; }
    };
    saveSlot(0, 5, u"Ben");
    // Loads once with the normal card to show that the file itself is good before the strict card
    // refuses it.
    EXPECT_EQ(loadSlot(0), 5);
    // card still reads the file, so the refusal can reach the load just through theMC.
    theMC = new StrictCard;
    EXPECT_EQ(loadSlot(0), -1);
    theMC = card.get();

    // A slot file of another size is not loaded.
    Bytes file = fileBytes("local/savegames/savegame0.VurirIvuzo");
    // Four bytes more than the 819200 that a saved slot has.
    file.resize(819204);
    put("local/savegames/savegame0.VurirIvuzo", file);
    EXPECT_EQ(loadSlot(0), -1);
}

TEST_F(MemoryCard, BeginSearchFillsTheSlotDirectoryFromTheHeaders) {
    saveSlot(2, 9, u"Carla");
    card->beginSearch();
    EXPECT_TRUE(card->getSlotProfileNameW(2) == u"Carla");
    EXPECT_STREQ(card->getSlotProfileNameA(2).c_str(), "Carla");
    EXPECT_FLOAT_EQ(card->getSlotProgressField(2, 1), 9.5f);
    // The five unsaved slots, then the numbers just outside both ends of the table, which must
    // read as empty too.
    for (int slot : {0, 1, 3, 4, 5, -1, 6}) {
        EXPECT_TRUE(card->getSlotProfileNameW(slot).isEmpty()) << slot;
        EXPECT_EQ(card->getSlotProgressField(slot, 1), 0.0f) << slot;
    }
    // Progress has 16 fields, 0 to 15, so 16 is the first one past the end and reads as 0.
    EXPECT_EQ(card->getSlotProgressField(2, 16), 0.0f);
}

TEST_F(MemoryCard, QuestionsAndAnswers) {
    RecordingAsk callback;
    card->ask(5, &callback);
    EXPECT_EQ(callback.questions, std::vector<std::string>{"gcn_load_failed|retry|skip_saving|"});
    card->ask(6, &callback);
    // Codes 1 and 4 have no question, so the count stays at the two asked by codes 5 and 6.
    card->ask(1, &callback);
    card->ask(4, &callback);
    EXPECT_EQ(callback.questions.size(), 2u);
    EXPECT_EQ(callback.questions[1], "wii_sysmem_corrupted|retry|skip_saving|");

    struct Case {
        int operation;
        int answer;
        bool result;
        bool retry;
        const char* printed;
    };
    // The first case has a retry answer waiting, yet operation 2 must give up without printing or
    // reading it.
    for (const Case& c : {Case{2, 1, false, false, ""}, Case{0, 0, true, false, ""},
                          Case{0, 1, true, true, "User answer is RETRY !!!\n"},
                          Case{1, 2, false, false, "User answer is SKIP !!!!\n"}}) {
        SCOPED_TRACE(c.answer);
        callback.answer = c.answer;
        // Starts as the opposite of the expected value, so the check passes just when getAnswer
        // writes the flag.
        bool retry = !c.retry;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(card->getAnswer(c.operation, &callback, &retry), c.result);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(retry, c.retry);
    }
    // The first value past the known answers 0, 1 and 2.
    callback.answer = 3;
    bool retry;
    EXPECT_EQ(fatalMessage([&] { card->getAnswer(0, &callback, &retry); }),
              "askCallback->getAnswer returned unsupported answer. eAnswer = 3");
}

// A caller without a callback asks through the autosaver's current one; with none at all the
// question is skipped rather than waited on for ever.
TEST_F(MemoryCard, AQuestionWithoutACallbackGoesToTheCurrentOne) {
    RecordingAsk current;
    theAutosaver.setAskCallback(&current);
    card->ask(5, nullptr);
    EXPECT_EQ(current.questions, std::vector<std::string>{"gcn_load_failed|retry|skip_saving|"});
    // Answer 1 must come through the autosaver's callback, as the caller passes null.
    current.answer = 1;
    bool retry = false;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(card->getAnswer(0, nullptr, &retry));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(retry);

    // Sets up the case with no callback, and also keeps the autosaver from pointing at a local
    // that is about to go.
    theAutosaver.setAskCallback(nullptr);
    card->ask(5, nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(card->getAnswer(0, nullptr, &retry));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No ask callback: the answer is SKIP\n");
    // The flag was true from the answer above, so this shows that skipping clears it.
    EXPECT_FALSE(retry);
}

TEST_F(MemoryCard, PhotosTravelInTheSaveImage) {
    // A picture the DXT1 blocks hold exactly: four solid 4x4 corners of a 512 x 336 photo.
    eRef<eBitmap> photo = new eBitmap(512, 336, eBitmap::RGBX8);
    for (int i = 0; i < 512 * 336; ++i) {
        std::uint8_t* p = photo->getPixels() + 4 * i;
        // The column is i % 512 and the row i / 512. The edges at 256 and 168 are multiples of 4,
        // so no 4x4 block mixes two colours and the compression loses nothing.
        bool right = i % 512 >= 256, low = i / 512 >= 168;
        p[0] = right ? 255 : 0, p[1] = low ? 255 : 0, p[2] = 255, p[3] = 255;
    }
    // Copied before convertTo, which changes the bitmap in place.
    Bytes original(photo->getPixels(), photo->getPixels() + 512 * 336 * 4);
    photo->convertTo(eBitmap::DXT1);

    theSaveGame.clearThumbnails();
    // Set before init, so the test also shows that starting a new save keeps the photos.
    card->setPhoto(4, photo);
    int value = 3;
    theSaveGame.init();
    theSaveGame.swap(&value, 4);
    theSaveGame.endSave();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(card->saveFile("savegame5.VurirIvuzo", u"", &theSaveGame));
    ::testing::internal::GetCapturedStdout();

    // Cleared again so that the picture found below can have come just from the file.
    theSaveGame.clearThumbnails();
    EXPECT_EQ(loadSlot(5), 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(card->isPhotoSlotUsed(i), i == 4) << i;
    // Photo slots run from 0 to 8; 9 is past the end and reads as unused.
    EXPECT_FALSE(card->isPhotoSlotUsed(9));
    eRef<eBitmap> back = card->getPhoto(4);
    ASSERT_EQ(back->getFormat(), eBitmap::DXT1);
    back->convertTo(eBitmap::RGBX8);
    EXPECT_EQ(Bytes(back->getPixels(), back->getPixels() + 512 * 336 * 4), original);
    EXPECT_EQ(card->getPhoto(-1).get(), nullptr);

    // Right format but wrong size, which must be fatal.
    eRef<eBitmap> wrong = new eBitmap(256, 256, eBitmap::DXT1);
    EXPECT_EQ(fatalMessage([&] { card->setPhoto(0, wrong); }), "setPhoto: a photo is a 512x336 DXT1 bitmap.");
}

} // namespace
