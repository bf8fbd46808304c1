/*
 * Keeps tagged float values in registration order and finds them by linear search. Each access by
 * tag goes through find: add returns the existing index for a known tag instead of making a second
 * item, while getValue and setValue stop with a fatal error for an unknown one. A tag must
 * therefore be added before it is read or written.
 */
#include "game/rules/player_statistic.h"

#include "platform/fatal_error.h"

namespace {

constexpr const char* NOT_REGISTERED =
    "You cannot acces not registered tag ! Please addTag to register item ! Not registerd item: %s";
constexpr eErrorSite READ_UNREGISTERED{"playerStatistic", 153};
constexpr eErrorSite WRITE_UNREGISTERED{"playerStatistic", 163};

} // namespace

int ePlayerStatistic::find(const eString& tag) const {
    for (int i = 0; i < _items.count(); ++i)
        if (_items[i]->tag == tag)
            return i;
    return -1;
}

int ePlayerStatistic::add(const eString& tag, std::int32_t type) {
    int index = find(tag);
    if (index >= 0)
        return index;
    return _items.push(eRef<eOneStatItem>(new eOneStatItem(tag, type)));
}

float ePlayerStatistic::getValue(const eString& tag) const {
    int index = find(tag);
    if (index < 0)
        eErrorfAt(READ_UNREGISTERED, NOT_REGISTERED, tag.c_str());
    return _items[index]->value;
}

void ePlayerStatistic::setValue(const eString& tag, float value) {
    int index = find(tag);
    if (index < 0)
        eErrorfAt(WRITE_UNREGISTERED, NOT_REGISTERED, tag.c_str());
    _items[index]->value = value;
}

void ePlayerStatistic::resetValues() {
    for (int i = 0; i < _items.count(); ++i)
        _items[i]->value = 0.0f;
}
