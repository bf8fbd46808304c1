// The seam through which an actor's frame reaches its model cache, whose library lies above the
// runtime: the model library installs its link at start-up; until then the base does nothing.
// Not owned. Main thread only.
#pragma once

class eModelCache;

class eActorModelLink {
public:
    virtual ~eActorModelLink();

    // Run first in the frame of an actor that has a model cache.
    virtual void frame(eModelCache* cache, float step);
};

// The installed link, or the base.
eActorModelLink& actorModelLink();
// Null puts the base back.
void setActorModelLink(eActorModelLink* link);
