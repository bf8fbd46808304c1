// Arbitrary bytes as theGame's section of a save image (what follows the 120-byte header), put
// into an image whose header is right, and loaded into a game of five levels the way a slot is
// loaded. The contract: a load either succeeds, and then every later block read (names the save
// holds, new ones past what its store has room for) works and the game saves again, or it leaves
// exactly a new game (the image the game then saves is a new game's). Nothing may read or write
// outside the image, the level records or the named-block store.
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/level_list.h"
#include "io/save_game.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> newGameImage;

// The image the game saves now.
std::vector<std::uint8_t> savedImage() {
    theSaveGame.init();
    if (!theGame.serialize(theSaveGame)) {
        std::fprintf(stderr, "a game that loaded, or a new one, does not save\n");
        std::abort();
    }
    theSaveGame.endSave();
    return std::vector<std::uint8_t>(theSaveGame.data(), theSaveGame.data() + theSaveGame.pos());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    registerFrameworkClasses();
    for (const char* line : {"village home", "meadow field", "forest", "lake", "castle"})
        theGame.parseLevelsLine(line);
    theGame.newGame();
    newGameImage = savedImage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t ROOM = eSaveGame::MAX_USED_SIZE - eSaveGame::HEADER_SIZE;
    std::size_t n = size < ROOM ? size : ROOM;
    theSaveGame.init();
    theSaveGame.swap(const_cast<std::uint8_t*>(data), int(n));
    theSaveGame.endSave();
    bool loaded = false;
    if (theSaveGame.beginLoad(eSaveGame::TOTAL_SAVE_SIZE)) {
        loaded = theGame.serialize(theSaveGame);
        bool ended = theSaveGame.endLoad();
        if (!loaded || !ended) {
            theGame.clearAfterFailedLoad();
            loaded = false;
        }
    } else {
        theGame.clearAfterFailedLoad();
    }
    if (!loaded && savedImage() != newGameImage) {
        std::fprintf(stderr, "a refused load left more than a new game\n");
        std::abort();
    }
    std::uint8_t block[80];
    theGame.readSaveBlock("My_Avatar", block, int(sizeof block));
    // Enough new names to fill any store the save left.
    char name[32];
    for (int i = 0; i < 80; ++i) {
        std::snprintf(name, sizeof name, "Fuzz_Block_%i", i);
        theGame.readSaveBlock(name, block, 1 + i % int(sizeof block));
    }
    theGame.writeSaveBlock("Fuzz_Written", block, 16);
    theGame.readSaveBlock("Fuzz_Written", block, 16);
    theGame.copySaveGameToFields();
    savedImage();
    return 0;
}
