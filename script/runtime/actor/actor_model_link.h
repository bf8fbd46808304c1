// The seam through which an actor's frame and its animation checks reach its model cache, whose
// library lies above the runtime: the model library installs its link at start-up; until then the
// base does nothing and knows no models. Not owned. Main thread only.
#pragma once

#include "lang/string.h"

#include <vector>

class Actor;
class eModelCache;

class eActorModelLink {
public:
    virtual ~eActorModelLink();

    // Run first in the frame of an actor that has a model cache.
    virtual void frame(eModelCache* cache, float step);
    // For an actor with a model cache whose model set holds more than one model: the names of the
    // models whose track at index is missing or not named exactly name. Empty otherwise.
    virtual std::vector<eString> modelsWithoutTrack(Actor* actor, int index, const eString& name);
};

// The installed link, or the base.
eActorModelLink& actorModelLink();
// Null puts the base back.
void setActorModelLink(eActorModelLink* link);
