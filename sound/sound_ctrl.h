// Sound tracks: an eSoundCtrl holds the sound keys of one animation clip (samples named at clip
// times) and plays, through its emitter, every key that the clip time passes, repeating the range
// before its start and after its end as its two modes say. An emitter may keep a small track
// memory (three clips) so that a clip advanced twice in one frame plays its keys once. Key
// samples are named relative to the emitter's folder. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/array.h"
#include "lang/string.h"

#include <cstdint>
#include <functional>

class eSndEmiter;

// Repetition outside a track's range. Any other value walks as OORT_LOOP.
enum : std::int32_t {
    OORT_NONE = 0,
    OORT_LOOP = 2,
    OORT_PINGPONG = 3,
};

// "OORT_NONE", "OORT_LOOP", "OORT_PINGPONG", else "OORT_<invalid>".
const char* oortName(std::int32_t mode);

struct eSoundKey {
    float time = 0.0f;
    eString sampleName;
    float volume = 1.0f;
    // Randomise volume and pitch each time the key plays.
    bool random = false;
    // The key's sample loops; found when the samples are uploaded, never archived.
    bool looped = false;
};
// Floats, bytes and one string: moved as bytes.
template <>
struct eRelocatable<eSoundKey> : std::true_type {};

class eSoundCtrl : public eCtrlBase {
    E_CLASS(eSoundCtrl)

    // Walks cover at most this many cycles of the range; a longer interval keeps its last ones.
    static constexpr int MAX_WALK_CYCLES = 64;

    eSoundCtrl() = default;
    eSoundCtrl(const eSoundCtrl& source, eCloner& cloner);
    ~eSoundCtrl() override;

    eObject* clone(eCloner& cloner) override { return new eSoundCtrl(*this, cloner); }
    // Modes, range, then the keys (the random flag from version 96; two words and a legacy record
    // before each key's fields below version 91). A bad key count is an error naming the archive.
    void serialize(Archive& archive) override;
    // "SoundCtrl: ", the modes, "(start, end)", then the key list.
    void dump(std::ostream& os, int indent) override;
    // The count followed by " items", then "#i: key.time: ..., sampleName: ..., key.volume: ...".
    void dumpKeys(std::ostream& os, int indent) const;

    // Plays with the emitter's playKey every key whose time in its cycle lies in [from, to).
    void update(float from, float to, eSndEmiter* emitter);
    // The same walk, handing each key passed and the cycle it is passed in to a visitor.
    void walk(float from, float to,
              const std::function<void(const eSoundKey&, long long cycle)>& visit) const;

    std::int32_t beforeMode = OORT_NONE;
    std::int32_t afterMode = OORT_NONE;
    float start = 0.0f;
    float end = 0.0f;
    eArray<eSoundKey> keys;
};

// The emitter's memory of the last intervals played for up to three clips.
struct eTrackMemory {
    static constexpr int ENTRY_COUNT = 3;
    // An entry not matched this many advances in a row is freed.
    static constexpr int MISSES_TO_FREE = 6;
    struct Entry {
        std::int32_t clip = -1;
        float from = 0.0f;
        float to = 0.0f;
        std::int32_t misses = 0;
    };
    Entry entries[ENTRY_COUNT];
};

// One track advance of an emitter for a clip's play record: the interval from previous to current
// time, remembered per clip when the emitter has a track memory.
struct eTrackAdvance {
    std::int32_t clip = 0;
    float previous = 0.0f;
    float current = 0.0f;
    float clipStart = 0.0f;
    float clipEnd = 0.0f;
};
void advanceSoundTrack(eSoundCtrl& track, eTrackMemory* memory, const eTrackAdvance& advance,
                       eSndEmiter* emitter);
// The interval decision alone: play is handed each interval of track time to play.
void advanceSoundTrack(eTrackMemory* memory, const eTrackAdvance& advance,
                       const std::function<void(float from, float to)>& play);
