/*
 * Exercises sound tracks in three stages: walking keys over a time interval, deciding which
 * interval a clip still has to play, and storing and printing tracks. walk repeats the track's
 * range in numbered cycles and reports each key it passes with its cycle. advanceSoundTrack runs
 * ahead of such a walk: using a small memory of clips, it hands out intervals so that nothing
 * sounds twice. The archive tests write a track at several versions, or alter its bytes, and read
 * it back.
 */
#include "engine/scene/loading/scene_classes.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "sound/snd_emiter.h"
#include "sound/sound_classes.h"
#include "sound/sound_ctrl.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A track with keys "a.wav" at each time, over the range start .. end.
eRef<eSoundCtrl> makeTrack(std::vector<float> times, float start, float end, std::int32_t before,
                           std::int32_t after) {
    eRef<eSoundCtrl> track(new eSoundCtrl);
    track->start = start;
    track->end = end;
    track->beforeMode = before;
    track->afterMode = after;
    for (float time : times) {
        eSoundKey key;
        key.time = time;
        key.sampleName = eString("a.wav");
        track->keys.push(key);
    }
    return track;
}

// The keys a walk passes, as (cycle time, cycle) pairs: the cycle time tells the key apart from
// the same key in another cycle.
std::vector<std::pair<float, long long>> walked(const eSoundCtrl& track, float from, float to) {
    // Turns each reported key into the absolute time at which it sounds, which the callback itself
    // does not receive.
    std::vector<std::pair<float, long long>> plays;
    const float len = track.end - track.start;
    track.walk(from, to, [&](const eSoundKey& key, long long cycle) {
        // Odd ping-pong cycles run backwards. With the range 0 to 30, the key at 20 in cycle 1
        // sounds at 30 - 20 + 0 + 30 = 40. Comparing with != 0 also covers negative odd cycles,
        // whose remainder is -1. Only afterMode is consulted, so both modes of a track passed here
        // should be equal.
        const bool mirrored = track.afterMode == OORT_PINGPONG && cycle % 2 != 0;
        const float time = mirrored ? track.end - key.time + track.start + float(cycle) * len
                                    : float(cycle) * len + key.time;
        plays.emplace_back(time, cycle);
    });
    return plays;
}

using Plays = std::vector<std::pair<float, long long>>;

TEST(SoundTrack, WalksTheKeysAnIntervalPasses) {
    struct Case {
        const char* what;
        std::int32_t mode;
        float start, end;
        float from, to;
        Plays expected;
    };
    // Intervals include from and exclude to. In the ping-pong case cycle 1 gives 40, 50 and 60 for
    // the keys 20, 10 and 0, and cycle 2 starts with key 0 at 60 again. That instant is therefore
    // listed twice, under different cycles. Before the start, cycle -1 places the keys at -30, -20
    // and -10, of which the last two lie within -25 to -5.
    const Case cases[] = {
        {"a loop past its end plays the next cycle's keys", OORT_LOOP, 0, 30, 25, 45, {{30, 1}, {40, 1}}},
        {"no repetition past the end plays nothing more", OORT_NONE, 0, 30, 25, 45, {}},
        {"an interval beyond a track without repetition", OORT_NONE, 0, 30, 35, 50, {}},
        {"a key at the from-time plays, one at the to-time does not", OORT_NONE, 0, 30, 10, 20, {{10, 0}}},
        {"a loop before its start", OORT_LOOP, 0, 30, -25, -5, {{-20, -1}, {-10, -1}}},
        {"a mode outside the codes walks as a loop", 7, 0, 30, 25, 45, {{30, 1}, {40, 1}}},
        {"ping-pong turns back after the end",
         OORT_PINGPONG,
         0,
         30,
         25,
         61,
         {{40, 1}, {50, 1}, {60, 1}, {60, 2}}},
        {"a track without length plays its key once", OORT_LOOP, 10, 10, 5, 40, {{10, 0}}},
        {"an empty interval on a track without length", OORT_LOOP, 10, 10, 10, 10, {}},
        {"a range that ends before it starts plays nothing", OORT_LOOP, 20, 10, 0, 40, {}},
    };
    for (const Case& c : cases) {
        // A track without length gets a single key at its only instant, 10. The range that ends
        // before it starts keeps all three keys, so its empty result comes from the range.
        std::vector<float> times = c.start == c.end ? std::vector<float>{10} : std::vector<float>{0, 10, 20};
        eRef<eSoundCtrl> track = makeTrack(times, c.start, c.end, c.mode, c.mode);
        EXPECT_EQ(walked(*track, c.from, c.to), c.expected) << c.what;
    }
}

TEST(SoundTrack, EachKeyPlaysOncePerCycleHoweverLongTheInterval) {
    for (std::int32_t mode : {OORT_LOOP, OORT_PINGPONG}) {
        eRef<eSoundCtrl> track = makeTrack({0, 10, 20}, 0, 30, mode, mode);
        // Remembers key and cycle together: the same key may come again in another cycle, but a
        // repeated pair means that it played twice.
        std::set<std::pair<float, long long>> seen;
        // The interval 0 to 121 touches the cycles 0 to 4 of length 30, hence five counters. The
        // cycle number is used directly as an index.
        std::vector<long long> perCycle(5, 0);
        track->walk(0, 121, [&](const eSoundKey& key, long long cycle) {
            EXPECT_TRUE(seen.insert({key.time, cycle}).second) << "key " << key.time << " cycle " << cycle;
            ++perCycle[std::size_t(cycle)];
        });
        // At 120 a cycle ends: ping-pong's mirrored cycle ends on the key at 0, and the next
        // cycle starts on it; a loop's next cycle starts on it.
        EXPECT_EQ(perCycle, (std::vector<long long>{3, 3, 3, 3, 1})) << oortName(mode);
    }
    eRef<eSoundCtrl> track = makeTrack({0, 10, 20}, 0, 30, OORT_LOOP, OORT_LOOP);
    int plays = 0;
    // Without a limit this would take about 1e29 cycles. The walk is bounded by MAX_WALK_CYCLES,
    // and the check allows two more cycles of three keys each.
    track->walk(0, 3.0e30f, [&](const eSoundKey&, long long) { ++plays; });
    EXPECT_LE(plays, 3 * (eSoundCtrl::MAX_WALK_CYCLES + 2)) << "a huge interval ends";
    plays = 0;
    // Neighbouring floats near 1e30 lie about 7.6e22 apart, far more than the cycle length of 30,
    // so single cycles have no distinct times there.
    track->walk(1.0e30f, 2.0e30f, [&](const eSoundKey&, long long) { ++plays; });
    EXPECT_EQ(plays, 0) << "cycles too far off to tell apart play nothing";
    // Here the range is the extreme: 1e30 divided by 1e-30 would be 1e60 cycles, more than a
    // 64-bit cycle number can hold.
    eRef<eSoundCtrl> tiny = makeTrack({0}, 0, 1.0e-30f, OORT_LOOP, OORT_LOOP);
    plays = 0;
    tiny->walk(0, 1.0e30f, [&](const eSoundKey&, long long) { ++plays; });
    EXPECT_LE(plays, eSoundCtrl::MAX_WALK_CYCLES + 2) << "a range too short for float time ends";
}

// Intervals handed out by the advance.
class TrackAdvance : public ::testing::Test {
protected:
    // Advances one clip over the fixed range 0 to 30 and collects the intervals handed out; an
    // empty result means that there is nothing to play. Calls within one test build on each other
    // through memory, while each test gets a fresh fixture.
    std::vector<std::pair<float, float>> advance(int clip, float previous, float current) {
        std::vector<std::pair<float, float>> played;
        advanceSoundTrack(&memory, {clip, previous, current, 0.0f, 30.0f},
                          [&](float from, float to) { played.emplace_back(from, to); });
        return played;
    }
    eTrackMemory memory;
};

TEST_F(TrackAdvance, AClipAdvancedTwiceInOneFramePlaysOnce) {
    using Intervals = std::vector<std::pair<float, float>>;
    EXPECT_EQ(advance(0, 20, 22), (Intervals{{20, 22}}));
    EXPECT_EQ(advance(0, 20, 22), Intervals{}) << "the same interval again";
    EXPECT_EQ(advance(0, 22, 26), (Intervals{{22, 26}}));
    // The current time is below the previous one, so the clip wrapped: the end is raised by the
    // length, 1 + 30 = 31. The next call continues from 1, not from 31.
    EXPECT_EQ(advance(0, 26, 1), (Intervals{{26, 31}})) << "across the clip's end, in one piece";
    EXPECT_EQ(advance(0, 1, 3), (Intervals{{1, 3}}));
    // The memory overrides the previous time passed in: the clip last stopped at 3, so 3 to 10 is
    // made up for.
    EXPECT_EQ(advance(0, 10, 12), (Intervals{{3, 12}})) << "after a gap: from where it stopped";

    std::vector<std::pair<float, float>> alone;
    advanceSoundTrack(nullptr, {0, 20, 22, 0, 30},
                      [&](float from, float to) { alone.emplace_back(from, to); });
    advanceSoundTrack(nullptr, {0, 20, 22, 0, 30},
                      [&](float from, float to) { alone.emplace_back(from, to); });
    EXPECT_EQ(alone, (Intervals{{20, 22}, {20, 22}})) << "without a memory every advance plays";
}

TEST_F(TrackAdvance, TheMemoryHoldsThreeClipsAndFreesForgottenOnes) {
    advance(1, 0, 1);
    advance(2, 0, 1);
    advance(3, 0, 1);
    // Clips take the entries in order. Each advance of another clip counts as a miss, so clip 1
    // has two after the clips 2 and 3. That is the highest count, which is why clip 4 replaces it.
    EXPECT_EQ(memory.entries[0].clip, 1);
    EXPECT_EQ(memory.entries[2].clip, 3);
    EXPECT_EQ(memory.entries[0].misses, 2);
    advance(4, 0, 1);
    EXPECT_EQ(memory.entries[0].clip, 4) << "the entry with the most misses";
    // Five more advances of clip 4. Clip 3 had one miss from the call above and reaches six
    // exactly on the last of them; clip 2 started with two and is past the limit.
    for (int i = 0; i < 5; ++i)
        advance(4, 1.0f + float(i), 2.0f + float(i));
    EXPECT_EQ(memory.entries[1].clip, -1) << "six misses in a row free an entry";
    EXPECT_EQ(memory.entries[2].clip, -1);
    // A clip without length (an unbounded play) neither wraps nor divides: each interval once.
    std::vector<std::pair<float, float>> flat;
    // The third pass repeats the interval 4 to 8 and must add nothing, so the memory works even
    // when start and end are equal.
    for (float previous : {0.0f, 4.0f, 4.0f})
        advanceSoundTrack(&memory, {5, previous, previous + 4.0f, 0.0f, 0.0f},
                          [&](float from, float to) { flat.emplace_back(from, to); });
    EXPECT_EQ(flat, (std::vector<std::pair<float, float>>{{0, 4}, {4, 8}}));
}

// Archives with a track as root, at a version.
std::vector<std::uint8_t> trackBytes(eSoundCtrl* track, int version) {
    Archive archive;
    archive.beginWrite(version, false);
    eObject* root = track;
    archive.serializeObject(root);
    archive.endWrite();
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}

class SoundTrackArchive : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        if (!ClassTable::isRegistered()) {
            bindSceneArchiveClasses();
            bindSoundClasses();
            ClassTable::registerAll();
        }
    }
    static eRef<eSoundCtrl> read(const std::vector<std::uint8_t>& bytes) {
        // The lower bound of 80 admits the old versions 90 and 95 used below. The checked cast
        // turns a root of another class into an empty reference, which the tests catch with
        // ASSERT_TRUE.
        eObject* root = loadObjectFromArchive(bytes.data(), int(bytes.size()), 80, 177);
        return eRef<eSoundCtrl>(dynamic_cast<eSoundCtrl*>(root));
    }
};

TEST_F(SoundTrackArchive, KeysKeepTheirFieldsAcrossVersions) {
    eRef<eSoundCtrl> track = makeTrack({0, 10}, 0, 30, OORT_LOOP, OORT_PINGPONG);
    track->keys[1].random = true;
    track->keys[1].volume = 0.5f;
    track->keys[1].looped = true;
    // 95 is the last version without the random flag and 177 a later one with it. In the two older
    // layouts the flag, although set on the source, comes back false.
    for (int version : {90, 95, 177}) {
        eRef<eSoundCtrl> back = read(trackBytes(track, version));
        ASSERT_TRUE(back) << version;
        EXPECT_EQ(back->beforeMode, OORT_LOOP);
        EXPECT_EQ(back->afterMode, OORT_PINGPONG);
        EXPECT_EQ(back->end, 30.0f);
        ASSERT_EQ(back->keys.count(), 2) << version;
        EXPECT_EQ(back->keys[1].time, 10.0f);
        EXPECT_EQ(back->keys[1].sampleName, "a.wav");
        EXPECT_EQ(back->keys[1].volume, 0.5f);
        EXPECT_EQ(back->keys[1].random, version >= 96) << version;
        EXPECT_FALSE(back->keys[1].looped) << "found at upload, never archived";
    }
}

TEST_F(SoundTrackArchive, AnOldKeysRecordNamingTheTrackItselfLeavesItWhole) {
    eRef<eSoundCtrl> track = makeTrack({0, 10}, 0, 30, OORT_LOOP, OORT_LOOP);
    std::vector<std::uint8_t> bytes = trackBytes(track, 90);
    // The first key: two dropped words, then the record's null tag; tag 2 names the track.
    const std::uint8_t key[16] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), key, key + 16);
    ASSERT_NE(at, bytes.end());
    at[12] = 2;
    eRef<eSoundCtrl> back = read(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->keys.count(), 2);
    EXPECT_EQ(back->keys[1].time, 10.0f);
}

TEST_F(SoundTrackArchive, ABadKeyCountIsAnErrorNamingTheArchive) {
    eRef<eSoundCtrl> track = makeTrack({0, 10}, 0, 30, OORT_LOOP, OORT_LOOP);
    std::vector<std::uint8_t> good = trackBytes(track, 177);
    // The key count follows the four words of modes and range.
    const std::uint8_t modes[8] = {2, 0, 0, 0, 2, 0, 0, 0};
    auto at = std::search(good.begin(), good.end(), modes, modes + 8);
    ASSERT_NE(at, good.end());
    const std::size_t count = std::size_t(at - good.begin()) + 16;
    [[maybe_unused]] LeaksIgnored leaks;
    // The first value is negative; the second, 268435456, is far more keys than the remaining
    // bytes could hold. The message shows the count as a signed decimal.
    for (std::int32_t bad : {-1, 0x10000000}) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(&bytes[count], &bad, 4);
        std::string message = fatalMessage([&] {
            Archive archive;
            // Opened by hand instead of through read, because the archive needs a name here: the
            // message is expected to start with it.
            archive.openRead(bytes.data(), int(bytes.size()), "hooves.ar");
            archive.beginRead(80, 177, false);
            eSoundCtrl* root = nullptr;
            archive.serializeObject(root);
        });
        EXPECT_NE(message.find("hooves.ar: bad element count " + std::to_string(bad)), std::string::npos)
            << message;
    }
}

TEST(SoundTrackDump, PrintsModesRangeAndKeys) {
    // 5 is outside the known modes, so the dump has to print a placeholder instead of a mode name.
    eRef<eSoundCtrl> track = makeTrack({0, 12.5f}, 0, 30, OORT_NONE, 5);
    track->keys[1].sampleName = eString("hoof.wav");
    track->keys[1].volume = 0.75f;
    eRef<eSndEmiterAmb> emitter(new eSndEmiterAmb);
    // An empty slot keeps its index: it is printed as null and the real track becomes number 1.
    emitter->tracks().push(eRef<eSoundCtrl>());
    emitter->tracks().push(track);
    std::ostringstream out;
    emitter->dumpTracks(out);
    EXPECT_EQ(out.str(), "track: 0: null\n"
                         "track: 1: SoundCtrl: OORT_NONE OORT_<invalid> (0, 30)\n"
                         "  2 items\n"
                         "  #0: key.time: 0, sampleName: a.wav, key.volume: 1\n"
                         "  #1: key.time: 12.5, sampleName: hoof.wav, key.volume: 0.75\n");
}

} // namespace
