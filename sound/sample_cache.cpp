/*
 * Keeps loaded samples in one vector sorted by normalised name, so that lookups are binary
 * searches. A load normalises the name, returns a cached match, and otherwise reads the wave,
 * inserts the new sample at its sorted place and then handles five footstep surfaces. The vector
 * holds a reference to each sample; callers get plain pointers.
 */
#include "sound/sample_cache.h"

#include "lang/ref.h"
#include "platform/fatal_error.h"
#include "sound/footstep_table.h"
#include "sound/sample.h"
#include "sound/sound_device.h"
#include "sound/waves.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<eRef<eSample>> theCache;

// Must order names as the insertion in loadSample does, or the binary search misses entries.
bool nameLess(const eRef<eSample>& sample, const char* name) {
    return std::strcmp(sample->name().c_str(), name) < 0;
}

eSample* findByKey(const eString& key) {
    auto at = std::lower_bound(theCache.begin(), theCache.end(), key.c_str(), nameLess);
    return at != theCache.end() && std::strcmp((*at)->name().c_str(), key.c_str()) == 0 ? at->get() : nullptr;
}

} // namespace

// "Step/A.WAV" becomes "step\a.wav". The zeroed buffer's last byte is never written, so a name cut
// at 255 characters stays terminated.
eString normaliseSampleName(const char* name) {
    char buffer[256] = {};
    for (int i = 0; i < 255 && name[i]; ++i) {
        char c = name[i] == '/' ? '\\' : name[i];
        buffer[i] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return eString(buffer);
}

eSample* loadSample(const char* name, bool computeEnvelope, bool withoutBuffer) {
    if (!isSoundInitialised())
        return nullptr;
    eString key = normaliseSampleName(name);
    // A hit ignores both flags: the first load decides whether the sample has an envelope or a
    // buffer. It also precedes the loading-phase check, so cached names work at runtime.
    if (eSample* cached = findByKey(key))
        return cached;
    if (!isSoundLoadingPhase())
        eErrorf(" Loading wave %s in runtime !", key.c_str());
    eWave wave;
    readWave(wave, key.c_str(), true);
    eRef<eSample> sample(new eSample(wave, computeEnvelope, withoutBuffer));
    // The key must be set before insertion, because the cache is sorted by the sample's own name.
    sample->setName(key);
    // The variants' loads may have grown the cache: the place is found now.
    auto at = std::upper_bound(
        theCache.begin(), theCache.end(), key.c_str(),
        [](const char* name, const eRef<eSample>& s) { return std::strcmp(name, s->name().c_str()) < 0; });
    theCache.insert(at, sample);
    for (std::uint16_t surface : {0x1000, 0x2000, 0x4000, 0x8000, 0x0001})
        translateFootstep(sample, surface);
    return sample;
}

eSample* findCachedSample(const char* name) {
    return findByKey(normaliseSampleName(name));
}

void clearSampleCache() {
    theCache.clear();
    theCache.shrink_to_fit();
}

int cachedSampleCount() {
    return int(theCache.size());
}

std::uint64_t reportSampleMemory() {
    std::vector<eSample*> bySize;
    std::uint64_t total = 0;
    for (const eRef<eSample>& sample : theCache) {
        bySize.push_back(sample);
        total += sample->size();
    }
    // Being stable, the sort leaves samples of equal size in name order.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](eSample* a, eSample* b) { return a->size() > b->size(); });
    std::printf(" * * * * * * * \n");
    for (eSample* sample : bySize)
        std::printf("[%6.1f kb] %s\n", double(float(sample->size()) / 1024.0f), sample->name().c_str());
    std::printf(" * * * * * * * \n\n");
    return total;
}
