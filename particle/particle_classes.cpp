#include "particle/particle_classes.h"

#include "lang/registration.h"
#include "particle/effect_ctrl.h"
#include "particle/fs_sprite.h"
#include "particle/grass_scatter.h"
#include "particle/managed_particle_container.h"
#include "particle/particle_emiter.h"
#include "particle/particle_geometry.h"
#include "particle/particle_set.h"
#include "particle/rain.h"
#include "particle/shadow_caster.h"
#include "particle/shadows.h"
#include "particle/snow.h"
#include "particle/water_stream.h"

namespace {

constexpr eClassRegistration PARTICLE_CLASSES[] = {
    eRegistrationOf<eGrassScatter>(),
    eRegistrationOf<eLinearCtrl>(),
    eRegistrationOf<e3fCtrl>(),
    eRegistrationOf<ePosCtrl>(),
    eRegistrationOf<eRotCtrl>(),
    eRegistrationOf<eColorCtrl>(),
    eRegistrationOf<eOscilationCtrl>(),
    eRegistrationOf<eParticleEmiter>(),
    eRegistrationOf<ePointEmiter>(),
    eRegistrationOf<eLineEmiter>(),
    eRegistrationOf<ePlaneEmiter>(),
    eRegistrationOf<eSphereEmiter>(),
    eRegistrationOf<eParticleGeometry>(),
    eRegistrationOf<eParticleSet>(),
    eRegistrationOf<eManagedParticleContainer>(),
    eRegistrationOf<eSnow>(),
    eRegistrationOf<eForrestFlakes>(),
    eRegistrationOf<eLavaFlakes>(),
    eRegistrationOf<ePlanktonFlakes>(),
    eRegistrationOf<eBubbleFlakes>(),
    eRegistrationOf<eRain>(),
    eRegistrationOf<eRainSoundCallback>(),
    eRegistrationOf<eFSSprite>(),
    eRegistrationOf<eFSMB>(),
    eRegistrationOf<eWaterStreamEffectGeometry>(),
    eRegistrationOf<eSimpleShadow>(),
    eRegistrationOf<eShadowVolume>(),
    eRegistrationOf<eShadowCtrl>(),
    eRegistrationOf<eShadowCaster>(),
    eRegistrationOf<eShadowManager>(),
};

} // namespace

void bindParticleClasses() {
    ClassTable::bind(PARTICLE_CLASSES);
}
