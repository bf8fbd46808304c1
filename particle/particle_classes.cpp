/*
 * Collects the registrations of the particle classes in one table and hands it to the class table
 * in a single call. Each entry names its class as a type, so the class's header has to be included
 * above. Nothing is bound until bindParticleClasses is called.
 */
#include "particle/particle_classes.h"

#include "lang/registration.h"
#include "particle/add_node.h"
#include "particle/effect_containers.h"
#include "particle/effect_ctrl.h"
#include "particle/electricity.h"
#include "particle/foot_prints.h"
#include "particle/fs_sprite.h"
#include "particle/full_screen_ifl.h"
#include "particle/grass_scatter.h"
#include "particle/light_control.h"
#include "particle/lisajoux.h"
#include "particle/managed_particle_container.h"
#include "particle/marks.h"
#include "particle/object_motion_blur.h"
#include "particle/particle_emiter.h"
#include "particle/particle_geometry.h"
#include "particle/particle_set.h"
#include "particle/rain.h"
#include "particle/shadow_caster.h"
#include "particle/shadows.h"
#include "particle/shaft.h"
#include "particle/skin_manager.h"
#include "particle/sky_manager.h"
#include "particle/snow.h"
#include "particle/tree_shadow_map.h"
#include "particle/tree_static_lighting.h"
#include "particle/water_circles.h"
#include "particle/water_effect.h"
#include "particle/water_stream.h"

namespace {

// The table is constexpr, so it is complete at compile time and does not depend on the order in
// which static objects are initialised. Its size follows from the list: a new class needs its
// header and one entry here, with no count to adjust. eOneShaft and its modifier have no entry;
// bolts are created directly with new.
constexpr eClassRegistration PARTICLE_CLASSES[] = {
    eRegistrationOf<eGrassScatter>(),
    eRegistrationOf<eCastShadowMapToTrees>(),
    eRegistrationOf<ePrecomputeTreeStaticLighting>(),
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
    eRegistrationOf<eAddFX>(),
    eRegistrationOf<eParticleManager>(),
    eRegistrationOf<eAddNode>(),
    eRegistrationOf<eFootPrints>(),
    eRegistrationOf<eWaterCircles>(),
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
    eRegistrationOf<eElectricityModyfier>(),
    eRegistrationOf<eElectricity>(),
    eRegistrationOf<eShaft>(),
    eRegistrationOf<eSimpleShadow>(),
    eRegistrationOf<eShadowVolume>(),
    eRegistrationOf<eShadowCtrl>(),
    eRegistrationOf<eShadowCaster>(),
    eRegistrationOf<eShadowManager>(),
    eRegistrationOf<eSkyManager>(),
    eRegistrationOf<eLightControl>(),
    eRegistrationOf<eSkinManagerBase>(),
    eRegistrationOf<eSkinManager>(),
    eRegistrationOf<eWaterEffect>(),
    eRegistrationOf<eEFullScreenIFL>(),
    eRegistrationOf<eOMB>(),
    eRegistrationOf<eMarkModifier>(),
    eRegistrationOf<eMarks>(),
    eRegistrationOf<eLisajoux>(),
};

} // namespace

// The one way to the table from outside, as the unnamed namespace keeps the array private to this
// source. The array outlives the call, being static.
void bindParticleClasses() {
    ClassTable::bind(PARTICLE_CLASSES);
}
