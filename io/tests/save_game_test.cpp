/*
 * Checks the byte layout of a save image and the way a load rejects damaged ones. A save runs
 * init, the setters, swap for each value and endSave; a load runs beginLoad, the same swaps in the
 * same order and endLoad. The header holds the magic at 0, the name at 8, the used size at 48, the
 * checksum at 52 and the summary at 56, and the data follows from 120 up to 32,768. Most tests
 * start from the small image saveSample writes and then read, damage or cut it short.
 */
#include "io/memory_card_pc.h"
#include "io/save_game.h"
#include "testing/file_layer_test.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// One image per test: the real one is a static of 819,200 bytes.
class SaveImage : public ::testing::Test {
protected:
    void SetUp() override {
        installErrorfThrower();
        setErrorfThrows(true);
        setErrorfQuiet(true);
        // The link is global and may point to a local of a test that ended early, so each test
        // starts without one.
        setSaveSizeLink(nullptr);
    }

    // Copies the bytes in the machine's own order; the values expected below are those of a
    // little-endian one.
    std::uint32_t wordAt(int offset) const {
        std::uint32_t word;
        std::memcpy(&word, image->data() + offset, 4);
        return word;
    }

    // A save of one int and three bytes, with a name and a summary.
    void saveSample(int value = 0x11223344) {
        // Puts the position back to 120 behind the header, so one image can be saved several times
        // in a test.
        image->init();
        std::uint8_t summary[64];
        for (int i = 0; i < 64; ++i)
            summary[i] = std::uint8_t(0xA0 + i);
        image->setSlotSummary(summary);
        image->setName(u"Rider");
        image->swap(&value, 4);
        char text[3] = {'a', 'b', 'c'};
        image->swap(text, 3);
        // The position is 127 here; endSave pads it to 128 and fills in the used size and the
        // checksum.
        image->endSave();
    }

    // beginLoad with everything it prints on the console.
    bool beginLoadPrinting(int fileSize, std::string& printed) {
        ::testing::internal::CaptureStdout();
        bool loaded = image->beginLoad(fileSize);
        printed = ::testing::internal::GetCapturedStdout();
        return loaded;
    }

    std::unique_ptr<eSaveGame> image = std::make_unique<eSaveGame>();
};

TEST_F(SaveImage, EndSaveWritesTheHeaderByteForByte) {
    saveSample();
    const std::uint8_t* bytes = image->data();
    EXPECT_EQ(std::memcmp(bytes, "f3sg.3\n\r", 8), 0);
    // Five 16-bit units, low byte first. The other 30 bytes are zero, so the comparison covers the
    // rest of the field as well.
    const std::uint8_t name[40] = {'R', 0, 'i', 0, 'd', 0, 'e', 0, 'r', 0};
    EXPECT_EQ(std::memcmp(bytes + 8, name, 40), 0);
    // 120 + 4 + 3, aligned with one zero byte.
    EXPECT_EQ(wordAt(48), 128u);
    // The checksum is the sum of the data's 32-bit words with the padding included: the int, then
    // 'a', 'b', 'c', 0 read as 0x00636261.
    EXPECT_EQ(wordAt(52), 0x11223344u + 0x00636261u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[56 + i], 0xA0 + i) << i;
    EXPECT_EQ(wordAt(120), 0x11223344u);
    EXPECT_EQ(wordAt(124), 0x00636261u);
    EXPECT_EQ(image->pos(), 128);
}

TEST_F(SaveImage, ASavedImageReadsBackThroughTheSameSwaps) {
    saveSample(-7);
    // Set after endSave without spoiling the header, because the used size and the checksum cover
    // only the data area.
    image->setThumbnail(3, patternBytes(eSaveGame::THUMBNAIL_SIZE).data());
    Bytes file(image->data(), image->data() + eSaveGame::TOTAL_SAVE_SIZE);

    // A fresh object, so whatever it reads back comes from the copied bytes and not from state
    // left by the save.
    auto loaded = std::make_unique<eSaveGame>();
    std::memcpy(loaded->data(), file.data(), file.size());
    ASSERT_TRUE(loaded->beginLoad(int(file.size())));
    int value = 0;
    char text[3] = {};
    loaded->swap(&value, 4);
    loaded->swap(text, 3);
    // The swaps stop at 127 of 128 bytes; the single byte of padding does not count as data left
    // over.
    EXPECT_TRUE(loaded->endLoad());
    EXPECT_EQ(value, -7);
    EXPECT_EQ(std::string(text, 3), "abc");
    EXPECT_TRUE(loaded->getName() == u"Rider");
    std::uint8_t summary[64];
    loaded->getSlotSummary(summary);
    EXPECT_EQ(summary[63], 0xA0 + 63);

    // The thumbnails follow the data area at 32,768, 86,016 bytes each.
    EXPECT_EQ(std::memcmp(file.data() + 32768 + 3 * 86016, patternBytes(86016).data(), 86016), 0);
    for (int i = 0; i < eSaveGame::THUMBNAIL_COUNT; ++i)
        EXPECT_EQ(loaded->hasThumbnail(i), i == 3) << i;
    loaded->clearThumbnails();
    EXPECT_TRUE(eSaveGame::isAllZero(loaded->data() + 32768, 9 * 86016));
    EXPECT_FALSE(loaded->hasThumbnail(3));
}

TEST_F(SaveImage, ANameOfTwentyUnitsOrMoreFillsTheFieldWithoutTerminator) {
    image->init();
    image->setName(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_TRUE(image->getName() == u"ABCDEFGHIJKLMNOPQRST");
    // The twentieth unit sits at 19 * 2 = 38 within the 40-byte field, which leaves no room for a
    // terminator.
    EXPECT_EQ(image->data()[8 + 38], 'T');
    image->setName(u"Al");
    EXPECT_TRUE(image->getName() == u"Al");
    // A shorter name must wipe the longer one before it: two units take 4 bytes and the other 36
    // are zero again.
    EXPECT_TRUE(eSaveGame::isAllZero(image->data() + 8 + 4, 36));
}

TEST_F(SaveImage, SavesUpToExactly32768BytesAndRefusesOneMore) {
    static std::uint8_t block[32768];
    image->init();
    // 120 + 32,648 is exactly 32,768, the end of the data area. One byte more below makes 32,769
    // and is a fatal error.
    image->swap(block, 32768 - 120);
    image->endSave();
    EXPECT_EQ(wordAt(48), 32768u);

    image->init();
    EXPECT_EQ(fatalMessage([&] { image->swap(block, 32768 - 119); }),
              "eSaveGame::swap: buffer overrun. (_pos=120 + sz=32649 > _size=32768).\n");
}

TEST_F(SaveImage, TheChecksumOfASaveWithoutDataIsZero) {
    image->init();
    image->endSave();
    // The used size includes the header, so 120 is the smallest that a load accepts.
    EXPECT_EQ(wordAt(48), 120u);
    EXPECT_EQ(wordAt(52), 0u);
    EXPECT_TRUE(image->beginLoad(eSaveGame::TOTAL_SAVE_SIZE));
    EXPECT_TRUE(image->endLoad());
}

TEST_F(SaveImage, DamagedHeadersFailTheLoadWithTheirWarning) {
    struct Case {
        const char* what;
        int fileSize;
        void (*damage)(std::uint8_t* image);
        const char* warning;
    };
    // The used size 32,772 is 0x8004, four bytes past the data area. The changed data turns 0x44
    // at 120 into 0x45, which raises the sum from 0x118595A5 to 0x118595A6. A file of 819,201
    // bytes has the wrong total as well, but the test for a multiple of 4 comes first.
    const Case cases[] = {
        {"bad magic", 819200, [](std::uint8_t* p) { std::memcpy(p, "f3sg.4\0", 8); },
         "WARNING: invalid savegame: bad magic <f3sg.4>.\n"},
        {"bad magic a terminal would act on", 819200,
         [](std::uint8_t* p) { std::memcpy(p, "\x1b[2J\\\x07\0", 8); },
         "WARNING: invalid savegame: bad magic <\\x1B[2J\\x5C\\x07>.\n"},
        {"file size not a multiple of 4", 819201, nullptr, "WARNING: invalid savegame: size & 3.\n"},
        {"short file", 819196, nullptr,
         "WARNING: invalid savegame: wrong save size (fileSize=819196, head.size=128, "
         "eSaveGame::TOTAL_SAVE_SIZE=819200).\n"},
        {"used size 32,772", 819200, [](std::uint8_t* p) { p[48] = 0x04, p[49] = 0x80; },
         "WARNING: invalid savegame: wrong save size (fileSize=819200, head.size=32772, "
         "eSaveGame::TOTAL_SAVE_SIZE=819200).\n"},
        {"used size inside the header", 819200, [](std::uint8_t* p) { p[48] = 100, p[49] = 0; },
         "WARNING: invalid savegame: wrong save size (fileSize=819200, head.size=100, "
         "eSaveGame::TOTAL_SAVE_SIZE=819200).\n"},
        {"negative used size", 819200, [](std::uint8_t* p) { std::memset(p + 48, 0xFF, 4); },
         "WARNING: invalid savegame: wrong save size (fileSize=819200, head.size=-1, "
         "eSaveGame::TOTAL_SAVE_SIZE=819200).\n"},
        {"changed data", 819200, [](std::uint8_t* p) { p[120] ^= 1; },
         "WARNING: invalid savegame: wrong checksum (head.chksum=0x118595A5, chksum of data=0x118595A6).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saved anew for each case, so that the damage of one does not carry over into the next.
        saveSample();
        // The cases with only a wrong file size leave the image as it is.
        if (c.damage)
            c.damage(image->data());
        std::string printed;
        EXPECT_FALSE(beginLoadPrinting(c.fileSize, printed));
        EXPECT_EQ(printed, c.warning);
        EXPECT_FALSE(image->isOk());
        // Nothing is copied out of a rejected image.
        int value = 5;
        image->swap(&value, 4);
        EXPECT_EQ(value, 5);
        EXPECT_FALSE(image->endLoad());
    }
}

TEST_F(SaveImage, ReadingPastTheSavedDataWarnsOnceAndLeavesTheRestUntouched) {
    saveSample();
    ASSERT_TRUE(image->beginLoad(eSaveGame::TOTAL_SAVE_SIZE));
    int first = 0, second = 9, third = 9;
    ::testing::internal::CaptureStdout();
    image->swap(&first, 4);
    // Only 4 bytes remain at 124, so the request for 8 is refused whole. The next one would fit,
    // but the load has already failed and it is refused without a second warning.
    image->swap(&second, 8);
    image->swap(&third, 4);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, 0x11223344);
    EXPECT_EQ(second, 9);
    EXPECT_EQ(third, 9);
    EXPECT_EQ(printed, "eSaveGame::swap: FAILED: end of stream reached. (_pos=124 + sz=8 > _size=128).\n");
    EXPECT_FALSE(image->endLoad());
}

TEST_F(SaveImage, DataLeftOverMakesEndLoadFail) {
    saveSample();
    ASSERT_TRUE(image->beginLoad(eSaveGame::TOTAL_SAVE_SIZE));
    int value = 0;
    image->swap(&value, 4);
    ::testing::internal::CaptureStdout();
    // The three characters and their padding byte are still unread, which makes the 4 bytes of the
    // message.
    EXPECT_FALSE(image->endLoad());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "WARNING: eSaveGame::endLoad(): Extra data present (4 bytes), _pos=124, _size=128.\n");
}

TEST_F(SaveImage, TheInstalledSizeTestDecides) {
    saveSample();
    struct ScriptedSize : eSaveSizeLink {
        int calls = 0;
        // -1 accepts only the arguments expected for the sample, 0 refuses and 1 accepts whatever
        // is passed.
        int answer = -1;
        bool acceptsSize(int fileSize, unsigned usedSize) override {
            ++calls;
            return answer < 0 ? fileSize == 819200 && usedSize == 128 : answer != 0;
        }
    } size;
    setSaveSizeLink(&size);
    EXPECT_TRUE(image->beginLoad(eSaveGame::TOTAL_SAVE_SIZE));
    EXPECT_EQ(size.calls, 1);
    size.answer = 0;
    std::string printed;
    EXPECT_FALSE(beginLoadPrinting(eSaveGame::TOTAL_SAVE_SIZE, printed));
    EXPECT_NE(printed.find("wrong save size"), std::string::npos);
    // Whatever a test accepts, the load never reads past the data area.
    size.answer = 1;
    // Sets the used size to 0x9C40, which is 40,000 and lies beyond the 32,768 bytes of the data
    // area.
    image->data()[48] = 0x40, image->data()[49] = 0x9C;
    EXPECT_FALSE(beginLoadPrinting(eSaveGame::TOTAL_SAVE_SIZE, printed));
    EXPECT_NE(printed.find("head.size=40000"), std::string::npos);
    // The link is a local of this test and must be taken out before it goes away.
    setSaveSizeLink(nullptr);
}

} // namespace
