// The statistic of one player of the metagame: tagged values (horses caught, faults, time taken,
// a share of success) that the statistics gadget of the game screens registers and fills, and
// that screens read back. The metagame holds one per player slot and only hands them out and
// clears their values when a minigame is cancelled. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eOneStatItem : public eRefCounter {
public:
    static constexpr std::int32_t TAG_TYPE_TIME = 0;
    static constexpr std::int32_t TAG_TYPE_INT = 1;
    static constexpr std::int32_t TAG_TYPE_PERCENT = 2;

    eOneStatItem(const eString& tag, std::int32_t type) : tag(tag), type(type) {}

    eString tag;
    float value = 0.0f;
    std::int32_t type;
};

class ePlayerStatistic : public eRefCounter {
public:
    // Every item's value back to 0; the tags stay.
    void resetValues() {
        for (const eRef<eOneStatItem>& item : items)
            item->value = 0.0f;
    }

    std::vector<eRef<eOneStatItem>> items;
};
