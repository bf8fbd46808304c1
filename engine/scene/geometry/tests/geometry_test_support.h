// What the tests of the scene libraries share from the bottom one up: the class table registered
// once per test program, fatal reports thrown quietly, and archive round trips in memory.
#pragma once

#include "lang/archive.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Registers the class table once per process with the classes of the libraries the test program
// links: each test program of the scene libraries defines it (tests/test_classes.cpp).
void registerSceneClasses();

// Registers the classes; fatal reports throw quietly.
class GeometryTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override { registerSceneClasses(); }
};

// The archive bytes of object written at a version.
std::vector<std::uint8_t> archiveBytes(eObject* object, int version, bool stateOnly = false);
// The root read back from archive bytes (a counted reference for the caller).
eRef<eRefCounter> readArchive(const std::vector<std::uint8_t>& bytes, int oldest = 139, int newest = 177);
