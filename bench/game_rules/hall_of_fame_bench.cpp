// A hall-of-fame write beside a plain durable write of the same bytes, as interleaved pairs
// (paired_runs.h): the hall of fame builds its save image (header, tables, checksum) and has the
// memory card write it aside, flush it and rename it over the file; the peer writes the same
// 819,200 bytes to a temporary, flushes it, renames it and flushes the folder, as the card's
// writer does to make the rename last. Both write into the same temporary folder.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"
#include "bench/support/plain_save_write.h"

#include "game/framework/save/memory_card_win32.h"
#include "game/rules/hall_of_fame.h"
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

std::string folder;
std::string written;

void setUp() {
    installErrorfThrower();
    static TemporaryFolder temporary("quill-bench-hof");
    folder = temporary.string();
    setLocalCommonPath(folder.c_str());
    setRemoteCommonPath(folder.c_str());
    std::filesystem::create_directories(folder + "/savegames");
    theMC = new eMemoryCardWin32;
    // A table with a few records, as after some contests.
    std::cout.setstate(std::ios::failbit);
    for (int level = 0; level < 10; ++level)
        theHOF.insertRecord(level, eHOFRecord::SECONDS, 40.0f + float(level), eWString("PL"));
    std::cout.clear();
    written = folder + "/savegames/" + eHOF::FILE_NAME;
}

double hallOfFameSeconds() {
    std::cout.setstate(std::ios::failbit);
    bool saved = false;
    double seconds = bench::timed([&] { saved = theHOF.save(); });
    std::cout.clear();
    if (!saved)
        std::abort();
    return seconds;
}

double plainWriteSeconds() {
    static std::string bytes;
    if (bytes.empty()) {
        std::FILE* file = std::fopen(written.c_str(), "rb");
        bytes.resize(std::size_t(eSaveGame::TOTAL_SAVE_SIZE));
        if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            std::abort();
        std::fclose(file);
    }
    return bench::plainSaveWriteSeconds(folder + "/savegames",
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bench::PairedFigure hallOfFameVsPlain("hall-of-fame write vs plain write+fsync+rename", "hall of fame",
                                      "plain write", bench::RatioKind::TIME, 1.2);

void HallOfFameWrite(benchmark::State& state) {
    hallOfFameVsPlain.clear();
    hallOfFameSeconds();
    plainWriteSeconds();
    for (auto _ : state)
        hallOfFameVsPlain.runPair(hallOfFameSeconds, plainWriteSeconds);
    hallOfFameVsPlain.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    setUp();
    bench::registerSampled("HallOfFameWrite", bench::isSmokeRun() ? 2 : 31, HallOfFameWrite);
    int result = bench::runAndPrint(argc, argv, {&hallOfFameVsPlain});
    theMC = nullptr;
    return result;
}
