// Arbitrary bytes as theGame's section of a save image (what follows the 120-byte header), put
// into an image whose header is right, and loaded into a game of five levels the way a slot is
// loaded. A load either succeeds or leaves a new game; nothing may read or write outside the
// image, the level records or the named-block store.
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/level_list.h"
#include "io/save_game.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    registerFrameworkClasses();
    for (const char* line : {"village home", "meadow field", "forest", "lake", "castle"})
        theGame.parseLevelsLine(line);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t ROOM = eSaveGame::MAX_USED_SIZE - eSaveGame::HEADER_SIZE;
    std::size_t n = size < ROOM ? size : ROOM;
    theSaveGame.init();
    theSaveGame.swap(const_cast<std::uint8_t*>(data), int(n));
    theSaveGame.endSave();
    if (theSaveGame.beginLoad(eSaveGame::TOTAL_SAVE_SIZE)) {
        bool loaded = theGame.serialize(theSaveGame);
        bool ended = theSaveGame.endLoad();
        if (!loaded || !ended)
            theGame.clearAfterFailedLoad();
    }
    std::uint8_t block[80];
    theGame.readSaveBlock("My_Avatar", block, int(sizeof block));
    theGame.copySaveGameToFields();
    return 0;
}
