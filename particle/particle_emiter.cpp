#include "particle/particle_emiter.h"

#include "engine/scene/loading/scene_passes.h"
#include "io/resource_cache.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "xml/asset_type_registry.h"

E_TABLE_CLASS_RECORD(eParticleEmiter, eGroup, nullptr, eGroup::meta);
E_TABLE_CLASS_RECORD(ePointEmiter, eParticleEmiter, eCreate<ePointEmiter>, eGroup::meta);
E_TABLE_CLASS_RECORD(eLineEmiter, eParticleEmiter, eCreate<eLineEmiter>, eGroup::meta);
E_TABLE_CLASS_RECORD(ePlaneEmiter, eParticleEmiter, eCreate<ePlaneEmiter>, eGroup::meta);
E_TABLE_CLASS_RECORD(eSphereEmiter, eParticleEmiter, eCreate<eSphereEmiter>, eGroup::meta);

eParticleEmiter::eParticleEmiter(const eParticleEmiter& source, eCloner& cloner)
    : eGroup(source, cloner), _emitting(source._emitting), _scale(source._scale), _rotation(source._rotation),
      _position(source._position), _colorOverride(source._colorOverride),
      _overrideColor(source._overrideColor), _assetName(source._assetName) {}

void eParticleEmiter::restartThenPlay() {
    ++_restarts;
    _emitting = true;
}

void eParticleEmiter::finishEmit() {
    ++_finishes;
    _emitting = false;
}

void eParticleEmiter::setTransform(float scale, const eQuat& rotation, const ePoint3& position) {
    _scale = scale;
    _rotation = rotation;
    _position = position;
}

void eParticleEmiter::drawAtTime(eDrawContext*, float time, float opacity) {
    _drawnTime = time;
    _drawnOpacity = opacity;
}

void eParticleEmiter::setColorOverride(bool on, float r, float g, float b) {
    _colorOverride = on;
    _overrideColor = ePoint3(r, g, b);
}

eRef<eRefCounter> loadParticleAsset(const eString& fileName, const eTypeInfo*) {
    eRef<eRefCounter> loaded = theFactory.getUnique(fileName.c_str(), loadGroupFromFile);
    if (!loaded)
        return nullptr;
    if (!loaded->isKindOf(&eParticleEmiter::typeInfo)) {
        eContinuableErrorf("%s is not a ParticleAsset (got %s'),", fileName.c_str(),
                           loaded->getTypeInfo()->name());
        return nullptr;
    }
    auto* emitter = static_cast<eParticleEmiter*>(loaded.get());
    emitter->setAssetName(fileName);
    emitter->restoreInitialState(nullptr);
    return loaded;
}

void registerParticleAssetType() {
    theAssetTypeRegistry.registerType(
        &eParticleEmiter::typeInfo, "Particle Asset File", "*.ar", loadParticleAsset,
        [](eRefCounter* asset) { return static_cast<eParticleEmiter*>(asset)->assetName(); });
}

namespace {

eIUIParticleSystem* particleSystemOf(eRefCounter* object) {
    return object && object->isKindOf(&eParticleEmiter::typeInfo) ? static_cast<eParticleEmiter*>(object)
                                                                  : nullptr;
}

const eUIParticleLink PARTICLE_LINK{particleSystemOf, registerParticleAssetType};

} // namespace

void installParticleLinks() {
    setUIParticleLink(&PARTICLE_LINK);
}
