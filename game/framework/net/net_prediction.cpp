/*
 * Appends an input behind the newest, wrapping at SIZE; dropping first bounds _count.
 */
#include "game/framework/net/net_prediction.h"

void eNetInputRing::record(float time, float step, const eNetInput& input) noexcept {
    if (_count == SIZE)
        dropOldest();
    _entries[(_first + _count) % SIZE] = Entry{time, step, input};
    ++_count;
}
