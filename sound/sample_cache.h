// The process-wide cache of loaded samples, sorted by normalised name (lower case, backslashes,
// at most 255 characters): one wave file is read and converted once and shared by every user.
// Samples load only while a level loads. Main thread only.
#pragma once

#include "lang/string.h"

class eSample;

// The cached sample for a file name, loaded on first use (with its footstep variants); null
// while sound is not initialised. A new name outside a level load is fatal.
eSample* loadSample(const char* name, bool computeEnvelope = false, bool withoutBuffer = false);
// The cached sample for a file name, or null when it was never loaded; never reads a file.
eSample* findCachedSample(const char* name);
// Releases every cached sample and frees the cache.
void clearSampleCache();
// Prints the cache, largest first, and returns the total size in bytes.
std::uint64_t reportSampleMemory();
// The cache's key for a file name.
eString normaliseSampleName(const char* name);
int cachedSampleCount();
