// The fixture of tests that read and write files: a fresh MediaFolder for every test (both common
// paths name it), fatal reports thrown quietly as eErrorfException, and unattended dialogs, which
// print their text on standard error where stderrOf reads it. All of it is put back afterwards,
// whether the test passed or not.
#pragma once

#include "testing/fatal_capture.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

// The reports stay quiet until the folder is gone: its clean-up runs with them.
class MediaFolderTest : public ::testing::Test, private QuietFatalReports, public MediaFolder {
protected:
    // The line an unattended warning or continuable error prints.
    static std::string warning(const std::string& text);
    static std::string continuableError(const std::string& text);
};
