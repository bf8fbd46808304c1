// eManagedParticleContainer: a fixed pool of copies of one particle effect for effects that fire
// many short bursts at changing places. Each copy hangs under its own holder transform "$pmt" in
// a given group; every spawn moves the next holder (taking them in turn) to the place, shrinks it
// to 0.15 and restarts its copy, so a new burst cuts the oldest one short once all are in use. The
// loaded effect itself is the last copy, so a pool always holds at least one. Not archived. Main
// thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

class eGroup;
class eParticleEmiter;
class eTransform;

class eManagedParticleContainer : public eRefCounter {
    E_CLASS(eManagedParticleContainer)

    eManagedParticleContainer();
    ~eManagedParticleContainer() override;

    // Loads the effect through the resource cache (an effect that does not load, or is no
    // emitter, is fatal) and builds count copies (at least one) under group.
    void init(const eString& name, int count, eGroup* group);
    // Starts the next copy at the world position.
    void spawn(float x, float y, float z);
    // Every holder disabled, now and at restart.
    void disableAll();

    int count() const noexcept { return emitters.count(); }

    eArray<eRef<eParticleEmiter>> emitters;
    eArray<eRef<eTransform>> holders;
    std::int32_t next = 0;
    eGroup* parentGroup = nullptr;
};
