#include "sound/sound_classes.h"

#include "engine/scene/scene_passes.h"
#include "lang/registration.h"
#include "sound/snd_emiter.h"

namespace {

// clang-format off
const eClassRegistration SOUND_CLASSES[] = {
    eRegistrationOf<eSndEmiter>(),
    eRegistrationOf<eSndEmiterOmni>(),
    eRegistrationOf<eSndEmiterAmb>(),
    eRegistrationOf<eSndEmiterBox>(),
    eRegistrationOf<eSndEmiterDir>(),
};
// clang-format on

void uploadSamplesOf(eNode* node) {
    if (auto* emitter = dynamic_cast<eSndEmiter*>(node))
        emitter->uploadSamples();
}

} // namespace

void bindSoundClasses() {
    ClassTable::bind(SOUND_CLASSES);
    proxyLoadHooks.uploadSoundEmitterSamples = uploadSamplesOf;
}
