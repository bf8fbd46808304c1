// Shared by the material tests: the material classes registered for reading archives, archive
// round trips in memory, and the run's settings as a test sets them (restored afterwards).
#pragma once

#include "engine/material/material_settings.h"
#include "lang/archive.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every material class in the registry (once per process).
void registerMaterialClasses();

// The archive bytes of an object graph written at a version.
std::vector<std::uint8_t> archiveOf(eObject* root, int version);
// The root object of archive bytes (which comes without a reference of its own).
template <class T>
eRef<T> readArchive(const std::vector<std::uint8_t>& bytes, int minimum = 1, int maximum = 177) {
    return eRef<T>(static_cast<T*>(loadObjectFromArchive(bytes.data(), int(bytes.size()), minimum, maximum)));
}
template <class T>
eRef<T> roundTrip(T* object, int version) {
    return readArchive<T>(archiveOf(object, version), 1, version);
}

// The settings and misc.ini keys the material family sees while it lives.
class ScopedMaterialSettings {
public:
    explicit ScopedMaterialSettings(const eMaterialSettings& settings,
                                    std::map<std::string, std::string> misc = {});
    ~ScopedMaterialSettings();
    ScopedMaterialSettings(const ScopedMaterialSettings&) = delete;
    ScopedMaterialSettings& operator=(const ScopedMaterialSettings&) = delete;
};
