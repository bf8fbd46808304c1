/*
 * Holds the lights, emissive colour and fog of a group, and carries them through cloning,
 * archives, dumps and script messages. The eGroup part goes first when cloning and serializing,
 * and meta falls back to eGroup for messages it does not finish itself. Whether fog is archived
 * depends on the FOG_ON flag, not on whether a fog object is set.
 */
#include "engine/scene/environment.h"

#include "lang/archive.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/vocabulary/native_adapter.h"

#include <iomanip>

E_TABLE_CLASS_RECORD(eEnvironment, eGroup, eCreate<eEnvironment>, eEnvironment::meta);

eEnvironment::eEnvironment() {
    setName(eString("UntitledEnvironment"));
}

eEnvironment::eEnvironment(const eString& name, eGroup* parent) : eGroup(name, parent) {}

eEnvironment::eEnvironment(const eEnvironment& source, eCloner& cloner)
    : eGroup(source, cloner), emissiveColor(source.emissiveColor) {
    // The lights go through the cloner in order, so the copy's list keeps the numbering of the
    // source.
    for (eLight* light : source._lights)
        _lights.pushRef(static_cast<eLight*>(cloner.clone(light)));
}

void eEnvironment::serialize(Archive& archive) {
    eGroup::serialize(archive);
    archive.serializeArray(_lights);
    archive.serialize(emissiveColor.x);
    archive.serialize(emissiveColor.y);
    archive.serialize(emissiveColor.z);
    archive.serialize(emissiveColor.w);
    // No fog data follows when the flag is off, so reading drops any fog held from before.
    if (!hasFlags(FOG_ON)) {
        if (archive.isReading())
            _fog = nullptr;
        return;
    }
    // From version 120 the fog is an object reference. For older versions, reading starts a new
    // eFogEnv instead of overwriting one already held, and writing makes one only if none is set.
    if (archive.version() >= 120) {
        archive.serializeRef(_fog);
        return;
    }
    // Older archives keep the fog's fields inline (the amount from version 119).
    if (archive.isReading() || !_fog)
        _fog = new eFogEnv;
    archive.serialize(_fog->color.x);
    archive.serialize(_fog->color.y);
    archive.serialize(_fog->color.z);
    archive.serialize(_fog->start);
    archive.serialize(_fog->end);
    if (archive.version() >= 119) {
        // The amount passes through a local: reading only steps past it, and writing stores 1.0.
        float amount = 1.0f;
        archive.serialize(amount);
    }
}

void eEnvironment::dump(std::ostream& os, int indent) {
    eString margin(' ', indent);
    os << margin << "* Environment" << describe() << "\n";
    for (int i = 0; i < _lights.count(); ++i)
        os << margin << "  #" << i + 1 << ": " << std::right << std::setw(15)
           << _lights[i]->getTypeInfo()->name() << " - \"" << _lights[i]->getFullName() << "\""
           << "\n";
    eGroup::dump(os, indent);
}

// Null is ignored, but a light added twice is listed twice.
void eEnvironment::addLight(eLight* light) {
    if (light)
        _lights.pushRef(light);
}

// Leaves FOG_ON alone, so the caller must set that flag too for serialize to write the fog.
void eEnvironment::setFog(eFogEnv* fog) {
    _fog = fog;
}

int eEnvironment::meta(eObject* object, eMsg* msg) {
    // The name and the type are both tested because the cast relies on the type. After adding its
    // own entries, this branch goes on to eGroup::meta.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("setEmissiveColor", &eFloat::typeInfo);
        enumNativeMethod<eEnvironment>(e, "addLight", &eEnvironment::scriptAddLight, ST_VOID,
                                       {scriptTypeWord(&eLight::typeInfo)});
    } else if (object && msg->name() == "setEmissiveColor" && msg->isKindOf(&eRefMsg::typeInfo)) {
        eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
        // One float sets all three colour channels: 0.5 gives (0.5, 0.5, 0.5, 1). Any other
        // argument, null included, is left to eGroup::meta.
        if (value && value->isKindOf(&eFloat::typeInfo)) {
            float v = static_cast<eFloat*>(value)->getValue();
            static_cast<eEnvironment*>(object)->emissiveColor = ePoint4(v, v, v, 1.0f);
            return 1;
        }
    }
    return eGroup::meta(object, msg);
}
