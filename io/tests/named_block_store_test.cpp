/*
 * Checks a fixed-size store of named byte blocks, first on its own and then as part of a save
 * image. A block's place in the data area is the sum of the sizes before it in the directory, so
 * the tests look into count, directory and data to check offsets as well as results. readBlock
 * answers true when the name was not held, and false when it was, even if the size is refused. The
 * tests for damage edit the fields by hand, then send the store through a save and a load or look
 * a name up in it directly.
 */
#include "io/named_block_store.h"
#include "io/save_game.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class NamedBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        setErrorfQuiet(true);
        // Some tests expect zeros behind the bytes they wrote, such as data[440], so the whole
        // store is cleared and not just its count.
        store->clearBlockStore();
    }

    std::unique_ptr<eNamedBlockStore> store = std::make_unique<eNamedBlockStore>();
};

TEST_F(NamedBlocks, BlocksFollowEachOtherInDirectoryOrder) {
    std::uint8_t missions[360], avatar[80];
    std::memset(missions, 0x11, sizeof missions);
    std::memset(avatar, 0x22, sizeof avatar);
    store->writeBlock("missions", missions, 360);
    store->writeBlock("My_Avatar", avatar, 80);

    EXPECT_EQ(store->count, 2u);
    EXPECT_STREQ(store->directory[0].name, "missions");
    EXPECT_EQ(store->directory[0].size, 360);
    EXPECT_STREQ(store->directory[1].name, "My_Avatar");
    // missions fills bytes 0 to 359, so My_Avatar starts at 360 and ends at 439, and byte 440 is
    // still as it was cleared.
    EXPECT_EQ(store->data[359], 0x11);
    EXPECT_EQ(store->data[360], 0x22);
    EXPECT_EQ(store->data[439], 0x22);
    EXPECT_EQ(store->data[440], 0);

    // Rewriting keeps the place and the size.
    std::memset(missions, 0x33, sizeof missions);
    store->writeBlock("missions", missions, 360);
    EXPECT_EQ(store->count, 2u);
    std::uint8_t back[80];
    // The neighbour behind the rewritten block must come back unchanged, and the new bytes must
    // stand at offset 0, where the first write put them.
    EXPECT_FALSE(store->readBlock("My_Avatar", back, 80));
    EXPECT_EQ(back[0], 0x22);
    EXPECT_EQ(store->data[0], 0x33);
}

TEST_F(NamedBlocks, ReadingAnUnknownBlockCreatesItZeroed) {
    std::uint8_t rankings[800];
    // The buffer is filled first, so zeros found in it later must come from the read.
    std::memset(rankings, 0x5A, sizeof rankings);
    EXPECT_TRUE(store->readBlock("rankingRivals", rankings, 800));
    EXPECT_TRUE(eSaveGame::isAllZero(rankings, 800));
    EXPECT_EQ(store->count, 1u);
    // The first read added the name, so the same call now finds it and adds no second entry.
    EXPECT_FALSE(store->readBlock("rankingRivals", rankings, 800));
    EXPECT_EQ(store->count, 1u);
}

TEST_F(NamedBlocks, ASizeLookupCreatesNothing) {
    std::uint8_t avatar[80] = {};
    store->writeBlock("My_Avatar", avatar, 80);
    EXPECT_EQ(store->blockSize("My_Avatar"), 80);
    // Neither a part of a held name nor an unknown one matches. Both give -1, and unlike readBlock
    // the lookup adds no entry.
    EXPECT_EQ(store->blockSize("Avatar"), -1);
    EXPECT_EQ(store->blockSize("Npc1"), -1);
    EXPECT_EQ(store->count, 1u);
}

TEST_F(NamedBlocks, NamesMatchExactlyNotAsPartOfAnother) {
    std::uint8_t avatar[80], asset[80], got[80];
    std::memset(avatar, 1, sizeof avatar);
    std::memset(asset, 2, sizeof asset);
    store->writeBlock("My_Avatar", avatar, 80);
    // An asset whose name lies inside "My_Avatar" is a block of its own, not the player's avatar.
    store->writeBlock("Avatar", asset, 80);
    EXPECT_EQ(store->count, 2u);
    EXPECT_FALSE(store->readBlock("My_Avatar", got, 80));
    EXPECT_EQ(got[0], 1);
    EXPECT_FALSE(store->readBlock("Avatar", got, 80));
    EXPECT_EQ(got[0], 2);
    // Nor does a longer name find the shorter one.
    EXPECT_TRUE(store->readBlock("My_Avatar2", got, 80));
    // The search that found nothing added My_Avatar2 as the third block, so the next free
    // directory index is 3.
    EXPECT_EQ(store->count, 3u);

    // A save holding one name twice: the earlier entry wins.
    std::strcpy(store->directory[3].name, "Avatar");
    // The entry is made by hand because writeBlock would find the first Avatar and reuse it. Its
    // data would start at 80 + 80 + 80 = 240, where the store still holds zeros, so reading a 2
    // proves that index 1 was taken.
    store->directory[3].size = 80;
    store->count = 4;
    EXPECT_FALSE(store->readBlock("Avatar", got, 80));
    EXPECT_EQ(got[0], 2);
}

TEST_F(NamedBlocks, AnAccessOfAnotherSizeIsRefused) {
    std::uint8_t missions[360], other[360];
    std::memset(missions, 0x44, sizeof missions);
    store->writeBlock("missions", missions, 360);
    // This puts 0x44 at offset 360, just where byte 361 of an oversized missions would land.
    store->writeBlock("next", missions, 8);

    std::memset(other, 0x77, sizeof other);
    std::string printed = stdoutOf([&] { store->writeBlock("missions", other, 361); });
    EXPECT_EQ(printed, "WARNING: writeBlock: block 'missions' holds 360 bytes, not 361; refused.\n");
    EXPECT_EQ(store->data[0], 0x44);
    EXPECT_EQ(store->data[360], 0x44) << "the next block is untouched";

    printed = stdoutOf([&] { EXPECT_FALSE(store->readBlock("missions", other, 100)); });
    EXPECT_EQ(printed, "WARNING: readBlock: block 'missions' holds 360 bytes, not 100; refused.\n");
    EXPECT_TRUE(eSaveGame::isAllZero(other, 100)) << "a refused read gives zeros";
    // The refused read zeroes the 100 bytes asked for and no more, so the caller's next byte keeps
    // its value.
    EXPECT_EQ(other[100], 0x77);
    EXPECT_EQ(store->count, 2u);
}

TEST_F(NamedBlocks, ClearingAndResetting) {
    std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    store->writeBlock("a", bytes, 8);
    // resetBlockCount forgets the blocks but leaves their bytes, so data[7] still holds 8.
    // clearBlockStore further down zeroes the whole object, directory included.
    store->resetBlockCount();
    EXPECT_EQ(store->count, 0u);
    EXPECT_EQ(store->data[7], 8);
    store->writeBlock("a", bytes, 8);
    store->clearBlockStore();
    EXPECT_EQ(store->count, 0u);
    EXPECT_TRUE(eSaveGame::isAllZero(store.get(), int(sizeof *store)));
}

// A store read from a save may already be full: a new block is then left out with a warning,
// and a read of it gives zeros, so that a game whose load was accepted goes on.
TEST_F(NamedBlocks, BlocksThatDoNotFitAreLeftOut) {
    static std::uint8_t bytes[8192];
    std::memset(bytes, 7, sizeof bytes);
    // 8000 bytes leave 192 free, so 193 is one too many. The refused block takes up nothing, and
    // the read of 200 bytes then meets the same 8000 in use.
    store->writeBlock("big", bytes, 8000);
    std::string output = stdoutOf([&] {
        store->writeBlock("more", bytes, 193);
        EXPECT_TRUE(store->readBlock("other", bytes, 200));
    });
    EXPECT_NE(output.find("WARNING: writeBlock: no room for block 'more' of 193 bytes (8000 of 8192 bytes in "
                          "use); not kept."),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("no room for block 'other' of 200 bytes"), std::string::npos) << output;
    EXPECT_TRUE(eSaveGame::isAllZero(bytes, 200));
    EXPECT_EQ(store->count, 1u);
    // A size above the whole store is fatal and not a warning. The bounds test comes before the
    // comparison with the held size: big is held with 8000 bytes, yet the message is not about a
    // mismatch.
    EXPECT_EQ(fatalMessage([&] { store->writeBlock("big", bytes, 8193); }),
              "writeBlock: block 'big' of 8193 bytes at 0 does not fit the store.");
    // The name field has 28 bytes, one of them for the terminator, so this name is one character
    // too long.
    EXPECT_EQ(fatalMessage([&] { store->writeBlock("a_name_of_twenty_eight_chars", bytes, 4); }),
              "writeBlock: block name 'a_name_of_twenty_eight_chars' is longer than 27 characters.");

    store->clearBlockStore();
    // 64 blocks of 4 bytes use just 256 of the 8192 bytes, so here the directory runs out and not
    // the data area.
    for (int i = 0; i < 64; ++i)
        store->writeBlock(("block" + std::to_string(i)).c_str(), bytes, 4);
    output = stdoutOf([&] {
        store->writeBlock("one more", bytes, 4);
        EXPECT_TRUE(store->readBlock("one more", bytes, 4));
    });
    EXPECT_NE(
        output.find("WARNING: writeBlock: no room for block 'one more': all 64 blocks are in use; not kept."),
        std::string::npos)
        << output;
    EXPECT_EQ(store->count, 64u);
}

// The store inside a save image: saved whole and checked again when it is read back.
class SavedBlocks : public NamedBlocks {
protected:
    // Saves the store as it is, then loads it back into a fresh one.
    bool roundTrip(eNamedBlockStore& loaded, std::string& printed) {
        // The same swap call writes the store while the image is saving and fills it while the
        // image is loading, so the calls must keep this order.
        image->init();
        store->swap(*image);
        image->endSave();
        EXPECT_TRUE(image->beginLoad(eSaveGame::TOTAL_SAVE_SIZE));
        ::testing::internal::CaptureStdout();
        // Output is collected from the load alone. A store refused inside swap shows in what
        // endLoad returns.
        loaded.swap(*image);
        bool ended = image->endLoad();
        printed = ::testing::internal::GetCapturedStdout();
        return ended;
    }

    std::unique_ptr<eSaveGame> image = std::make_unique<eSaveGame>();
};

TEST_F(SavedBlocks, AStoreSurvivesASaveByteForByte) {
    std::uint8_t results[1600];
    // Neighbouring bytes differ, so a block shifted by one byte would not compare equal.
    for (int i = 0; i < 1600; ++i)
        results[i] = std::uint8_t(i * 7);
    store->writeBlock("eResultsManager", results, 1600);
    auto loaded = std::make_unique<eNamedBlockStore>();
    std::string printed;
    EXPECT_TRUE(roundTrip(*loaded, printed));
    EXPECT_EQ(std::memcmp(loaded.get(), store.get(), sizeof *store), 0);
    // The store takes 10244 bytes: 4 for the count, 64 directory entries of 32 bytes and 8192 of
    // data. The image has 120 more.
    EXPECT_EQ(image->size(), 120 + 10244);
}

TEST_F(SavedBlocks, ADamagedStoreFailsTheLoadAndIsCleared) {
    // One way to damage a store that holds a and b, 4 bytes each, with the whole output that
    // loading it must give.
    struct Case {
        const char* what;
        void (*damage)(eNamedBlockStore& store);
        const char* warning;
    };
    // Block b starts at 4, so 8190 bytes would end at 8194, past the 8192 there are, though 8190
    // alone would fit. The unterminated name fills all 28 bytes with x, and its warning gives the
    // index instead of the name.
    const Case cases[] = {
        {"count above 64", [](eNamedBlockStore& s) { s.count = 65; },
         "WARNING: invalid savegame: named block store holds 65 blocks (at most 64).\n"},
        {"negative size", [](eNamedBlockStore& s) { s.directory[1].size = -4; },
         "WARNING: invalid savegame: named block 'b' of -4 bytes does not fit the store.\n"},
        {"sizes past the data area", [](eNamedBlockStore& s) { s.directory[1].size = 8190; },
         "WARNING: invalid savegame: named block 'b' of 8190 bytes does not fit the store.\n"},
        {"unterminated name", [](eNamedBlockStore& s) { std::memset(s.directory[0].name, 'x', 28); },
         "WARNING: invalid savegame: named block 0 has an unterminated name.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->clearBlockStore();
        std::uint8_t bytes[4] = {};
        store->writeBlock("a", bytes, 4);
        store->writeBlock("b", bytes, 4);
        c.damage(*store);
        auto loaded = std::make_unique<eNamedBlockStore>();
        // The target already holds a block, so a count of 0 after the load shows that it was
        // cleared and not merely left alone.
        loaded->writeBlock("kept", bytes, 4);
        std::string printed;
        EXPECT_FALSE(roundTrip(*loaded, printed));
        EXPECT_EQ(printed, c.warning);
        EXPECT_EQ(loaded->count, 0u);
    }
}

TEST_F(NamedBlocks, LookupsStayInsideADamagedStore) {
    // No load has checked this store, so a lookup must keep its own bounds: count claims over four
    // billion entries where the directory has 64, and the names have no terminator.
    store->count = 0xFFFFFFFF;
    for (auto& entry : store->directory) {
        std::memset(entry.name, 'x', sizeof entry.name);
        entry.size = 0x7FFFFFFF;
    }
    std::strcpy(store->directory[63].name, "target");
    std::uint8_t bytes[4];
    // target has index 63, so its offset is 63 * 2147483647 = 135291469761. That needs more than
    // 32 bits, so the sum must be kept in a wider type or it could wrap to an offset that seems to
    // fit.
    EXPECT_EQ(fatalMessage([&] { store->readBlock("target", bytes, 4); }),
              "readBlock: block 'target' of 4 bytes at 135291469761 does not fit the store.");
    // No entry is called y, and a count above 64 is treated as a full directory.
    EXPECT_NE(stdoutOf([&] {
                  store->writeBlock("y", bytes, 4);
              }).find("no room for block 'y': all 64 blocks are in use; not kept."),
              std::string::npos);
}

} // namespace
