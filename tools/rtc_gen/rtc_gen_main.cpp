// rtc_gen MEDIA: writes the sample cutscenes "rtc01" and "story01cut" into "voices/en/" under the
// media folder, each as its header "<name>.esrtch" and its stream "<name>.esrtcd".
// "rtc01" lasts ten seconds at 30 frames per second.
// The actor "Dancer" walks a circle of radius 200 about the origin, turning to face its way (its
// root "$mh"), and swings its right upper arm "r_upper" about y, the axis its skin bends about;
// the camera rig "RTC_" holds "Camera01", which looks
// at the dancer from the south for the first five seconds and then cuts to a second shot from
// the north-west, and "Camera01.Target", which stays 80 above the dancer.
// "story01cut", the story level's subtitled cutscene, lasts seven seconds: its rig alone moves, the
// camera gliding from the teller's side to the listener's while it looks at the two heads.
// The streams' sound is silence; each block's subpacket carries the frames the block's sound
// covers, one block ahead.
#include "gadgets/actor/rtc_header_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int FRAMES = 300;
constexpr int VERSION = 3;
constexpr int SOUND_BLOCK = 16384;
constexpr int SOUND_BYTES_PER_SECOND = 128000;
constexpr int FRAMES_PER_SECOND = 30;
constexpr int MAX_FRAMES_PER_SUBPACKET = 8;
constexpr std::uint16_t NONE = 0xFFFF;
constexpr double PI = 3.14159265358979323846;

// Frame record: positions camera 0, target 12, dancer 24; rotations camera 36, dancer 44, upper
// arm 52; the camera's field of view 60.
constexpr int RECORD = 64;
constexpr int SUBPACKET = 16 + MAX_FRAMES_PER_SUBPACKET * RECORD;
constexpr int CUT_FRAME = 150;

// The story cutscene's frame record: positions camera 0, target 12; the camera's rotation 24 and
// field of view 32.
constexpr int STORY_FRAMES = 210;
constexpr int STORY_RECORD = 36;
constexpr int STORY_SUBPACKET = 16 + MAX_FRAMES_PER_SUBPACKET * STORY_RECORD;

struct Quat {
    double x, y, z, w;
};
struct Point {
    double x, y, z;
};

Quat aboutZ(double radians) {
    return {0.0, 0.0, std::sin(radians / 2.0), std::cos(radians / 2.0)};
}
Quat aboutY(double radians) {
    return {0.0, std::sin(radians / 2.0), 0.0, std::cos(radians / 2.0)};
}

void put16(Bytes& b, std::size_t at, int v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
void putFloat(Bytes& b, std::size_t at, double v) {
    const float f = float(v);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, at, bits);
}
std::int16_t packComponent(double c) {
    return std::int16_t(std::clamp(c * 32768.0, -32768.0, 32767.0));
}
void putQuat(Bytes& b, std::size_t at, const Quat& q) {
    put16(b, at, packComponent(q.x));
    put16(b, at + 2, packComponent(q.y));
    put16(b, at + 4, packComponent(q.z));
    put16(b, at + 6, packComponent(q.w));
}
void putPoint(Bytes& b, std::size_t at, const Point& p) {
    putFloat(b, at, p.x);
    putFloat(b, at + 4, p.y);
    putFloat(b, at + 8, p.z);
}

Point dancerAt(int frame) {
    const double a = 2.0 * PI * frame / FRAMES;
    return {200.0 * std::cos(a), 200.0 * std::sin(a), 0.0};
}

// The camera's place in its shot; it turns about z to face the centre of the dancer's circle.
Point cameraAt(int frame) {
    if (frame < CUT_FRAME) {
        const double a = (-90.0 + 30.0 * frame / CUT_FRAME) * PI / 180.0;
        return {700.0 * std::cos(a), 700.0 * std::sin(a), 300.0};
    }
    const double s = double(frame - CUT_FRAME) / (FRAMES - CUT_FRAME);
    return {-500.0 + 100.0 * s, 400.0, 150.0 + 50.0 * s};
}

void frameRecord(Bytes& b, std::size_t at, int frame) {
    const Point camera = cameraAt(frame);
    const Point dancer = dancerAt(frame);
    const double t = double(frame) / FRAMES_PER_SECOND;
    putPoint(b, at + 0, camera);
    putPoint(b, at + 12, {dancer.x, dancer.y, dancer.z + 80.0});
    putPoint(b, at + 24, dancer);
    putQuat(b, at + 36, aboutZ(std::atan2(-camera.y, -camera.x)));
    putQuat(b, at + 44, aboutZ(2.0 * PI * frame / FRAMES + PI / 2.0));
    putQuat(b, at + 52, aboutY(PI / 3.0 * std::sin(PI * t)));
    putFloat(b, at + 60, 0.9 + 0.02 * t);
}

eRtcWrittenObject object(const char* name, std::uint16_t position, std::uint16_t rotation,
                         std::uint16_t value, const Quat& restRotation, const Point& restPosition,
                         double restValue) {
    eRtcObjectEntry entry{};
    entry.position = position;
    entry.rotation = rotation;
    entry.scale = NONE;
    entry.value = value;
    entry.restRotation = {packComponent(restRotation.x), packComponent(restRotation.y),
                          packComponent(restRotation.z), packComponent(restRotation.w)};
    entry.restPosition[0] = float(restPosition.x);
    entry.restPosition[1] = float(restPosition.y);
    entry.restPosition[2] = float(restPosition.z);
    entry.restScale = 1.0f;
    entry.restValue = float(restValue);
    return {name, entry};
}

Bytes header() {
    const Quat identity{0.0, 0.0, 0.0, 1.0};
    const std::vector<eRtcWrittenActor> actors = {
        {"RTC_",
         {object("Camera01", 0, 36, 60, aboutZ(PI / 2.0), cameraAt(0), 0.9),
          object("Camera01.Target", 12, NONE, NONE, identity, {200.0, 0.0, 80.0}, 0.0)}},
        {"Dancer",
         {object("$mh", 24, 44, NONE, aboutZ(PI / 2.0), dancerAt(0), 1.0),
          object("r_upper", NONE, 52, NONE, identity, {0.0, 0.0, 0.0}, 1.0)}}};
    return writeRtcHeader(VERSION, SUBPACKET, FRAMES, {3, 3, 0, 1}, actors);
}

// The first frame whose time the sound has reached after the given number of blocks.
int framesHeard(int blocks, int frames) {
    const std::int64_t scaled = std::int64_t(blocks) * SOUND_BLOCK * FRAMES_PER_SECOND;
    return int(
        std::min<std::int64_t>(frames, (scaled + SOUND_BYTES_PER_SECOND - 1) / SOUND_BYTES_PER_SECOND));
}

using RecordWriter = std::function<void(Bytes&, std::size_t, int)>;

// Block k carries the frames the sound reaches by the end of block k + 1, so the data stays a
// block ahead of what is heard.
Bytes stream(int frames, int record, int subpacket, const RecordWriter& frameRecord) {
    Bytes b;
    int first = 0;
    for (int block = 0; first < frames; ++block) {
        const int end = framesHeard(block + 2, frames);
        b.insert(b.end(), SOUND_BLOCK, 0);
        const std::size_t at = b.size();
        b.resize(at + std::size_t(subpacket), 0);
        std::memcpy(&b[at], "animFrms", 8);
        put32(b, at + 8, std::uint32_t(first));
        put32(b, at + 12, std::uint32_t(end - first));
        for (int f = first; f < end; ++f)
            frameRecord(b, at + 16 + std::size_t(f - first) * std::size_t(record), f);
        first = end;
    }
    return b;
}

const Point STORY_TARGET{0.0, 0.0, 165.0};

// Along a flat arc in front of the figures, from the teller's side to the listener's.
Point storyCameraAt(int frame) {
    const double s = double(frame) / (STORY_FRAMES - 1);
    const double a = (-120.0 + 60.0 * s) * PI / 180.0;
    return {420.0 * std::cos(a), 420.0 * std::sin(a), 230.0 - 30.0 * s};
}

// Turned about z towards the target, as the dancer's camera is.
Quat facing(const Point& from, const Point& to) {
    return aboutZ(std::atan2(to.y - from.y, to.x - from.x));
}

void storyFrameRecord(Bytes& b, std::size_t at, int frame) {
    const Point camera = storyCameraAt(frame);
    putPoint(b, at + 0, camera);
    putPoint(b, at + 12, STORY_TARGET);
    putQuat(b, at + 24, facing(camera, STORY_TARGET));
    putFloat(b, at + 32, 0.9);
}

Bytes storyHeader() {
    const Quat identity{0.0, 0.0, 0.0, 1.0};
    const std::vector<eRtcWrittenActor> actors = {
        {"RTC_",
         {object("Camera01", 0, 24, 32, facing(storyCameraAt(0), STORY_TARGET), storyCameraAt(0), 0.9),
          object("Camera01.Target", 12, NONE, NONE, identity, STORY_TARGET, 0.0)}}};
    return writeRtcHeader(VERSION, STORY_SUBPACKET, STORY_FRAMES, {2, 1, 0, 1}, actors);
}

bool write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "rtc_gen: %s: cannot be written\n", path.string().c_str());
        return false;
    }
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!whole || !closed)
        std::fprintf(stderr, "rtc_gen: %s: cannot be written\n", path.string().c_str());
    return whole && closed;
}

} // namespace

int main(int argc, char** argv) {
    static_assert(MAX_FRAMES_PER_SUBPACKET * SOUND_BYTES_PER_SECOND >=
                      2 * SOUND_BLOCK * FRAMES_PER_SECOND + 1,
                  "the first subpacket carries two blocks' frames");
    if (argc != 2) {
        std::fprintf(stderr, "usage: rtc_gen <media folder>\n");
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "voices" / "en";
    bool ok = write(folder / "rtc01.esrtch", header());
    ok = write(folder / "rtc01.esrtcd", stream(FRAMES, RECORD, SUBPACKET, frameRecord)) && ok;
    ok = write(folder / "story01cut.esrtch", storyHeader()) && ok;
    ok = write(folder / "story01cut.esrtcd",
               stream(STORY_FRAMES, STORY_RECORD, STORY_SUBPACKET, storyFrameRecord)) &&
         ok;
    return ok ? 0 : 1;
}
