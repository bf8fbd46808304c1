/*
 * Archives the packet's fields, with the point written only when the mode uses one.
 */
#include "engine/scene/nodes/camera_zone_packet.h"

#include "lang/archive.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eCameraZonePacket, eRefCounter, eCreate<eCameraZonePacket>, nullptr);

namespace {

// Archives before this one have no point mode and no point.
constexpr int POINT_MODE_VERSION = 128;

} // namespace

void eCameraZonePacket::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serialize(optimalHeight);
    archive.serialize(optimalDistance);
    if (archive.version() < POINT_MODE_VERSION) {
        if (archive.isReading())
            pointMode = 0;
        return;
    }
    archive.serialize(pointMode);
    // The mode just read decides whether three floats follow, so it must come before them; with
    // mode 0 the point keeps its previous value.
    if (pointMode != 0) {
        archive.serialize(point.x);
        archive.serialize(point.y);
        archive.serialize(point.z);
    }
}
