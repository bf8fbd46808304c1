// Reading speed of the file formats, each beside its peers as interleaved samples (paired_runs.h):
//   ArchiveLoad - a generated archive of about a million objects loaded through the file layer,
//                 beside a plain read of the same file through the file layer in 256 KB pieces
//                 (goal: at least 0.25x its speed) and beside building the same object graph by
//                 hand from values in memory, with the same allocations, names, transforms and
//                 arrays (goal: at most 1.2x its time); and,
//                 to tell reading from parsing, a load of the same bytes from memory beside the
//                 hand build (no goal);
//   Zst1Read    - a zst1 file read through the compressed-file layer in 128 KB windows beside
//                 zlib's own uncompress of the same stream from memory (goal: at least 0.9x).
// Each sample runs the sides in turn, the order rotating; a loaded or built graph is released
// outside the timing. QUILL_BENCH_SMOKE=1 shrinks the data and takes two samples per figure.
#include "bench/support/paired_runs.h"

#include "io/compressed_file.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/math/srp.h"
#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

namespace {

bool smoke() {
    const char* value = std::getenv("QUILL_BENCH_SMOKE");
    return value && value[0] && value[0] != '0';
}

// A scene-like node: a name shared by its siblings, flags, a transform, a block of vertex data
// and its children.
class BenchNode : public eRefCounter {
    E_CLASS(BenchNode)

    void serialize(Archive& archive) override {
        eRefCounter::serialize(archive);
        archive.serializeString(name);
        archive.serialize(flags);
        transform.serialize(archive);
        archive.serializeArray(vertices);
        archive.serializeArray(children);
    }

    eString name;
    std::uint32_t flags = 0;
    eSRP transform = eSRP::identity();
    eArray<float> vertices;
    eArray<eRef<BenchNode>> children;
};

} // namespace

eTypeInfo BenchNode::typeInfo{"BenchNode",        0x7EB00001,   &eRefCounter::typeInfo,
                              eCreate<BenchNode>, noMsgHandler, 0};
std::uint32_t BenchNode::classId = 0;

namespace {

constexpr int VERTEX_FLOATS = 24;

// The values of the generated scene, kept in memory for the hand build.
struct SceneValues {
    int groups = 0;
    int leaves = 0;
    std::vector<std::string> groupNames;
    std::vector<std::string> meshNames;
    std::vector<eSRP> transforms; // per leaf, group by group
    std::vector<float> vertices;  // VERTEX_FLOATS per leaf
};

struct Data {
    std::string folder;
    int objects = 0;
    int archiveBytes = 0;
    std::vector<std::uint8_t> archive; // the file's bytes
    SceneValues scene;
    std::vector<std::uint8_t> zlibStream; // the zst1 file's stream, for uncompress
    int unpackedBytes = 0;
};

void writeWhole(const std::string& path, const std::uint8_t* data, std::size_t n) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, n, file) != n)
        std::abort();
    std::fclose(file);
}

SceneValues sceneValues() {
    SceneValues scene;
    scene.groups = smoke() ? 10 : 1000;
    scene.leaves = smoke() ? 100 : 1000;
    for (int g = 0; g < scene.groups; ++g) {
        scene.groupNames.push_back("group_" + std::to_string(g));
        scene.meshNames.push_back("mesh_" + std::to_string(g));
        for (int l = 0; l < scene.leaves; ++l) {
            eSRP transform = eSRP::identity();
            transform.position = ePoint3(float(g), float(l), 0.5f);
            scene.transforms.push_back(transform);
            for (int v = 0; v < VERTEX_FLOATS; ++v)
                scene.vertices.push_back(float(v) * 0.25f + float(l));
        }
    }
    return scene;
}

// The scene graph as the archive reader builds it: every object from its allocation operator
// and constructor, one text block per name (leaves share their group's), each array reserved to
// its count and filled, each child held by a counted reference.
BenchNode* buildByHand(const SceneValues& scene) {
    auto* root = new BenchNode;
    root->name = eString("root");
    root->children.reserve(scene.groups);
    const eSRP* transform = scene.transforms.data();
    const float* vertices = scene.vertices.data();
    for (int g = 0; g < scene.groups; ++g) {
        auto* group = new BenchNode;
        group->name = eString(scene.groupNames[std::size_t(g)].c_str());
        eString meshName(scene.meshNames[std::size_t(g)].c_str());
        group->children.reserve(scene.leaves);
        for (int l = 0; l < scene.leaves; ++l) {
            auto* leaf = new BenchNode;
            leaf->name = meshName;
            leaf->flags = std::uint32_t(l);
            leaf->transform = *transform++;
            leaf->vertices.reserve(VERTEX_FLOATS);
            leaf->vertices.addUninitialised(VERTEX_FLOATS);
            std::memcpy(leaf->vertices.items(), vertices, sizeof(float) * VERTEX_FLOATS);
            vertices += VERTEX_FLOATS;
            group->children[group->children.addUninitialised(1)] = leaf;
        }
        root->children[root->children.addUninitialised(1)] = group;
    }
    return root;
}

Data makeData() {
    Data data;
    // A running game keeps its heap: freed graphs are not handed back to the system between
    // loads, so each load or build measures the work, not the kernel clearing fresh pages.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    installErrorfThrower();
    installArchiveFileAccess();
    registerCoreClasses();
    if (!TypeInfo::getTypeInfoByName("BenchNode"))
        Object::registerClass(eRegistrationOf<BenchNode>());
    static TemporaryFolder temporary("quill-bench");
    data.folder = temporary.string();
    setLocalCommonPath(data.folder.c_str());
    setRemoteCommonPath(data.folder.c_str());

    data.scene = sceneValues();
    data.objects = 1 + data.scene.groups + data.scene.groups * data.scene.leaves;
    eRef<BenchNode> root(buildByHand(data.scene));

    Archive archive;
    archive.beginWrite(177, false);
    archive.serializeRef(root);
    archive.endWrite();
    data.archiveBytes = archive.size();
    data.archive.assign(archive.data(), archive.data() + archive.size());
    writeWhole(data.folder + "/scene.ar", archive.data(), std::size_t(archive.size()));

    // The zst1 file holds the first 32 MB of the archive (structured, compressible data).
    int unpacked = std::min(archive.size(), smoke() ? 1 << 20 : 32 << 20);
    uLongf packedSize = compressBound(uLong(unpacked));
    std::vector<std::uint8_t> file(12 + packedSize);
    if (compress2(file.data() + 12, &packedSize, archive.data(), uLong(unpacked), 6) != Z_OK)
        std::abort();
    file.resize(12 + packedSize);
    std::uint32_t header[3] = {0, std::uint32_t(file.size()), std::uint32_t(unpacked)};
    std::memcpy(header, "zst1", 4);
    std::memcpy(file.data(), header, 12);
    writeWhole(data.folder + "/content.PAKz", file.data(), file.size());
    data.zlibStream.assign(file.begin() + 12, file.end());
    data.unpackedBytes = unpacked;
    return data;
}

const Data& data() {
    static Data made = makeData();
    return made;
}

int sampleCount() {
    return smoke() ? 2 : 21;
}

// Releases a graph outside the timing.
void release(eObject* root) {
    eRef<BenchNode>(static_cast<BenchNode*>(root));
}

double loadSeconds() {
    eObject* root = nullptr;
    double seconds = bench::timed([&] { root = loadObjectFromArchive("scene.ar", 139, 177); });
    release(root);
    return seconds;
}

double memoryLoadSeconds(const Data& d) {
    eObject* root = nullptr;
    double seconds = bench::timed(
        [&] { root = loadObjectFromArchive(d.archive.data(), int(d.archive.size()), 139, 177); });
    release(root);
    return seconds;
}

double handBuildSeconds(const SceneValues& scene) {
    BenchNode* root = nullptr;
    double seconds = bench::timed([&] { root = buildByHand(scene); });
    release(root);
    return seconds;
}

double plainReadSeconds() {
    static std::vector<std::uint8_t> buffer(Archive::READ_BUFFER_SIZE);
    return bench::timed([&] {
        eFileHandle handle = openFile("scene.ar");
        for (int left = getFileSize(handle); left > 0;) {
            int n = std::min(left, int(buffer.size()));
            readFile(handle, buffer.data(), n);
            left -= n;
        }
        closeFile(handle);
        benchmark::DoNotOptimize(buffer.data());
    });
}

bench::PairedFigure loadVsRead("archive load vs plain read", "load", "plain read", bench::RatioKind::SPEED,
                               0.25);
bench::PairedFigure loadVsHand("archive load vs hand build", "load", "hand build", bench::RatioKind::TIME,
                               1.2);
bench::PairedFigure memoryVsHand("archive load from memory vs hand build", "load from memory", "hand build",
                                 bench::RatioKind::TIME, std::nullopt);
bench::PairedFigure zst1VsZlib("zst1 read vs zlib uncompress", "zst1 read", "uncompress",
                               bench::RatioKind::SPEED, 0.9);

void ArchiveLoad(benchmark::State& state) {
    const Data& d = data();
    loadVsRead.clear();
    loadVsHand.clear();
    memoryVsHand.clear();
    // One of each first, so that every side meets a warm heap and a cached file.
    loadSeconds();
    plainReadSeconds();
    handBuildSeconds(d.scene);
    memoryLoadSeconds(d);
    int sample = 0;
    for (auto _ : state) {
        double load = 0;
        double read = 0;
        double hand = 0;
        double memory = 0;
        // The four sides in a rotating order.
        for (int step = 0; step < 4; ++step) {
            switch ((sample + step) % 4) {
            case 0:
                load = loadSeconds();
                break;
            case 1:
                read = plainReadSeconds();
                break;
            case 2:
                hand = handBuildSeconds(d.scene);
                break;
            default:
                memory = memoryLoadSeconds(d);
                break;
            }
        }
        ++sample;
        loadVsRead.add(load, read);
        loadVsHand.add(load, hand);
        memoryVsHand.add(memory, hand);
    }
    loadVsRead.setCounters(state);
    if (!loadVsHand.empty()) {
        state.counters["hand build ms"] = loadVsHand.peerMedian() * 1e3;
        state.counters["hand ratio"] = loadVsHand.ratio();
    }
    state.counters["objects"] = d.objects;
    state.counters["MB"] = d.archiveBytes / 1e6;
}

double zst1ReadSeconds(const Data& d, std::vector<std::uint8_t>& out) {
    setStreamCompression(true);
    double seconds = bench::timed([&] {
        eFileHandle handle = zstOpen("content.PAK", true);
        for (int done = 0; done < d.unpackedBytes;) {
            int n = std::min(d.unpackedBytes - done, 131072);
            zstRead(handle, out.data() + done, n);
            zstSync(handle);
            done += n;
        }
        zstClose(handle);
        benchmark::DoNotOptimize(out.data());
    });
    setStreamCompression(false);
    return seconds;
}

double uncompressSeconds(const Data& d, std::vector<std::uint8_t>& out) {
    return bench::timed([&] {
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, d.zlibStream.data(), uLong(d.zlibStream.size())) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    });
}

void Zst1Read(benchmark::State& state) {
    const Data& d = data();
    std::vector<std::uint8_t> out(std::size_t(d.unpackedBytes));
    zst1VsZlib.clear();
    zst1ReadSeconds(d, out);
    uncompressSeconds(d, out);
    for (auto _ : state)
        zst1VsZlib.runPair([&] { return zst1ReadSeconds(d, out); },
                           [&] { return uncompressSeconds(d, out); });
    zst1VsZlib.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("ArchiveLoad", sampleCount(), ArchiveLoad);
    bench::registerSampled("Zst1Read", sampleCount(), Zst1Read);
    return bench::runAndPrint(argc, argv, {&loadVsRead, &loadVsHand, &memoryVsHand, &zst1VsZlib});
}
