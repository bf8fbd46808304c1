/*
 * Builds the single-player and multiplayer lists from two text files and answers queries about
 * names, properties and items. Order matters: chapter lines refer to levels read before them, and
 * item lines need the finished level list. Malformed chapter or item lines end in eErrorf, while
 * an unknown level in the item file only prints a warning. Most queries go through level(), which
 * turns a bad index into null, so that property reads return their fallback. enterChapter uses the
 * parsed chapters to start a game partway through.
 */
#include "game/framework/progress/level_list.h"

#include "data/lang.h"
#include "data/pfa_pool.h"
#include "data/text_file_reader.h"

#include "game/framework/progress/level_list_link.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr int LINE_BUFFER = 1024;

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

void eLevelList::initialize() {
    readListFile("levels.ini", "level");
    readListFile("items.ini", "items");
    if (activeList().empty())
        eErrorf("%s: No levels.", "levels.ini");
    pfaPool.load();
    aidPool.load();
}

void eLevelList::forgetLevels() {
    _spLevels.clear();
    _mpLevels.clear();
    for (Chapter& chapter : _chapters)
        chapter = Chapter();
    // With -1, level() returns null and the current-level property reads give their fallbacks.
    _currentLevel = -1;
    _lastVisitedLevel = -1;
    _mpMode = 0;
}

void eLevelList::readListFile(const char* fileName, const char* kind) {
    TextFileReader reader(fileName, false);
    char line[LINE_BUFFER];
    // Only the first letter of kind is tested: 'l' selects the level parser, anything else the
    // item parser.
    bool levels = kind[0] == 'l';
    while (reader.readLine(line, LINE_BUFFER)) {
        if (levels)
            parseLevelsLine(line);
        else
            parseItemsLine(line);
    }
}

void eLevelList::parseLevelsLine(const char* line) {
    // The prefix decides, so a level line must not begin with "chapter".
    if (std::strncmp(line, "chapter", 7) == 0) {
        parseChapterLine(line);
        return;
    }
    // Both "mp:arena" and "mp_arena" count as multiplayer, but only the "mp:" mark is cut from the
    // text handed to the parser.
    bool mp = isMPLevelName(line);
    const char* text = std::strncmp(line, "mp:", 3) == 0 ? line + 3 : line;
    eRef<eLevelDesc> level = new eLevelDesc(text);
    if (mp) {
        _mpLevels.push_back(level);
        return;
    }
    _spLevels.push_back(level);
    // Both lists then hold the same object, so progress made through one shows in the other.
    if (sameLevelNamesForMP)
        _mpLevels.push_back(level);
}

void eLevelList::parseChapterLine(const char* line) {
    int number = 0, start = 0;
    if (std::sscanf(line, "chapter%d %d", &number, &start) != 2)
        eErrorf("'%s'/header: parse error; use: chapter1 7", line);
    if (number < 1 || number > MAX_CHAPTERS)
        eErrorf("'%s': id=%i out of range.", line, number);
    Chapter& chapter = _chapters[number - 1];
    // The last single-player level cannot be a chapter's: ids count from the second level.
    int bound = int(_spLevels.size()) - 1;
    // With 10 single-player levels read so far, bound is 9 and ids 0 to 8 pass. enterChapter adds
    // 1, which gives list indices 1 to 9. Chapter lines must therefore come after the levels they
    // name.
    auto checkId = [&](int id) {
        if (id < 0 || id >= bound)
            eErrorf("'%s': levelId %i out of range [0..%i].", line, id, bound - 1);
    };
    checkId(start);
    chapter.startLevel = std::uint8_t(start);
    // The parsing below counts on eErrorf not returning: without a bracket, open is null.
    const char* open = std::strchr(line, '(');
    if (!open)
        eErrorf("'%s'/open bracket: parse error; use: chapter1 7 (0 1 2 3 4 5 6)", line);
    const char* p = open + 1;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == ')')
            break;
        // A NUL in the message would cut it short: the end of the line is named instead.
        if (*p == '\0')
            eErrorf(
                "'%s'/close bracket: parse error at the end of the line; use: \"chapter1 7 (0 1 2 3 4 5 6)\"",
                line);
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            eErrorf("'%s'/close bracket: parse error at character '%c'; use: \"chapter1 7 (0 1 2 3 4 5 6)\"",
                    line, *p);
        long id = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            // Past any level count: the range check reports it.
            if (id < 1000000)
                id = id * 10 + (*p - '0');
            ++p;
        }
        checkId(int(id));
        // A second line for the same chapter replaces its start level but adds to this list.
        chapter.levels.push_back(std::uint8_t(id));
    }
}

void eLevelList::parseItemsLine(const char* line) {
    std::string text(line);
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        eErrorf("parse error <%s>.", line);
    std::string name = trimmed(text.substr(0, colon));
    if (name == "total")
        return;
    eLevelDesc* found = nullptr;
    // Only the disk name counts here, with case; aliases are not tried, unlike in findLevel.
    for (const eRef<eLevelDesc>& level : activeList()) {
        if (level->diskName == name.c_str()) {
            found = level.get();
            break;
        }
    }
    if (!found) {
        std::printf("WARNING: level <%s> not found.\n", name.c_str());
        return;
    }
    std::string rest = text.substr(colon + 1);
    bool remains = true;
    // Every kind is written, even when the line is short: "3,5" gives 3, 5, 0, 0, 0. An empty
    // entry between commas also counts as 0.
    for (int kind = 0; kind < E_MAX_ITEMS_TO_COLLECT; ++kind) {
        int count = 0;
        if (remains) {
            std::size_t comma = rest.find(',');
            std::string token = trimmed(rest.substr(0, comma));
            if (comma == std::string::npos) {
                rest.clear();
                remains = false;
            } else {
                rest = rest.substr(comma + 1);
            }
            // Only digits are accepted, so a minus sign or a blank inside a number is an error.
            for (char c : token) {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    eErrorf("items.ini: parse error <%s> <%c>.", token.c_str(), c);
                // A count beyond any level's items stays at the limit rather than wrapping.
                if (count < 100000000)
                    count = count * 10 + (c - '0');
            }
        }
        found->itemTotals[kind] = count;
    }
    // Still true only if a comma followed the fifth number: "1,2,3,4,5,6" leaves "6" over.
    if (remains)
        std::printf("WARNING: junk at end of content: <%s>.\n", rest.c_str());
}

void eLevelList::localizeLevelNames() {
    auto name = [this](std::vector<eRef<eLevelDesc>>& list, const char* prefix) {
        for (int i = 0; i < int(list.size()); ++i) {
            eLevelDesc& level = *list[i];
            eWString text;
            if (doNotLocalizeLevelNames) {
                text = eWString(level.diskName);
            } else {
                char tag[64];
                // Tags count from 1: the first single-player level asks for "level_1", the first
                // multiplayer one for "mp_level_1" unless the names are shared.
                std::snprintf(tag, sizeof tag, "%slevel_%i", prefix, i + 1);
                text = theLang.convert(tag);
            }
            level.displayName = text;
            level.title = text;
        }
    };
    name(_spLevels, "");
    // A level held by both lists is named twice, and the name from its multiplayer position
    // stands.
    name(_mpLevels, sameLevelNamesForMP ? "" : "mp_");
    setProfileName(theLang.convert("default_profile_name"));
}

int eLevelList::getCount() const {
    return int(activeList().size());
}

// The list keeps ownership; callers get a borrowed pointer, or null for an index out of range.
eLevelDesc* eLevelList::level(int index) const {
    const auto& list = activeList();
    return index >= 0 && index < int(list.size()) ? list[index].get() : nullptr;
}

int eLevelList::findLevel(const char* name) const {
    const auto& list = activeList();
    for (int i = 0; i < int(list.size()); ++i)
        if (list[i]->matchesName(name))
            return i;
    return -1;
}

eString eLevelList::getLevelDiskName(int index) const {
    const eLevelDesc* found = level(index);
    return found ? found->diskName : eString();
}

bool eLevelList::isMPLevelName(const char* text) {
    // Only the part after the last slash or backslash is judged: "levels/mp_dock" passes,
    // "mp/dock" does not.
    const char* base = text;
    for (const char* p = text; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base[0] == 'm' && base[1] == 'p';
}

float eLevelList::getLevelFloatProp(int index, const char* name, float fallback) const {
    const eLevelDesc* found = level(index);
    const float* value = found ? found->findFloatProp(name) : nullptr;
    // A missing level and a missing property look the same to the caller: both give the fallback.
    return value ? *value : fallback;
}

eString eLevelList::getLevelStringProp(int index, const char* name, const eString& fallback) const {
    const eLevelDesc* found = level(index);
    const eString* value = found ? found->findStringProp(name) : nullptr;
    return value ? *value : fallback;
}

float eLevelList::getCurrentLevelFloatProp(eString name, float fallback) {
    return getLevelFloatProp(_currentLevel, name.c_str(), fallback);
}

int eLevelList::getCurrentLevelIntProp(eString name, int fallback) {
    // The fraction is cut off, so 2.9 becomes 2. The fallback passes through float too, so beyond
    // 16777216 it may lose its exact value.
    return int(getLevelFloatProp(_currentLevel, name.c_str(), float(fallback)));
}

bool eLevelList::getCurrentLevelBoolProp(eString name, bool fallback) {
    // Any number but 0 is true, so [name] gives true and [name=0] false.
    return getLevelFloatProp(_currentLevel, name.c_str(), fallback ? 1.0f : 0.0f) != 0.0f;
}

eString eLevelList::getCurrentLevelStringProp(eString name, eString fallback) {
    return getLevelStringProp(_currentLevel, name.c_str(), fallback);
}

ePoint3 eLevelList::getCurrentLevelPoint3Prop(eString name, ePoint3 fallback) {
    // The property must be quoted, as in [pos="1,2,3"]; without quotes the parser stores it as a
    // number and this lookup misses it.
    eString text = getLevelStringProp(_currentLevel, name.c_str(), eString());
    if (text.isEmpty())
        return fallback;
    float xyz[3] = {};
    // After a failed parse the numbers read so far are still used and the rest are 0: "4,5" warns
    // and returns (4, 5, 0).
    if (std::sscanf(text.c_str(), "%f,%f,%f", &xyz[0], &xyz[1], &xyz[2]) < 3) {
        std::printf("WARNING: theGame.getLevelPoint3Prop: unable to parse Point3 prop '%s'.", name.c_str());
        std::fflush(stdout);
    }
    return ePoint3(xyz[0], xyz[1], xyz[2]);
}

void eLevelList::markCurrentLevelAsFinished() {
    eLevelDesc* current = level(_currentLevel);
    // A level already finished does not call setDirty again.
    if (!current || current->finished)
        return;
    setDirty();
    current->finished = 1;
}

void eLevelList::unlockAll() {
    std::cout << colorGreen << "eLevelList::unlockAll" << colorEndl;
    // Sets only the available flag; the persistent cells keep their contents, unlike in
    // openAllCells.
    for (const eRef<eLevelDesc>& level : activeList())
        level->makeAvailable();
}

int eLevelList::enterChapter(int chapterIndex) {
    std::cout << "theGame.enterChapter( chapter0B=" << chapterIndex << " )" << std::endl;
    if (chapterIndex < 0 || chapterIndex >= MAX_CHAPTERS)
        eErrorf("theGame.enterChapter( %i ): chapter out of range [0..%i]", chapterIndex, MAX_CHAPTERS - 1);
    discardSession();
    setMPMode(false);
    newGame();
    // Chapter ids are one below list indices. For "chapter1 7 (0 1 2)", enterChapter(0) returns 8
    // and opens levels 0, 1, 2 and 3.
    int result = _chapters[chapterIndex].startLevel + 1;
    auto open = [this](int index) {
        if (eLevelDesc* found = level(index))
            found->openAllCells();
    };
    open(0);
    for (int c = 0; c <= chapterIndex; ++c) {
        for (std::uint8_t id : _chapters[c].levels)
            open(id + 1);
        // The start levels of earlier chapters are opened as well, but that of the entered chapter
        // only if a bracket list names it.
        if (c < chapterIndex)
            open(_chapters[c].startLevel + 1);
    }
    levelListLink().chapterEntered(chapterIndex);
    dumpLevels();
    return result;
}

void eLevelList::dumpLevels() const {
    std::string rule(59, '-');
    std::printf("%s\n%i levels\n", rule.c_str(), getCount());
    const auto& list = activeList();
    for (int i = 0; i < int(list.size()); ++i) {
        bool stored = list[i]->cells.isUsed();
        if (stored)
            std::cout << colorGreen;
        std::printf("%2i: ", i + 1);
        list[i]->dump();
        // The text goes through stdio and the colour through cout, so the line is flushed before
        // the colour is reset.
        std::fflush(stdout);
        if (stored)
            std::cout << colorDefault;
    }
    std::printf("%s\n", rule.c_str());
}

void eLevelList::dumpItems(const char* label) const {
    if (_quietDumps)
        return;
    std::string rule = " // " + std::string(56, '-');
    std::printf("%s\nBGN: %s\n", rule.c_str(), label);
    for (const eRef<eLevelDesc>& level : activeList())
        level->dump();
    std::printf("\ntotal items: ");
    // Prints the current count against the total of the active list for each kind.
    for (int k = 0; k < E_MAX_ITEMS_TO_COLLECT; ++k)
        std::printf("#%i: %3i/%3i\n", k, _numItems[k], getTotalItems(k));
    std::printf("\nEND: %s\n%s\n", label, rule.c_str());
}

int eLevelList::getTotalItems(int kind) const {
    // An unknown kind yields 0 and does not index past itemTotals.
    if (kind < 0 || kind >= E_MAX_ITEMS_TO_COLLECT)
        return 0;
    int total = 0;
    for (const eRef<eLevelDesc>& level : activeList())
        total += level->itemTotals[kind];
    return total;
}
