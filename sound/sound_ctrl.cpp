#include "sound/sound_ctrl.h"

#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "sound/snd_emiter.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eSoundCtrl, eCtrlBase, eCreate<eSoundCtrl>, noMsgHandler);

namespace {

// Archive versions that changed a key's form.
constexpr int KEY_LEGACY_BEFORE = 91;
constexpr int KEY_RANDOM_FROM = 96;
// Cycle numbers beyond this are not walked: a double then no longer tells a cycle from the next.
constexpr double FARTHEST_CYCLE = double(1LL << 50);

bool isPingPong(std::int32_t mode) {
    return mode == OORT_PINGPONG;
}

bool isOdd(long long cycle) {
    return cycle % 2 != 0;
}

} // namespace

const char* oortName(std::int32_t mode) {
    switch (mode) {
    case OORT_NONE:
        return "OORT_NONE";
    case OORT_LOOP:
        return "OORT_LOOP";
    case OORT_PINGPONG:
        return "OORT_PINGPONG";
    default:
        return "OORT_<invalid>";
    }
}

eSoundCtrl::eSoundCtrl(const eSoundCtrl& source, eCloner& cloner)
    : eCtrlBase(source, cloner), beforeMode(source.beforeMode), afterMode(source.afterMode),
      start(source.start), end(source.end), keys(source.keys) {}

eSoundCtrl::~eSoundCtrl() = default;

void eSoundCtrl::serialize(Archive& archive) {
    eCtrlBase::serialize(archive);
    archive.serialize(beforeMode);
    archive.serialize(afterMode);
    archive.serialize(start);
    archive.serialize(end);
    const bool legacy = archive.version() < KEY_LEGACY_BEFORE;
    const bool withRandom = archive.version() >= KEY_RANDOM_FROM;
    // time, name tag and volume; the random byte; two words and a record tag before them.
    const int keySize = 12 + (withRandom ? 1 : 0) + (legacy ? 12 : 0);
    archive.serializeArray(keys, keySize, [&](eSoundKey& key) {
        if (legacy) {
            std::int32_t dropped[2] = {0, 0};
            archive.serialize(dropped[0]);
            archive.serialize(dropped[1]);
            // Not held: the tag may name an object still being read, this track itself included.
            eObject* record = nullptr;
            archive.serializeObject(record);
        }
        archive.serialize(key.time);
        archive.serializeString(key.sampleName);
        archive.serialize(key.volume);
        if (withRandom)
            archive.serialize(key.random);
        else if (archive.isReading())
            key.random = false;
    });
}

void eSoundCtrl::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "SoundCtrl: " << oortName(beforeMode) << " " << oortName(afterMode) << " ("
       << start << ", " << end << ")\n";
    dumpKeys(os, indent + 2);
}

void eSoundCtrl::dumpKeys(std::ostream& os, int indent) const {
    os << eString(' ', indent) << keys.count() << " items\n";
    for (int i = 0; i < keys.count(); ++i)
        os << eString(' ', indent) << "#" << i << ": key.time: " << keys[i].time
           << ", sampleName: " << keys[i].sampleName.c_str() << ", key.volume: " << keys[i].volume << "\n";
}

void eSoundCtrl::update(float from, float to, eSndEmiter* emitter) {
    if (!emitter)
        return;
    walk(from, to, [emitter](const eSoundKey& key, long long) { emitter->playKey(key); });
}

// Times are taken in double so that a cycle's key times stay apart however far the clip has run.
void eSoundCtrl::walk(float fromTime, float toTime,
                      const std::function<void(const eSoundKey&, long long cycle)>& visit) const {
    const int n = keys.count();
    if (n == 0)
        return;
    const double s = start;
    const double e = end;
    double from = fromTime;
    const double to = toTime;
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(s) || !std::isfinite(e))
        return;
    if (beforeMode == OORT_NONE && s >= to)
        return;
    if (afterMode == OORT_NONE && e < from)
        return;
    auto inRange = [&](const eSoundKey& key) { return key.time >= start && key.time <= end; };
    const double len = e - s;
    if (!(len > 0.0)) {
        // Nothing to repeat: a key of the range plays when the interval passes it.
        for (const eSoundKey& key : keys)
            if (inRange(key) && key.time >= from && key.time < to)
                visit(key, 0);
        return;
    }
    if ((to - from) / len > double(MAX_WALK_CYCLES))
        from = to - double(MAX_WALK_CYCLES) * len;

    long long cycle = 0;
    const bool repeatsBefore = from < s && beforeMode != OORT_NONE;
    const bool repeatsAfter = from > e && afterMode != OORT_NONE;
    if (repeatsBefore || repeatsAfter) {
        const double cycles = std::floor((from - s) / len);
        // So far from the range that neighbouring cycles can no longer be told apart.
        if (!(std::fabs(cycles) <= FARTHEST_CYCLE))
            return;
        cycle = (long long)cycles;
    }

    for (int walked = 0; walked < MAX_WALK_CYCLES + 2; ++walked, ++cycle) {
        const std::int32_t mode = cycle < 0 ? beforeMode : afterMode;
        const bool mirrored = isPingPong(mode) && isOdd(cycle);
        const double base = double(cycle) * len;
        for (int k = 0; k < n; ++k) {
            const eSoundKey& key = keys[mirrored ? n - 1 - k : k];
            const double t = mirrored ? e - key.time + s + base : base + key.time;
            if (t < from)
                continue;
            if (t >= to)
                return;
            if (inRange(key))
                visit(key, cycle);
        }
        if (mode == OORT_NONE && cycle >= 0)
            return;
    }
}

namespace {

// Shifts an interval by whole clip lengths so that its start lies in [clipStart, clipStart + len).
void intoClip(float& from, float& to, float clipStart, float len) {
    if (!(len > 0.0f) || !std::isfinite(from))
        return;
    const float shift = std::floor((from - clipStart) / len) * len;
    from -= shift;
    to -= shift;
}

} // namespace

void advanceSoundTrack(eSoundCtrl& track, eTrackMemory* memory, const eTrackAdvance& advance,
                       eSndEmiter* emitter) {
    advanceSoundTrack(memory, advance, [&](float from, float to) { track.update(from, to, emitter); });
}

void advanceSoundTrack(eTrackMemory* memory, const eTrackAdvance& advance,
                       const std::function<void(float from, float to)>& play) {
    const float len = advance.clipEnd - advance.clipStart;
    const bool repeats = len > 0.0f;
    float previous = advance.previous;
    float current = advance.current;
    // Clip times wrap at the clip's end; the interval then runs on past it in one piece.
    if (repeats && current < previous)
        current += len;
    if (!memory) {
        play(previous, current);
        return;
    }
    eTrackMemory::Entry* found = nullptr;
    for (eTrackMemory::Entry& entry : memory->entries) {
        if (entry.clip == -1)
            continue;
        if (entry.clip == advance.clip) {
            entry.misses = 0;
            found = &entry;
        } else if (++entry.misses >= eTrackMemory::MISSES_TO_FREE) {
            entry = eTrackMemory::Entry();
        }
    }
    if (!found) {
        eTrackMemory::Entry* taken = nullptr;
        for (eTrackMemory::Entry& entry : memory->entries)
            if (entry.clip == -1) {
                taken = &entry;
                break;
            }
        if (!taken) {
            taken = &memory->entries[0];
            for (eTrackMemory::Entry& entry : memory->entries)
                if (entry.misses > taken->misses)
                    taken = &entry;
        }
        play(previous, current);
        intoClip(previous, current, advance.clipStart, len);
        *taken = {advance.clip, previous, current, 0};
        return;
    }
    // Remembered intervals are kept with their start inside the clip; the new one is compared there.
    intoClip(previous, current, advance.clipStart, len);
    float rememberedFrom = found->from;
    float rememberedTo = found->to;
    if (repeats) {
        if (rememberedFrom > rememberedTo)
            rememberedFrom -= len;
        if (previous > rememberedTo + len / 2.0f) {
            rememberedFrom += len;
            rememberedTo += len;
        } else if (rememberedFrom > current + len / 2.0f) {
            previous += len;
            current += len;
        }
    }
    const bool covered = rememberedTo >= current && (rememberedFrom >= previous || rememberedTo >= previous);
    if (covered)
        return;
    float from = rememberedTo;
    float to = current;
    intoClip(from, to, advance.clipStart, len);
    play(from, to);
    found->from = from;
    found->to = to;
}
