/*
 * Parses one level line in a single pass from left to right into a disk name, aliases, and number
 * or text properties. Lookups scan these lists in order, so the first of two equal names wins.
 * reset and openAllCells touch only the progress fields and leave the parsed data alone.
 */
#include "game/framework/progress/level_desc.h"

#include "lang/text_utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Line ends do not count as blanks: one that follows a word stays attached to it until trimmed
// removes it.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(std::string text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The "]" that closes a bracket token starting at open, outside double quotes; npos when none.
std::size_t closingBracket(const std::string& line, std::size_t open) {
    bool quoted = false;
    for (std::size_t i = open; i < line.size(); ++i) {
        // Quotes hide brackets: in [a="x]y"] the token ends at the last bracket, not the one
        // inside the text.
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ']' && !quoted)
            return i;
    }
    return std::string::npos;
}

} // namespace

void PersistentCells::clear() {
    count = 0;
    crc = 0;
    std::memset(cells, 0, sizeof cells);
}

eLevelDesc::eLevelDesc(const char* text) {
    std::string line(text);
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    diskName = eString(trimmed(line.substr(0, end)).c_str());
    std::size_t pos = end;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        // A bracket without its closing partner is read as plain words: "[abc def" gives the
        // aliases "[abc" and "def".
        std::size_t close = line[pos] == '[' ? closingBracket(line, pos) : std::string::npos;
        if (close == std::string::npos) {
            std::size_t wordEnd = pos;
            while (wordEnd < line.size() && !isBlank(line[wordEnd]))
                ++wordEnd;
            aliases.push_back(eString(trimmed(line.substr(pos, wordEnd - pos)).c_str()));
            pos = wordEnd;
            continue;
        }
        std::string inner = trimmed(line.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        std::size_t equals = inner.find('=');
        // A bare [name] becomes the number 1, so it reads as true when asked for as a bool.
        if (equals == std::string::npos) {
            floatProps.emplace_back(eString(inner.c_str()), 1.0f);
            continue;
        }
        eString name(trimmed(inner.substr(0, equals)).c_str());
        std::string value = inner.substr(equals + 1);
        // The value is not trimmed, so the opening quote must directly follow the equals sign.
        // Anything else goes through strtod, which gives 0 for text that does not start with a
        // number: [time=90] stores 90, [time=abc] stores 0.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            strProps.emplace_back(name, eString(value.substr(1, value.size() - 2).c_str()));
        else
            floatProps.emplace_back(name, float(std::strtod(value.c_str(), nullptr)));
    }
}

bool eLevelDesc::matchesName(const char* name) const {
    if (strEqualNoCase(diskName.c_str(), name))
        return true;
    for (const eString& alias : aliases)
        if (strEqualNoCase(alias.c_str(), name))
            return true;
    return false;
}

// itemTotals stays, since it describes the level and not the player's progress.
void eLevelDesc::reset() {
    available = 0;
    finished = 0;
    std::memset(itemsCollected, 0, sizeof itemsCollected);
    cells.clear();
}

void eLevelDesc::openAllCells() {
    available = 1;
    // A marker, not a length: it is far above the 256 cells of the array, so it must not be used
    // as a loop bound.
    cells.count = PersistentCells::ALL_OPEN;
    for (std::uint32_t& cell : cells.cells)
        cell = 1;
}

void eLevelDesc::dump() const {
    std::printf("[%c] %-20s - %25s\n", available ? 'A' : '_', displayName.toNarrow().c_str(),
                diskName.c_str());
    for (const auto& [name, value] : strProps)
        std::printf("        -   strProp '%s' = '%s'\n", name.c_str(), value.c_str());
    for (const auto& [name, value] : floatProps)
        std::printf("        - floatProp '%s' = '%6.2f'\n", name.c_str(), double(value));
}

// The pointer leads into the vector and is valid only until floatProps changes.
const float* eLevelDesc::findFloatProp(const char* name) const {
    for (const auto& prop : floatProps)
        if (prop.first == name)
            return &prop.second;
    return nullptr;
}

const eString* eLevelDesc::findStringProp(const char* name) const {
    for (const auto& prop : strProps)
        if (prop.first == name)
            return &prop.second;
    return nullptr;
}
