/*
 * Compares produced text with a stored file, or rewrites that file when the environment asks for
 * it. matchesGolden takes the updating branch first, so a golden that does not exist yet can be
 * created. Otherwise it compares whole texts and splits them into lines only to describe a
 * mismatch.
 */
#include "testing/golden_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Texts that differ only in a final newline have equal lines, so both sides of the report show
// this marker.
std::string lineOrEnd(const std::vector<std::string>& lines, std::size_t index) {
    return index < lines.size() ? lines[index] : "<end of text>";
}

} // namespace

bool isUpdatingGoldens() {
    const char* update = std::getenv("QUILL_UPDATE_GOLDEN");
    // Unset, empty and "0" all mean comparing.
    return update && *update && std::string(update) != "0";
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

::testing::AssertionResult matchesGolden(const std::filesystem::path& golden, const std::string& actual) {
    if (isUpdatingGoldens()) {
        std::ofstream out(golden, std::ios::binary | std::ios::trunc);
        // The flush makes a failed write show here; the stream's destructor would drop the error.
        if (!out.write(actual.data(), std::streamsize(actual.size())).flush())
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    if (!std::filesystem::exists(golden))
        return ::testing::AssertionFailure()
               << "no golden file " << golden << " (QUILL_UPDATE_GOLDEN=1 writes it)";
    std::string expected = readWholeFile(golden);
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::vector<std::string> wanted = linesOf(expected);
    std::vector<std::string> got = linesOf(actual);
    std::size_t line = 0;
    while (line < wanted.size() && line < got.size() && wanted[line] == got[line])
        ++line;
    return ::testing::AssertionFailure() << golden.string() << " differs from line " << line + 1
                                         << ":\n  golden: " << lineOrEnd(wanted, line)
                                         << "\n  actual: " << lineOrEnd(got, line) << "\nthe whole text:\n"
                                         << actual;
}

std::vector<std::filesystem::path> goldenCases(const std::filesystem::path& folder,
                                               const std::string& suffix) {
    std::vector<std::filesystem::path> cases;
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception and
    // reaches the empty check below.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The size test comes first because the unsigned subtraction would wrap for a shorter
        // name.
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            cases.push_back(entry.path());
    }
    std::sort(cases.begin(), cases.end());
    if (cases.empty())
        ADD_FAILURE() << "no *" << suffix << " cases in " << folder;
    return cases;
}
