// music_gen MEDIA: writes the sample media's raw music under the media folder: "music/wii/test_a.raw"
// (40000 bytes: two whole blocks and a short third, a tone rising with each block) and
// "music/wii/test_b.raw" (three blocks of a lower tone), and the cutscene-track fixture
// "sound/tests/cutscene512.raw" (blocks each followed by 512 bytes of extra data naming the block).
#include "sound/tests/music_samples.h"

#include <cstdio>
#include <filesystem>

namespace {

bool write(const std::filesystem::path& path, const music_samples::Bytes& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file)
        ok = std::fclose(file) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "music_gen: cannot write %s\n", path.string().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: music_gen MEDIA\n");
        return 2;
    }
    const std::filesystem::path media = argv[1];
    bool ok = write(media / "music" / "wii" / "test_a.raw", music_samples::testA());
    ok &= write(media / "music" / "wii" / "test_b.raw", music_samples::testB());
    ok &= write(media / "sound" / "tests" / "cutscene512.raw", music_samples::cutsceneFixture());
    return ok ? 0 : 1;
}
