#include "particle/particle_classes.h"

#include "lang/registration.h"
#include "particle/grass_scatter.h"
#include "particle/particle_emiter.h"

namespace {

constexpr eClassRegistration PARTICLE_CLASSES[] = {
    eRegistrationOf<eGrassScatter>(), eRegistrationOf<eParticleEmiter>(), eRegistrationOf<ePointEmiter>(),
    eRegistrationOf<eLineEmiter>(),   eRegistrationOf<ePlaneEmiter>(),    eRegistrationOf<eSphereEmiter>(),
};

} // namespace

void bindParticleClasses() {
    ClassTable::bind(PARTICLE_CLASSES);
}
