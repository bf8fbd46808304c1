/*
 * Keeps emitters and holders as two arrays of equal length, where one index names a copy and the
 * transform it hangs under. init fills both, spawn walks them with next, and disableAll switches
 * the holders off without touching next. init has to run first; until then spawn does nothing.
 */
#include "particle/managed_particle_container.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "io/file_not_found_exception.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "particle/particle_emiter.h"
#include "platform/fatal_error.h"

E_TABLE_CLASS_RECORD(eManagedParticleContainer, eRefCounter, eCreate<eManagedParticleContainer>,
                     noMsgHandler);

namespace {

constexpr float SPAWN_SCALE = 0.15f;

} // namespace

eManagedParticleContainer::eManagedParticleContainer() = default;

eManagedParticleContainer::~eManagedParticleContainer() = default;

void eManagedParticleContainer::init(const eString& name, int wanted, eGroup* group) {
    eRef<eRefCounter> loaded;
    try {
        loaded = theFactory.getUnique(name.c_str(), loadGroupFromFile);
    } catch (const eFileNotFoundException&) {
        // A missing file joins the wrong-type case below, so both end in the same fatal message.
        loaded = nullptr;
    }
    if (!loaded || !loaded->isKindOf(&eParticleEmiter::typeInfo))
        eErrorfAt(eErrorSite{"managedParticleContainer", __LINE__}, " Particle %s not found !", name.c_str());
    eRef<eParticleEmiter> effect(static_cast<eParticleEmiter*>(loaded.get()));
    emitters.clear();
    holders.clear();
    // The loaded effect takes the last place: wanted 5 makes 4 clones, wanted 1 or less makes
    // none. The clones are taken before the effect itself is begun and prepared.
    for (int i = 0; i + 1 < wanted; ++i) {
        eCloner cloner;
        eRef<eParticleEmiter> copy(static_cast<eParticleEmiter*>(cloner.clone(effect.get())));
        beginScene(copy.get());
        prepareSceneForDrawing(copy.get());
        copy->setFlags(eNode::TRANSIENT, true);
        emitters.pushRef(copy);
    }
    beginScene(effect.get());
    prepareSceneForDrawing(effect.get());
    effect->setFlags(eNode::TRANSIENT, true);
    emitters.pushRef(effect);
    parentGroup = group;
    for (eRef<eParticleEmiter>& copy : emitters) {
        eRef<eTransform> holder(new eTransform);
        holder->setName(eString("$pmt"));
        holder->attachChild(copy.get());
        holders.pushRef(holder);
        // With a null group the holders stay unparented and are kept alive by the array.
        if (group)
            group->attachChild(holder.get());
    }
    next = 0;
}

void eManagedParticleContainer::spawn(float x, float y, float z) {
    if (holders.isEmpty())
        return;
    eTransform* holder = holders[next].get();
    // Starts from the current placement, so the holder's rotation is kept.
    eSRP placed = holder->getLocalSRP();
    placed.position = ePoint3(x, y, z);
    placed.scale = SPAWN_SCALE;
    holder->setSRP(placed);
    holder->setEnabled(true);
    emitters[next]->restartThenPlay();
    next = (next + 1) % holders.count();
}

void eManagedParticleContainer::disableAll() {
    for (eRef<eTransform>& holder : holders)
        holder->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
}
