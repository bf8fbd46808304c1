// A generated level loaded as the game loads it, beside its peers, as interleaved pairs
// (paired_runs.h). The level is a scene archive of about 100 MB (a global environment with
// named transforms, some of them holding a mesh: an untextured grid of indexed triangles, so that
// the preparation stripifies each and gives it a material) and 200 script sources, packed into a
// level stream in loader order.
// - Stream reads: every file of the level read through its stream group, against plain reads
//   of the same loose files (goal: at most 1.1x).
// - Geometry: the scene archive loaded and prepared inside the stream group, as the level's
//   geometry phase does, against loadObjectFromArchive of the same bytes from memory (goal: at
//   most 1.2x).
// - Phases: the level loaded in the loader's phases, each printed as the loader prints its
//   TIMEINFO lines (the median of the samples), with the geometry phase split into the archive
//   read and the preparation.
// QUILL_BENCH_SMOKE=1 makes a level of about 2 MB and takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/world_classes.h"
#include "io/file_system.h"
#include "io/pak_writer.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int SCRIPTS = 200;
constexpr const char* GROUP = "levels\\bench";
constexpr const char* ARCHIVE = "levels\\bench\\_build\\_output.ar";

std::string folder;
std::vector<std::string> files;
std::vector<std::uint8_t> archiveBytes;
int meshCount = 0;

std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A mesh on a square grid of GRID x GRID vertices: indexed triangles, no strips, no material.
constexpr int GRID = 9;
constexpr int MESH_EVERY = 50; // transforms per mesh

eTriMesh* addMesh(eGroup* parent, int seed) {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = GRID * GRID;
    set->points[0] = new e3fXArray(GRID * GRID);
    for (int y = 0; y < GRID; ++y)
        for (int x = 0; x < GRID; ++x)
            set->points[0]->data[y * GRID + x] =
                ePoint4(float(x), float((x * y + seed) % 7) * 0.1f, float(y), 0.0f);
    set->indices = new eGeoArray<ushort>((GRID - 1) * (GRID - 1) * 6);
    ushort* index = set->indices->data;
    for (int y = 0; y + 1 < GRID; ++y)
        for (int x = 0; x + 1 < GRID; ++x) {
            auto at = [](int cx, int cy) { return ushort(cy * GRID + cx); };
            for (ushort corner :
                 {at(x, y), at(x + 1, y), at(x, y + 1), at(x, y + 1), at(x + 1, y), at(x + 1, y + 1)})
                *index++ = corner;
        }
    auto* mesh = new eTriMesh(eString::format("rock_%06i", seed), parent, nullptr, 0, 0, 0, float(GRID - 1),
                              1, float(GRID - 1));
    mesh->setGeoSet(set);
    return mesh;
}

// The scene of about the given size, saved where the level's build output goes: groups of a
// thousand named transforms under the global environment, one transform in MESH_EVERY holding a
// mesh.
void generateScene(std::size_t megabytes) {
    eRef<eScene> scene = new eScene;
    eRef<eEnvironment> environment = new eEnvironment;
    environment->setName("global_env");
    scene->attachChild(environment, -1);
    fs::path path = fs::path(folder) / "levels" / "bench" / "_build" / "_output.ar";
    fs::create_directories(path.parent_path());
    const int perGroup = 1000;
    auto addGroup = [&](int index) {
        eRef<eGroup> group = new eGroup;
        group->setName(eString::format("heap_%05i", index));
        for (int i = 0; i < perGroup; ++i) {
            eRef<eTransform> stone(new eTransform(eString::format("stone_%05i_%04i", index, i)));
            if (i % MESH_EVERY == 0) {
                addMesh(stone, index * perGroup + i);
                ++meshCount;
            }
            group->attachChild(stone, -1);
        }
        environment->attachChild(group, -1);
    };
    // Probed once: the bytes a group takes in the archive.
    addGroup(0);
    saveObjectToArchive(path.c_str(), scene, 177, false);
    std::size_t perGroupBytes = fs::file_size(path);
    std::size_t groups = std::max<std::size_t>(1, megabytes * 1024 * 1024 / perGroupBytes);
    for (std::size_t i = 1; i < groups; ++i)
        addGroup(int(i));
    saveObjectToArchive(path.c_str(), scene, 177, false);
    archiveBytes = readAll(path);
}

void setUp() {
    installErrorfThrower();
    installArchiveFileAccess();
    bindScriptRuntimeClasses();
    bindSceneArchiveClasses();
    bindWorldClasses();
    ClassTable::registerAll();
    static TemporaryFolder temporary("quill-bench");
    folder = temporary.string();
    setLocalCommonPath(folder.c_str());
    setRemoteCommonPath(folder.c_str());

    generateScene(bench::isSmokeRun() ? 2 : 100);
    PakWriter writer(GROUP);
    files.push_back(ARCHIVE);
    writer.addItem(ARCHIVE, archiveBytes);
    for (int i = 0; i < SCRIPTS; ++i) {
        std::string name = "levels\\bench\\scripts\\Actor" + std::to_string(i) + ".def";
        std::string text = "// A generated actor.\nactor Actor" + std::to_string(i) + " {\n";
        for (int line = 0; line < 40; ++line)
            text += "    int field" + std::to_string(line) + "\n";
        text += "}\n";
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        writeAll(fs::path(folder) / "levels" / "bench" / "scripts" / ("Actor" + std::to_string(i) + ".def"),
                 bytes);
        writer.addItem(name, bytes);
        files.push_back(name);
    }
    writer.addExistenceMarker("end_of_stream");
    writeAll(fs::path(folder) / "levels" / "bench.PAK", writer.build());
    eFS::setStreamedGroups(true);
}

// Reads every file of the level once; inside the group they come from the stream.
void readFiles(bool stream) {
    if (stream)
        eFS::beginGroup(GROUP, "en", 2);
    for (const std::string& name : files) {
        int size = 0;
        std::uint8_t* data = loadFile(name.c_str(), &size, 0);
        benchmark::DoNotOptimize(data);
        eFS::freeBuffer(data);
    }
    if (stream) {
        eFS::levelDone();
        eFS::endGroup();
    }
}

double streamSeconds() {
    return bench::timed([] { readFiles(true); });
}

double plainSeconds() {
    return bench::timed([] { readFiles(false); });
}

eObject* loaded = nullptr;

void release() {
    if (loaded)
        static_cast<eScene*>(loaded)->release();
    loaded = nullptr;
}

// The preparation did its work on the generated meshes: the first one has strips and a material.
void checkPrepared(eScene* scene) {
    auto* mesh = static_cast<eTriMesh*>(findNode(scene, &eTriMesh::typeInfo));
    if (!mesh || !mesh->getGeoSet() || !mesh->getGeoSet()->strips || !mesh->getMaterial()) {
        std::fprintf(stderr, "the generated level's meshes were not prepared\n");
        std::abort();
    }
}

// check: the preparation is checked to have done its work (outside the timing).
double geometryPhaseSeconds(bool check = false) {
    double seconds = bench::timed([] {
        eFS::beginGroup(GROUP, "en", 2);
        loaded = loadObjectFromArchive(ARCHIVE, 139, 177);
        static_cast<eScene*>(loaded)->addRef();
        prepareLoadedScene(static_cast<eScene*>(loaded));
        eFS::levelDone();
        eFS::endGroup();
    });
    if (check)
        checkPrepared(static_cast<eScene*>(loaded));
    release();
    return seconds;
}

double fromMemorySeconds() {
    double seconds = bench::timed([] {
        loaded = loadObjectFromArchive(archiveBytes.data(), int(archiveBytes.size()), 139, 177);
        static_cast<eScene*>(loaded)->addRef();
    });
    release();
    return seconds;
}

// The seconds of each named phase, one per sample, in the order the phases first ran.
class PhaseTimes {
public:
    void add(const std::string& name, double seconds) {
        for (auto& [phase, samples] : _phases)
            if (phase == name) {
                samples.push_back(seconds);
                return;
            }
        _phases.push_back({name, {seconds}});
    }
    template <class F>
    void time(const std::string& name, F&& f) {
        add(name, bench::timed(std::forward<F>(f)));
    }
    void print() const {
        if (_phases.empty())
            return;
        std::printf("Level load phases, medians of %zu loads [first-third quartile]:\n",
                    _phases[0].second.size());
        for (const auto& [phase, samples] : _phases) {
            bench::Spread spread = bench::spreadOf(samples);
            std::printf("TIMEINFO: %30s: %7.3f s [%.3f-%.3f]\n", phase.c_str(), spread.median, spread.low,
                        spread.high);
        }
    }

private:
    std::vector<std::pair<std::string, std::vector<double>>> _phases;
};

PhaseTimes phases;
const std::string BASE = GROUP;
const std::string GEOMETRY = "level geometry|base '" + BASE + "'";

void loadInPhases() {
    auto start = std::chrono::steady_clock::now();
    phases.time("stream group opened", [] { eFS::beginGroup(GROUP, "en", 2); });
    double archive = bench::timed([] {
        loaded = loadObjectFromArchive(ARCHIVE, 139, 177);
        static_cast<eScene*>(loaded)->addRef();
    });
    double preparation = bench::timed([] { prepareLoadedScene(static_cast<eScene*>(loaded)); });
    phases.add(GEOMETRY, archive + preparation);
    phases.add("  archive read", archive);
    phases.add("  prepareLoadedScene", preparation);
    phases.time("level textures|base '" + BASE + "'", [] { reloadTextures(static_cast<eScene*>(loaded)); });
    phases.time("scripts read", [] {
        for (std::size_t i = 1; i < files.size(); ++i) {
            int size = 0;
            std::uint8_t* data = loadFile(files[i].c_str(), &size, 0);
            benchmark::DoNotOptimize(data);
            eFS::freeBuffer(data);
        }
    });
    phases.time("stream group closed", [] {
        eFS::levelDone();
        eFS::endGroup();
    });
    phases.add(BASE, bench::secondsSince(start));
    release();
}

void Phases(benchmark::State& state) {
    for (auto _ : state)
        loadInPhases();
}

bench::PairedFigure streamVsPlain("level stream reads vs plain reads of the same files", "stream", "plain",
                                  bench::RatioKind::TIME, 1.1);
bench::PairedFigure geometryVsMemory("geometry phase vs loadObjectFromArchive from memory", "geometry phase",
                                     "from memory", bench::RatioKind::TIME, 1.2);

void StreamReads(benchmark::State& state) {
    streamVsPlain.clear();
    streamSeconds();
    plainSeconds();
    for (auto _ : state)
        streamVsPlain.runPair(streamSeconds, plainSeconds);
    streamVsPlain.setCounters(state);
}

void Geometry(benchmark::State& state) {
    geometryVsMemory.clear();
    geometryPhaseSeconds(true);
    fromMemorySeconds();
    for (auto _ : state)
        geometryVsMemory.runPair([] { return geometryPhaseSeconds(); }, fromMemorySeconds);
    geometryVsMemory.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    setUp();
    std::printf("generated level: %zu bytes of scene archive, %i meshes, %i scripts\n", archiveBytes.size(),
                meshCount, SCRIPTS);
    int samples = bench::isSmokeRun() ? 2 : 15;
    bench::registerSampled("StreamReads", samples, StreamReads);
    bench::registerSampled("Geometry", samples, Geometry);
    bench::registerSampled("Phases", samples, Phases);
    int result = bench::runAndPrint(argc, argv, {&streamVsPlain, &geometryVsMemory});
    phases.print();
    return result;
}
