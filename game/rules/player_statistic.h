// The statistic of one player of the metagame: tagged values (horses caught, faults, time taken,
// a share of success) that the statistics gadget of the game screens registers and fills, and
// that screens read back. Items keep the order in which their tags were registered; a tag is
// found by exact, case-sensitive comparison. Reading or writing a tag that was never registered
// is fatal. The metagame holds one per player slot. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eOneStatItem : public eRefCounter {
public:
    static constexpr std::int32_t TAG_TYPE_TIME = 0;
    static constexpr std::int32_t TAG_TYPE_INT = 1;
    static constexpr std::int32_t TAG_TYPE_PERCENT = 2;

    eOneStatItem(const eString& tag, std::int32_t type) : tag(tag), type(type) {}

    eString tag;
    float value = 0.0f;
    // Kept for the readers of the statistics; the store treats every value as a float.
    std::int32_t type;
};

class ePlayerStatistic : public eRefCounter {
public:
    // Index of the item with that tag, -1 when none.
    int find(const eString& tag) const;
    // The index of the tag's item, appended with value 0 when new; an existing tag keeps its
    // first type.
    int add(const eString& tag, std::int32_t type);
    // Fatal for a tag that was not added.
    float getValue(const eString& tag) const;
    void setValue(const eString& tag, float value);
    // Every item's value back to 0; the tags stay.
    void resetValues();
    // Releases every item: all tags are unregistered.
    void clear() { _items.clear(); }

    int count() const noexcept { return _items.count(); }
    const eOneStatItem& item(int index) const { return *_items[index]; }

private:
    eArray<eRef<eOneStatItem>> _items;
};
