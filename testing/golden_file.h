// Golden files: text a test produces, compared byte for byte with a reviewed file kept in the
// source tree. Run the tests with QUILL_UPDATE_GOLDEN=1 to write the text into the golden files
// instead (the comparison then passes), and review the change as a diff of the goldens.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

bool isUpdatingGoldens();

// Compares actual with the golden file, or writes it there while updating. A mismatch names
// the file and the first line that differs.
::testing::AssertionResult matchesGolden(const std::filesystem::path& golden, const std::string& actual);

// The files of a folder that end in suffix (".def"), sorted by name: one case each. A missing
// or empty folder fails the test.
std::vector<std::filesystem::path> goldenCases(const std::filesystem::path& folder,
                                               const std::string& suffix);

std::string readWholeFile(const std::filesystem::path& path);
