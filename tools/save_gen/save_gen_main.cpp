// Writes the prepared save files of the new-game sample level into <folder>:
//   savegame_127min.VurirIvuzo  a girl's game with 127 minutes played and a "My_Avatar" block
//   savegame_corrupt.VurirIvuzo the same image with one byte of its data changed: the checksum
//                               no longer matches, so the file exists but does not load
// A test or a person copies them into the per-user "savegames" folder as a slot's file.
#include "game/framework/progress/level_list.h"
#include "io/save_game.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int PLAYED_MINUTES = 127;
// The persistent float that tells a girl's save from a boy's.
constexpr int GIRL_FLOAT = 8;
// Body "Tanned", hair "Blond", shirt "Badge", saddle "Black"; the other parts are unused.
constexpr std::int32_t AVATAR[20] = {101, 202, 301, 602, -1, -1, -1, -1, -1, -1,
                                     -1,  -1,  -1,  -1,  -1, -1, -1, -1, -1, -1};
// A byte well inside the serialised data, past the header.
constexpr int CORRUPT_AT = 1024;

bool write(const std::string& path, const std::uint8_t* bytes, int size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "save_gen: cannot write '%s'\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes, 1, std::size_t(size), file) == std::size_t(size);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        std::fprintf(stderr, "save_gen: writing '%s' failed\n", path.c_str());
    return written && closed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_gen <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    theGame.newGame();
    theGame.addPlayTime(PLAYED_MINUTES * 60.0f);
    theGame.setPersistentFloat(GIRL_FLOAT, 1.0f);
    theGame.writeSaveBlock("My_Avatar", AVATAR, int(sizeof AVATAR));
    theSaveGame.init();
    if (!theGame.serialize(theSaveGame)) {
        std::fprintf(stderr, "save_gen: the game did not serialise\n");
        return 1;
    }
    theSaveGame.endSave();
    if (!write(folder + "/savegame_127min.VurirIvuzo", theSaveGame.data(), eSaveGame::TOTAL_SAVE_SIZE))
        return 1;
    theSaveGame.data()[CORRUPT_AT] ^= 0x5A;
    if (!write(folder + "/savegame_corrupt.VurirIvuzo", theSaveGame.data(), eSaveGame::TOTAL_SAVE_SIZE))
        return 1;
    return 0;
}
