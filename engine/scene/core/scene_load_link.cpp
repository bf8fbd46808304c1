/*
 * Keeps one bare pointer to the installed link and falls back to a static do-nothing link, so
 * callers need no null check.
 */
#include "engine/scene/core/scene_load_link.h"

namespace {

eSceneLoadLink theNullLink;
eSceneLoadLink* theInstalledLink = nullptr;

} // namespace

eSceneLoadLink::~eSceneLoadLink() = default;

void eSceneLoadLink::prepareLoadedScene(eGroup*) {}

eSceneLoadLink& sceneLoadLink() {
    return theInstalledLink ? *theInstalledLink : theNullLink;
}

void setSceneLoadLink(eSceneLoadLink* link) {
    theInstalledLink = link;
}
