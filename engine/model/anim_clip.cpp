#include "engine/model/anim_clip.h"

#include "engine/model/base_and_clips.h"
#include "lang/archive.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/option_text.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eAnimClip, eRefCounter, eCreate<eAnimClip>, eAnimClip::meta);

int eAnimClip::meta(eObject*, eMsg* msg) {
    if (msg->name() != "parseOption")
        return -1;
    eString option;
    if (!optionText(msg, option) || !option.startsWith("-wii"))
        return -1;
    setWiiBaseSkins(true);
    return 1;
}

void eAnimClip::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    const bool withSound = archive.version() >= SOUND_VERSION;
    // A name, two references and maybe a third: at least 12 bytes an entry.
    std::int32_t count = std::int32_t(entries.size());
    archive.serializeCount(count, withSound ? 16 : 12);
    if (archive.isReading())
        entries.assign(std::size_t(count), eAnimClipEntry());
    for (eAnimClipEntry& entry : entries) {
        archive.serializeString(entry.nodeName);
        archive.serializeRef(entry.srpCtrl);
        archive.serializeRef(entry.visCtrl);
        if (withSound)
            archive.serializeRef(entry.soundCtrl);
    }
    archive.serialize(rangeStart);
    archive.serialize(rangeEnd);
    // Frames are counted in whole numbers from the range, so it must be one that an int holds.
    constexpr float LARGEST_FRAME = 1.0e7f;
    if (archive.isReading() &&
        !(std::fabs(rangeStart) <= LARGEST_FRAME && std::fabs(rangeEnd) <= LARGEST_FRAME))
        eErrorf("%s: eAnimClip's frame range %g to %g is not a range of frames.", archive.name(),
                double(rangeStart), double(rangeEnd));
}
