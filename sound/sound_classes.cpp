/*
 * Registers the sound classes with the class table and gives the scene code a way to reach
 * emitters through plain node pointers. bindSoundClasses does both, so nodes read afterwards can
 * have their samples loaded through the link.
 */
#include "sound/sound_classes.h"

#include "engine/scene/nodes/sound_emitter_link.h"
#include "lang/registration.h"
#include "sound/footstep_table.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "sound/sound_ctrl.h"

namespace {

// clang-format off
const eClassRegistration SOUND_CLASSES[] = {
    eRegistrationOf<eSndEmiter>(),
    eRegistrationOf<eSndEmiterOmni>(),
    eRegistrationOf<eSndEmiterAmb>(),
    eRegistrationOf<eSndEmiterBox>(),
    eRegistrationOf<eSndEmiterDir>(),
    eRegistrationOf<eTranslationTableItem>(),
    eRegistrationOf<eTranslationTable>(),
    eRegistrationOf<eSoundCallback>(),
    eRegistrationOf<eSpeechSoundCallback>(),
    eRegistrationOf<eNotLoopedSoundCallback>(),
    eRegistrationOf<eSoundCtrl>(),
};
// clang-format on

// The proxy pass loads the samples of the emitters it reaches, from the folders the actor loader gives.
class SampleUpload final : public eSoundEmitterLink {
public:
    // The link is handed nodes of any class; the cast yields null for one that is not an emitter,
    // which is then skipped, here and in the two methods below.
    void uploadSamples(eNode* node) override {
        if (auto* emitter = dynamic_cast<eSndEmiter*>(node))
            emitter->uploadSamples();
    }
    void setFolder(eNode* node, const char* folder) override {
        if (auto* emitter = dynamic_cast<eSndEmiter*>(node))
            emitter->setFolder(eString(folder));
    }
    void fillTrackGaps(eNode* node, int trackCount) override {
        if (auto* emitter = dynamic_cast<eSndEmiter*>(node))
            emitter->fillTrackGaps(trackCount);
    }
};

// Has static storage because the link is installed by address and must stay valid after
// bindSoundClasses returns.
SampleUpload theSampleUpload;

} // namespace

void bindSoundClasses() {
    ClassTable::bind(SOUND_CLASSES);
    setSoundEmitterLink(&theSampleUpload);
}
