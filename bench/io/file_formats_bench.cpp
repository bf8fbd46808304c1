// Reading speed of the file formats, each beside its baseline in one run:
//   ArchiveLoad  - a generated archive of about a million objects, loaded through the file layer
//   PlainRead    - the same file read through the file layer in the archive's 256 KB pieces
//   Zst1Read     - a zst1 file read through the compressed-file layer in 128 KB windows
//   ZlibUncompress - zlib's own uncompress of the same stream, from memory
// QUILL_BENCH_SMOKE=1 shrinks the data for a quick check that everything runs.
#include "io/compressed_file.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/math/srp.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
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

struct Data {
    std::string folder;
    int objects = 0;
    int archiveBytes = 0;
    std::vector<std::uint8_t> zlibStream; // the zst1 file's stream, for uncompress
    int unpackedBytes = 0;
};

void writeWhole(const std::string& path, const std::uint8_t* data, std::size_t n) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data, 1, n, file) != n)
        std::abort();
    std::fclose(file);
}

Data makeData() {
    Data data;
    // A running game keeps its heap: freed graphs are not handed back to the system between
    // loads, so each load measures the archive, not the kernel clearing fresh pages.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    installErrorfThrower();
    installArchiveFileAccess();
    registerCoreClasses();
    if (!TypeInfo::getTypeInfoByName("BenchNode"))
        Object::registerClass(eRegistrationOf<BenchNode>());
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    data.folder = pattern;
    static std::string folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    setLocalCommonPath(data.folder.c_str());
    setRemoteCommonPath(data.folder.c_str());

    int groups = smoke() ? 10 : 1000;
    int leaves = smoke() ? 100 : 1000;
    eRef<BenchNode> root(new BenchNode);
    root->name = "root";
    root->children.setCapacity(groups);
    for (int g = 0; g < groups; ++g) {
        eRef<BenchNode> group(new BenchNode);
        group->name = eString::format("group_%d", g);
        eString leafName = eString::format("mesh_%d", g);
        group->children.setCapacity(leaves);
        for (int l = 0; l < leaves; ++l) {
            eRef<BenchNode> leaf(new BenchNode);
            leaf->name = leafName;
            leaf->flags = std::uint32_t(l);
            leaf->transform.position = ePoint3(float(g), float(l), 0.5f);
            leaf->vertices.addUninitialised(VERTEX_FLOATS);
            for (int v = 0; v < VERTEX_FLOATS; ++v)
                leaf->vertices[v] = float(v) * 0.25f + float(l);
            group->children.push(leaf);
        }
        root->children.push(group);
    }
    data.objects = 1 + groups + groups * leaves;

    Archive archive;
    archive.beginWrite(177, false);
    archive.serializeRef(root);
    archive.endWrite();
    data.archiveBytes = archive.size();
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

void ArchiveLoad(benchmark::State& state) {
    const Data& d = data();
    for (auto _ : state) {
        eObject* root = loadObjectFromArchive("scene.ar", 139, 177);
        state.PauseTiming();
        eRef<BenchNode>(static_cast<BenchNode*>(root)); // releases the whole graph
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * d.archiveBytes);
    state.counters["objects/s"] =
        benchmark::Counter(double(state.iterations()) * d.objects, benchmark::Counter::kIsRate);
}

void PlainRead(benchmark::State& state) {
    const Data& d = data();
    std::vector<std::uint8_t> buffer(Archive::READ_BUFFER_SIZE);
    for (auto _ : state) {
        eFileHandle handle = openFile("scene.ar");
        for (int left = getFileSize(handle); left > 0;) {
            int n = std::min(left, int(buffer.size()));
            readFile(handle, buffer.data(), n);
            left -= n;
        }
        closeFile(handle);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * d.archiveBytes);
}

void Zst1Read(benchmark::State& state) {
    const Data& d = data();
    setStreamCompression(true);
    std::vector<std::uint8_t> out(std::size_t(d.unpackedBytes));
    for (auto _ : state) {
        eFileHandle handle = zstOpen("content.PAK", true);
        for (int done = 0; done < d.unpackedBytes;) {
            int n = std::min(d.unpackedBytes - done, 131072);
            zstRead(handle, out.data() + done, n);
            zstSync(handle);
            done += n;
        }
        zstClose(handle);
        benchmark::DoNotOptimize(out.data());
    }
    setStreamCompression(false);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * d.unpackedBytes);
}

void ZlibUncompress(benchmark::State& state) {
    const Data& d = data();
    std::vector<std::uint8_t> out(std::size_t(d.unpackedBytes));
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, d.zlibStream.data(), uLong(d.zlibStream.size())) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * d.unpackedBytes);
}

BENCHMARK(ArchiveLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Zst1Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ZlibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
