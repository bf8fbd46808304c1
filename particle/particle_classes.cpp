#include "particle/particle_classes.h"

#include "lang/registration.h"
#include "particle/grass_scatter.h"

namespace {

constexpr eClassRegistration PARTICLE_CLASSES[] = {eRegistrationOf<eGrassScatter>()};

} // namespace

void bindParticleClasses() {
    ClassTable::bind(PARTICLE_CLASSES);
}
