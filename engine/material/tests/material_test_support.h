// Shared by the material tests: the material classes registered for reading archives, archive
// round trips in memory (testing/archive_bytes.h), and the run's settings as a test sets them
// (restored afterwards).
#pragma once

#include "engine/material/material_settings.h"
#include "testing/archive_bytes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every material class in the registry (those not there yet).
void registerMaterialClasses();

// The settings and misc.ini keys the material family sees while it lives.
class ScopedMaterialSettings {
public:
    explicit ScopedMaterialSettings(const eMaterialSettings& settings,
                                    std::map<std::string, std::string> misc = {});
    ~ScopedMaterialSettings();
    ScopedMaterialSettings(const ScopedMaterialSettings&) = delete;
    ScopedMaterialSettings& operator=(const ScopedMaterialSettings&) = delete;
};
