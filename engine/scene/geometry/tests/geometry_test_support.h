// What the tests of the scene libraries share from the bottom one up: the class table registered
// once per test program and fatal reports thrown quietly; archive round trips in memory come with
// them from testing/.
#pragma once

#include "lang/archive.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"

#include <gtest/gtest.h>

// Registers the class table once per process with the classes of the libraries the test program
// links: each test program of the scene libraries defines it (tests/test_classes.cpp).
void registerSceneClasses();

// Registers the classes; fatal reports throw quietly.
class GeometryTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override { registerSceneClasses(); }
};
