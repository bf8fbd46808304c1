// Object archives in memory, for round trips in tests: the bytes of an object graph written at a
// version, and the root read back from bytes (a damaged archive is a fatal report).
#pragma once

#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> archiveBytes(eObject* root, int version, bool stateOnly = false);

// The root of the bytes, read between versions oldest and newest; null for an archive without one.
eObject* readArchiveRoot(const std::vector<std::uint8_t>& bytes, int oldest, int newest);

// The root of the bytes (which comes without a reference of its own) as a counted T.
template <class T = eRefCounter>
eRef<T> readArchive(const std::vector<std::uint8_t>& bytes, int oldest = 1, int newest = 177) {
    return eRef<T>(static_cast<T*>(readArchiveRoot(bytes, oldest, newest)));
}

// The object written at a version and read back.
template <class T>
eRef<T> roundTrip(T* object, int version) {
    return readArchive<T>(archiveBytes(object, version), 1, version);
}
