// The backpack level run headless on a fixed step with a scripted pointer: the backpack opens on its
// stats and the pointer presses the photos, inventory, quest, skills and stats tabs and then the exit
// button. The script prints each action the backpack passes on and its closing, against a reviewed
// console (QUILL_UPDATE_GOLDEN=1 rewrites it); each tab matches a reviewed picture.
// Then, starting from a save whose album has eight used slots, two photos are taken: the first
// fills the free slot, the second replaces the photo the pointer picks in the full album. The
// backpack opens once more, and its photos tab shows the nine photos with the one pressed centred.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "io/save_game.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/backpack01_pointer.txt";
constexpr int PREPARED_PHOTOS = 8;
constexpr int REPLACED_SLOT = 2;

fs::path slotFile(const fs::path& home) {
    return home / "Quillmere" / "savegames" / "savegame0.VurirIvuzo";
}

// One flat colour per prepared photo, so that a slot the run leaves alone is known by its colour.
std::uint16_t preparedColour(int slot) {
    const std::uint16_t colours[PREPARED_PHOTOS] = {0xF800, 0x07E0, 0x001F, 0xFFE0,
                                                    0xF81F, 0x07FF, 0x8410, 0xFC00};
    return colours[slot];
}

std::string readSave(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::uint8_t* photoBytes(const std::string& save, int slot) {
    return reinterpret_cast<const std::uint8_t*>(save.data()) + eSaveGame::THUMBNAIL_OFFSET +
           std::size_t(slot) * eSaveGame::THUMBNAIL_SIZE;
}

bool isUsed(const std::string& save, int slot) {
    const std::uint8_t* bytes = photoBytes(save, slot);
    return std::any_of(bytes, bytes + eSaveGame::THUMBNAIL_SIZE, [](std::uint8_t b) { return b != 0; });
}

Picture decodePhoto(const std::string& save, int slot) {
    Picture picture;
    picture.width = eSaveGame::THUMBNAIL_WIDTH;
    picture.height = eSaveGame::THUMBNAIL_HEIGHT;
    picture.rgba.resize(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    squish::DecompressImage(picture.rgba.data(), picture.width, picture.height, photoBytes(save, slot),
                            squish::kDxt1);
    return picture;
}

// A new game saved by the program itself into slot 0 of home, its album then given flat photos
// in the first eight slots (the photos lie beyond the checksummed data).
void prepareSaveWithEightPhotos(const fs::path& home) {
    Process host(TEST_HOST_PATH, {"-nopcf"},
                 {"XDG_DATA_HOME=" + home.string(), "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                  "QUILL_UNATTENDED=1", "QUILL_TEST_SCENARIO=save-game", "ASAN_OPTIONS=detect_leaks=0"},
                 home, "prepare");
    Outcome outcome = host.wait(std::chrono::seconds(60));
    ASSERT_NE(outcome.out.find("save result 2, "), std::string::npos) << outcome.out << outcome.err;
    std::string save = readSave(slotFile(home));
    ASSERT_EQ(save.size(), std::size_t(eSaveGame::TOTAL_SAVE_SIZE));
    for (int slot = 0; slot < PREPARED_PHOTOS; ++slot) {
        const std::uint16_t colour = preparedColour(slot);
        // A DXT1 block whose two end colours agree and whose indices are all 0: one flat colour.
        const char block[8] = {
            char(colour & 0xFF), char(colour >> 8), char(colour & 0xFF), char(colour >> 8), 0, 0, 0, 0};
        char* at = save.data() + eSaveGame::THUMBNAIL_OFFSET + std::size_t(slot) * eSaveGame::THUMBNAIL_SIZE;
        for (int i = 0; i < eSaveGame::THUMBNAIL_SIZE; i += 8)
            std::copy(block, block + 8, at + i);
    }
    std::ofstream(slotFile(home), std::ios::binary).write(save.data(), std::streamsize(save.size()));
}

TEST(BackpackLevel, ThePointerWalksEveryTabThenTwoPhotosFillAndReplaceAlbumSlots) {
    TemporaryFolder folder("quill-backpack01");
    ASSERT_NO_FATAL_FAILURE(prepareSaveWithEightPhotos(folder.path()));
    const std::string prepared = readSave(slotFile(folder.path()));
    std::vector<std::string> variables = levelRunVariables(folder.string(), 600);
    variables.insert(variables.end(), {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=110,170,230,290,350,585",
                                       "QUILL_PROBE_PACED=111", "QUILL_INPUT_SCRIPT=" + SCRIPT.string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\backpack01"}, variables, folder.path(),
                    "backpack01");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;

    std::string console = linesStartingWith(outcome.out, {"backpack: "});
    std::size_t closed = console.find("backpack: backpackClosed");
    ASSERT_NE(closed, std::string::npos) << outcome.out;
    EXPECT_EQ(console.find("backpack: backpackClosed", closed + 1), std::string::npos) << console;
    EXPECT_TRUE(
        matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/backpack01_console.txt", console))
        << outcome.out;

    std::vector<fs::path> shots = screenshotsIn(folder.path());
    const char* names[] = {"backpack01_photos", "backpack01_inventory", "backpack01_quest",
                           "backpack01_skills", "backpack01_stats",     "backpack01_nine_photos_one_centred"};
    ASSERT_EQ(shots.size(), std::size(names)) << outcome.out;
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(matchesReference(names[i], readTarga(shots[i]))) << names[i];

    EXPECT_NE(outcome.out.find("SAVEGAME: game loaded successfully..."), std::string::npos) << outcome.out;
    EXPECT_TRUE(inOrder(outcome.out, {"photos: shut at frame 400\n", "photos: shut at frame 440\n",
                                      "photos: the album is full, choosing at frame ",
                                      "photos: chosen at frame ", "photos: saved\n"}))
        << outcome.out;
    const std::string saved = readSave(slotFile(folder.path()));
    ASSERT_EQ(saved.size(), std::size_t(eSaveGame::TOTAL_SAVE_SIZE));
    for (int slot = 0; slot < eSaveGame::THUMBNAIL_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(isUsed(saved, slot));
        const bool kept = slot < PREPARED_PHOTOS && slot != REPLACED_SLOT;
        EXPECT_EQ(std::equal(photoBytes(saved, slot), photoBytes(saved, slot) + eSaveGame::THUMBNAIL_SIZE,
                             photoBytes(prepared, slot)),
                  kept);
    }
    // Both shots saw the same yard from the same place.
    EXPECT_TRUE(matchesPicture(decodePhoto(saved, 8), decodePhoto(saved, REPLACED_SLOT), "slot 8"));
    EXPECT_TRUE(matchesReference("backpack01_photo", decodePhoto(saved, REPLACED_SLOT)));
}

// The program itself, headless and unpaced by a probe, draws no frame nobody asked for: the shots
// must ask for theirs.
TEST(BackpackLevel, ThePlainProgramHeadlessTakesBothPhotos) {
    TemporaryFolder folder("quill-backpack01-plain");
    ASSERT_NO_FATAL_FAILURE(prepareSaveWithEightPhotos(folder.path()));
    std::vector<std::string> variables = levelRunVariables(folder.string(), 600);
    variables.push_back("QUILL_INPUT_SCRIPT=" + SCRIPT.string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\backpack01"}, variables, folder.path(),
                    "backpack01");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    ASSERT_NE(outcome.out.find("photos: saved\n"), std::string::npos) << outcome.out;
    const std::string saved = readSave(slotFile(folder.path()));
    ASSERT_EQ(saved.size(), std::size_t(eSaveGame::TOTAL_SAVE_SIZE));
    for (int slot = 0; slot < eSaveGame::THUMBNAIL_COUNT; ++slot)
        EXPECT_TRUE(isUsed(saved, slot)) << slot;
    EXPECT_TRUE(matchesReference("backpack01_photo", decodePhoto(saved, REPLACED_SLOT)));
}

} // namespace
