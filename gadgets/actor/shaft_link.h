// The electric strips the actor gadgets draw between nodes (the exploding barrel's arcs). The
// strips need the particle effects, which sit above this library: the effects install a maker at
// start-up, and until then none is made. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/ref.h"

class eGroup;
class eMaterial;
class eNode;

class eShaftStrip : public eRefCounter {
public:
    // The node the strip starts from.
    virtual void setSource(eNode* node) = 0;
    // The node the strip ends at; the end effect hangs under it and restarts.
    virtual void setTarget(eNode* node) = 0;
    // The remaining and full life (frames); shows the strip.
    virtual void setLifeTime(float frames) = 0;
    // Counts the life down and stretches the strip between its ends while it lasts.
    virtual void update(float dt) = 0;
    // The bend amplitude of the strip's arc.
    virtual void setArcValue(float value) = 0;
};

class eShaftLink {
public:
    virtual ~eShaftLink() = default;
    // A strip of segments segments drawn with the material, the effect model copied at its end,
    // hung in group; null here.
    virtual eRef<eShaftStrip> makeShaft(eMaterial* material, eNode* effect, int segments, eGroup* group);
};

// Null puts the empty maker back.
void setShaftLink(eShaftLink* link);
eShaftLink& shaftLink();
