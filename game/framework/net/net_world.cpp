/*
 * Keeps one world installed: the default serves at the start and again after null is set.
 */
#include "game/framework/net/net_world.h"

namespace {

eNetWorld defaultWorld;
eNetWorld* installed = &defaultWorld;

} // namespace

void eNetWorld::replay(const std::uint8_t* data, int size, int skip, int count) {
    RplReader::replayFrames(data, size, skip, count);
}

void setNetWorld(eNetWorld* world) {
    installed = world ? world : &defaultWorld;
}

eNetWorld& netWorld() {
    return *installed;
}
