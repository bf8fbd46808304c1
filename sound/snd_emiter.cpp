#include "sound/snd_emiter.h"

#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eSndEmiter, eTransform, eCreateNothing, eSndEmiter::meta);
E_TABLE_CLASS_RECORD(eSndEmiterOmni, eSndEmiter, eCreate<eSndEmiterOmni>, eSndEmiterOmni::meta);
E_TABLE_CLASS_RECORD(eSndEmiterAmb, eSndEmiter, eCreate<eSndEmiterAmb>, eSndEmiterAmb::meta);
E_TABLE_CLASS_RECORD(eSndEmiterBox, eSndEmiter, eCreate<eSndEmiterBox>, eSndEmiterBox::meta);
E_TABLE_CLASS_RECORD(eSndEmiterDir, eSndEmiterOmni, eCreate<eSndEmiterDir>, eSndEmiterDir::meta);

eSndEmiter::eSndEmiter() = default;

eSndEmiter::eSndEmiter(const eString& name) : eTransform(name) {}

eSndEmiter::eSndEmiter(const eSndEmiter& source, eCloner& cloner)
    : eTransform(source, cloner), _tracks(source._tracks), _attenuation(source._attenuation),
      _scale(source._scale), _stepSurface(source._stepSurface) {}

eSndEmiter::~eSndEmiter() = default;

void eSndEmiter::serialize(Archive& archive) {
    eTransform::serialize(archive);
    archive.serializeArray(_tracks);
    std::int32_t layout = 0;
    archive.serialize(layout);
    if (layout != 0)
        eErrorf("%s: ar.version() no longer supported. THIS SHOULD NEVER HAPPEN.", getTypeInfo()->name());
    serializeOwnFields(archive);
}

void eSndEmiter::restoreInitialState(eAnimate* animation) {
    eTransform::restoreInitialState(animation);
    _attenuation = 1.0f;
    _scale = 1.0f;
}

void eSndEmiter::removeSoundKeys() {
    _tracks.clear();
}

void eSndEmiter::uploadSamples() {}

int eSndEmiter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eSndEmiter>(e, "setEmiterScale", &eSndEmiter::setEmiterScale, ST_VOID, {ST_FLOAT});
        enumNativeMethod<eSndEmiter>(e, "setAttenuation", &eSndEmiter::setAttenuation, ST_VOID, {ST_FLOAT});
    }
    return eTransform::meta(object, msg);
}

void eSndEmiterOmni::serializeOwnFields(Archive& archive) {
    archive.serialize(_innerRange);
    archive.serialize(_outerRange);
}

void eSndEmiterBox::serializeOwnFields(Archive& archive) {
    archive.serializePoint3(inner);
    archive.serializePoint3(outer);
}

void eSndEmiterDir::serializeOwnFields(Archive& archive) {
    eSndEmiterOmni::serializeOwnFields(archive);
    archive.serialize(extra[0]);
    archive.serialize(extra[1]);
}
