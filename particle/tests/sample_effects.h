// Small effects of every shape for the tests: a looping dust cloud from a point, a one-shot burst
// of sparks and an inward ring from a sphere, each with a set shaped by curves.
#pragma once

#include "particle/particle_emiter.h"
#include "particle/particle_set.h"

// Builds small emitters in code, so tests need no effect files. A shared helper makes a set, keys
// its curves over a lifetime from 0 to 1 and hangs it under the emitter; three builders vary the
// emitter's shape, looping and direction around it. Keys come before baking, so a builder that
// adds more must bake again.
inline eParticleSet* addSampleSet(eParticleEmiter& emitter, float rate, int maxParticles, float lifetime,
                                  bool continuous) {
    auto* set = new eParticleSet;
    set->rate = rate;
    set->maxParticles = maxParticles;
    set->lifetime = lifetime;
    set->continuous = continuous ? 1 : 0;
    set->sizeVariance = set->lifeVariance = set->speedVariance = 0.25f;
    set->posCtrl->travel.addKey(0.0f, 4.0f);
    set->posCtrl->travel.addKey(1.0f, 1.0f);
    set->posCtrl->vertical.addKey(0.0f, 0.5f);
    set->posCtrl->vertical.addKey(1.0f, 0.0f);
    set->posCtrl->size.addKey(0.0f, 2.0f);
    set->posCtrl->size.addKey(1.0f, 6.0f);
    set->colorCtrl->opacity.addKey(0.0f, 1.0f);
    set->colorCtrl->opacity.addKey(1.0f, 0.0f);
    set->spin = 1;
    set->spinCtrl->spin.addKey(0.0f, 90.0f);
    set->spinCtrl->spin.addKey(1.0f, 90.0f);
    set->setCapacity(maxParticles);
    set->bakeControllers();
    // The emitter keeps the set; the returned pointer is borrowed.
    emitter.attachChild(set);
    return set;
}

inline eRef<eParticleEmiter> sampleDust() {
    eRef<eParticleEmiter> e(new ePointEmiter);
    e->setName(eString("dust"));
    // A continuous set under an emitter whose looping is left at its default.
    e->setConeAngle(40.0f);
    addSampleSet(*e, 2.0f, 60, 30.0f, true);
    return e;
}

inline eRef<eParticleEmiter> sampleSparks() {
    eRef<eParticleEmiter> e(new ePointEmiter);
    e->setName(eString("sparks"));
    // Looping is switched off here and in the set, which together make this a single burst.
    e->curves.looping = 0;
    e->curves.setDuration(30.0f);
    eParticleSet* set = addSampleSet(*e, 4.0f, 20, 15.0f, false);
    set->wobble = 1;
    set->wobbleCtrl->xAmplitude.addKey(0.0f, 3.0f);
    set->wobbleCtrl->xAmplitude.addKey(1.0f, 0.0f);
    // The wobble keys came after the helper's bake.
    set->bakeControllers();
    return e;
}

inline eRef<eParticleEmiter> sampleRing() {
    eRef<eSphereEmiter> e(new eSphereEmiter);
    e->setName(eString("ring"));
    e->setRadius(64.0f);
    // Sends the particles towards the centre.
    e->setInward(true);
    addSampleSet(*e, 3.0f, 90, 20.0f, true);
    return e;
}
