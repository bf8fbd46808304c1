#include "game/framework/progress/level_list.h"
#include "io/save_game.h"
#include "lang/switch_table.h"
#include "platform/console_color.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

void printRed(const char* text) {
    std::cout << colorRed << text << colorDefault;
    std::cout.flush();
}

// A cell record: crc, count, cells. False (with the log line) when the count is impossible;
// the cells are then not read.
bool swapCells(eSaveGame& image, PersistentCells& record, const char* owner) {
    image.swap(&record.crc, 4);
    image.swap(&record.count, 2);
    if (image.isLoading() && record.count > E_MAX_PERSISTENT_CELLS &&
        record.count != PersistentCells::ALL_OPEN) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: too many/too few persistentCells: %i.\n", owner,
                      int(record.count));
        printRed(text);
        return false;
    }
    image.swap(record.cells, int(sizeof record.cells));
    return true;
}

// Moves the image's position past what a record would take without keeping it.
void skipBytes(eSaveGame& image, int n) {
    static std::uint8_t sink[eSaveGame::MAX_USED_SIZE];
    image.swap(sink, n);
}

} // namespace

bool eLevelList::serialize(eSaveGame& image) {
    if (!image.isLoading()) {
        // The image has room for 16 level records; levels listed after them are still played,
        // but refusing the whole save would lose the progress of every level.
        if (getCount() > MAX_SAVED_LEVELS) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "WARNING: theGame.serialize(): %i levels listed; a saved game keeps the first "
                          "%i, the progress of the others is not saved.\n",
                          getCount(), MAX_SAVED_LEVELS);
            printRed(text);
        }
        image.setName(_profileName);
        return serializeSection(image);
    }
    discardSession();
    eWString name = image.getName();
    setProfileName(name);
    // The progress fields travel in the header only; left as they were, the previous game's
    // would go into the next save of this one.
    image.getSlotSummary(_progress);
    std::uint8_t dirty = _dirty;
    if (serializeSection(image) && image.isOk()) {
        _dirty = dirty;
        return true;
    }
    clearAfterFailedLoad();
    return false;
}

// Half a saved game must not be played on nor saved over a good slot.
void eLevelList::clearAfterFailedLoad() {
    discardSession();
    newGame();
    // A new game clears only the commitable floats in use; the rest would carry the damaged
    // slot's values into the next save.
    std::memset(_commitableFloats, 0, sizeof _commitableFloats);
    std::memset(_reserved, 0, sizeof _reserved);
}

bool eLevelList::serializeSection(eSaveGame& image) {
    bool loading = image.isLoading();
    std::int32_t levelCount = loading ? getCount() : std::min(getCount(), MAX_SAVED_LEVELS);
    std::int32_t reserved = 0;
    std::int32_t itemKinds = E_MAX_ITEMS_TO_COLLECT;
    image.swap(&levelCount, 4);
    image.swap(&_lastVisitedLevel, 4);
    image.swap(&_playTime, 4);
    image.swap(_checkPointData, CHECKPOINT_DATA_SIZE);
    image.swap(_checkPointName, CHECKPOINT_NAME_SIZE);
    _checkPointName[CHECKPOINT_NAME_SIZE] = 0;
    image.swap(&reserved, 4);
    image.swap(&itemKinds, 4);
    if (!image.isOk() && loading)
        return false;
    if (itemKinds > E_MAX_ITEMS_TO_COLLECT || itemKinds < 0) {
        char text[128];
        std::snprintf(text, sizeof text, "itemCount (%i) > E_MAX_ITEMS_TO_COLLECT (%i).\n", itemKinds,
                      E_MAX_ITEMS_TO_COLLECT);
        printRed(text);
        return false;
    }
    if (levelCount < 0) {
        printRed("WARNING: number of levels is negative.\n");
        return false;
    }
    image.swap(_persistentFloats, int(sizeof _persistentFloats));
    image.swap(_persistentBools, int(sizeof _persistentBools));
    image.swap(_commitableFloats, int(sizeof _commitableFloats));
    _saveBlocks.swap(image);
    if (loading)
        std::memset(_numItems, 0, sizeof _numItems);
    image.swap(_numItems, 4 * itemKinds);

    auto& list = activeList();
    int records = levelCount;
    if (loading && levelCount > int(list.size())) {
        printRed("WARNING: number of levels changed.\n");
        records = int(list.size());
    }
    for (int i = 0; i < records; ++i) {
        eLevelDesc& level = *list[i];
        image.swap(&level.available, 1);
        image.swap(&level.finished, 1);
        if (loading)
            std::memset(level.itemsCollected, 0, sizeof level.itemsCollected);
        image.swap(level.itemsCollected, 4 * itemKinds);
        if (!swapCells(image, level.cells, level.diskName.c_str()))
            return false;
    }
    if (loading) {
        // Records of levels the list no longer has still lie before the global cells.
        for (int i = records; i < levelCount && image.isOk(); ++i)
            skipBytes(image, 2 + 4 * itemKinds + 1030);
        // Levels the save did not know start as in a new game.
        for (int i = levelCount; i < int(list.size()); ++i)
            list[i]->reset();
    }
    if (!swapCells(image, _globalCells, "<globalStore>"))
        return false;
    image.swap(_reserved, int(sizeof _reserved));
    return !loading || image.isOk();
}

bool eLevelList::parseGameOption(const eString& option) {
    constexpr int TAKEN = 1;
    constexpr int NOT_MINE = 0;
    using Entry = eSwitch<eLevelList, int>;
    // The start counts of the three item kinds, "$", "c" and "s": text without digits counts 0.
    auto startItems = [](eLevelList& game, const char* argument, const char* value) {
        int kind = argument[1] == '$' ? 0 : argument[1] == 'c' ? 1 : 2;
        int count = 0;
        parseSwitchNumber(value, count);
        game._startItems[kind] = count;
        std::printf("theGame: -%c=%i\n", argument[1], count);
        std::fflush(stdout);
        return TAKEN;
    };
    // In the order in which they are tested.
    static constexpr Entry SWITCHES[] = {
        {"-esg", eSwitchMatch::EQUALS,
         [](eLevelList& game, const char*, const char*) {
             game._saveGameDisabled = 0;
             return TAKEN;
         }},
        {"-dsg", eSwitchMatch::EQUALS,
         [](eLevelList& game, const char*, const char*) {
             game._saveGameDisabled = 1;
             return TAKEN;
         }},
        {"-ssg", eSwitchMatch::EQUALS,
         [](eLevelList& game, const char*, const char*) {
             game._quietDumps = 1;
             return TAKEN;
         }},
        {"-vsg", eSwitchMatch::EQUALS,
         [](eLevelList& game, const char*, const char*) {
             game._quietDumps = 0;
             return TAKEN;
         }},
        {"-$=", eSwitchMatch::BEGINS, startItems},
        {"-c=", eSwitchMatch::BEGINS, startItems},
        {"-s=", eSwitchMatch::BEGINS, startItems},
    };
    return dispatchSwitch(SWITCHES, *this, option.c_str(), eSwitchCase::EXACT, NOT_MINE) == TAKEN;
}
