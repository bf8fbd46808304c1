// An autosave beside a plain durable write of the same bytes, as interleaved pairs
// (paired_runs.h): the autosave syncs theGame's session, builds the save image and has the
// memory card write it aside, flush it and rename it over the slot; the peer writes the same
// 819,200 bytes to a temporary, flushes it, renames it and flushes the folder, as the card's
// writer does to make the rename last. Both write into the same temporary folder.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"
#include "bench/support/plain_save_write.h"

#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card_win32.h"
#include "io/file_system.h"
#include "io/save_game.h"
#include "lang/exception.h"
#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

bool smoke() {
    const char* value = std::getenv("QUILL_BENCH_SMOKE");
    return value && value[0] == '1';
}

std::string folder;

void setUp() {
    installErrorfThrower();
    registerFrameworkClasses();
    static TemporaryFolder temporary("quill-bench");
    folder = temporary.string();
    setLocalCommonPath(folder.c_str());
    setRemoteCommonPath(folder.c_str());
    std::filesystem::create_directories(folder + "/savegames");
    for (const char* line : {"village home", "meadow field", "forest", "lake", "castle"})
        theGame.parseLevelsLine(line);
    theGame.newGame();
    static std::uint8_t record[1600];
    theGame.writeSaveBlock("eResultsManager", record, int(sizeof record));
    theMC = new eMemoryCardWin32;
    theMC->setActiveProfile(0);
}

double autosaveSeconds() {
    // The save's console lines are part of it, but not what is measured here.
    std::cout.setstate(std::ios::failbit);
    int result = 0;
    double seconds = bench::timed([&] { result = theAutosaver.saveGame(0, true); });
    std::cout.clear();
    if (result != 2)
        std::abort();
    return seconds;
}

double plainWriteSeconds() {
    return bench::plainSaveWriteSeconds(folder + "/savegames", theSaveGame.data(),
                                        std::size_t(eSaveGame::TOTAL_SAVE_SIZE));
}

bench::PairedFigure autosaveVsPlain("autosave vs plain write+fsync+rename", "autosave", "plain write",
                                    bench::RatioKind::TIME, 1.2);

void Autosave(benchmark::State& state) {
    autosaveVsPlain.clear();
    autosaveSeconds();
    plainWriteSeconds();
    for (auto _ : state)
        autosaveVsPlain.runPair(autosaveSeconds, plainWriteSeconds);
    autosaveVsPlain.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    setUp();
    bench::registerSampled("Autosave", smoke() ? 2 : 31, Autosave);
    int result = bench::runAndPrint(argc, argv, {&autosaveVsPlain});
    theMC = nullptr;
    return result;
}
