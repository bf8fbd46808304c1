/*
 * Keeps one replaceable link pointer and falls back to a static do-nothing link, so callers get a
 * usable reference without testing for null.
 */
#include "script/runtime/actor/actor_model_link.h"

namespace {

eActorModelLink theNoModels;
eActorModelLink* theInstalledModels = nullptr;

} // namespace

eActorModelLink::~eActorModelLink() = default;

void eActorModelLink::frame(eModelCache*, float) {}

std::vector<eString> eActorModelLink::modelsWithoutTrack(Actor*, int, const eString&) {
    return {};
}

eActorModelLink& actorModelLink() {
    return theInstalledModels ? *theInstalledModels : theNoModels;
}

void setActorModelLink(eActorModelLink* link) {
    theInstalledModels = link;
}
