/*
 * Reads and writes a fog's fields through one shared sequence of calls, so their order is the
 * archive layout and must not change.
 */
#include "engine/scene/nodes/fog_env.h"

#include "lang/archive.h"
#include "lang/registration.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eFogEnv, eRefCounter, eCreate<eFogEnv>, noMsgHandler);

void eFogEnv::serialize(Archive& archive) {
    archive.serialize(color.x);
    archive.serialize(color.y);
    archive.serialize(color.z);
    archive.serialize(start);
    archive.serialize(end);
    if (archive.version() >= 119) {
        archive.serialize(max);
        max = std::clamp(max, 0.0f, 1.0f);
    } else if (archive.isReading()) {
        // Replaces whatever amount the object held, since the older data carries none.
        max = 1.0f;
    }
}
