/*
 * Defines the one global navigation world, whose operations do nothing.
 */
#include "engine/world/navi_world.h"

eNaviWorld theNaviWorld;

void eNaviWorld::load(const eString&, bool, int) {}

void eNaviWorld::rebuild(const eString&) {}
