// The fixture of the tests that read the built media's archives with the program's classes, and
// the loader of one such archive as a group.
#pragma once

#include "app/program_classes.h"
#include "engine/scene/core/group.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class BuiltMediaTest : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        registerProgramClasses();
        installArchiveFileAccess();
    }

    // The archive at relative below the built media, as a group; null (and a failure) otherwise.
    static eRef<eGroup> load(const char* relative) {
        const std::string path = (std::filesystem::path(QUILL_BUILD_MEDIA) / relative).string();
        eObject* loaded = loadObjectFromArchive(path.c_str(), 139, 177);
        EXPECT_TRUE(loaded && loaded->isKindOf(&eGroup::typeInfo)) << path;
        return eRef<eGroup>(loaded && loaded->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(loaded)
                                                                          : nullptr);
    }
};
