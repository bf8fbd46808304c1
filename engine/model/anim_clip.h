// eAnimClip: one motion of an actor model as a clip archive (".eclip") holds it: per animated
// node, the controllers that motion drives, and the clip's frame range. Clips are shared
// through theFactory; the controllers plugged into actors keep their own references. Reading
// checks the entry count against the bytes left and each controller's class; archives before
// version 159 carry no sound controllers. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <vector>

struct eAnimClipEntry {
    eString nodeName;
    eRef<eSRPCtrl> srpCtrl;
    eRef<eFloatCtrl> visCtrl;
    // A sound controller, for a sound emitter node.
    eRef<eCtrlBase> soundCtrl;
};

class eAnimClip : public eRefCounter {
    E_CLASS(eAnimClip)

    // The first archive version whose entries carry a sound controller.
    static constexpr int SOUND_VERSION = 159;

    eAnimClip() = default;

    void serialize(Archive& archive) override;

    // Takes "-wii" (and lets the other classes see it too): skins of that target from then on.
    static int meta(eObject* object, eMsg* msg);

    std::vector<eAnimClipEntry> entries;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
};
