/*
 * Keeps one current link behind padPlayerLink. It starts at the built-in default and a null
 * install puts that default back, so the pointer dereferenced there is never null.
 */
#include "gadgets/hero/pad_gadget_link.h"

namespace {

ePadPlayerLink defaultLink;
ePadPlayerLink* installed = &defaultLink;

} // namespace

ePadPlayerLink::~ePadPlayerLink() = default;

int ePadPlayerLink::playerSlot(const Actor*) {
    return 0;
}

bool ePadPlayerLink::isLocalNetHero(const Actor*) {
    return false;
}

bool ePadPlayerLink::isServedNetHero(const Actor*) {
    return false;
}

Actor* ePadPlayerLink::applicationHero() {
    return nullptr;
}

ePadPlayerLink& padPlayerLink() {
    return *installed;
}

void setPadPlayerLink(ePadPlayerLink* link) {
    installed = link ? link : &defaultLink;
}
