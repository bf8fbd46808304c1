// The hint a camera zone sends with the game camera's "enterCameraZone" message: a point mode
// (0 no point; 1 to 3 how the point steers the heading), an optimal height and distance, and a
// point in the zone node's space. Only the camera gives the words meaning; this stores them.
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>

class eCameraZonePacket : public eRefCounter {
    E_CLASS(eCameraZonePacket)

    eCameraZonePacket() = default;
    eCameraZonePacket(const eCameraZonePacket& source, eCloner& cloner)
        : eRefCounter(source, cloner), pointMode(source.pointMode), optimalHeight(source.optimalHeight),
          optimalDistance(source.optimalDistance), point(source.point) {}

    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eCameraZonePacket(*this, cloner); }

    std::int32_t pointMode = 0;
    float optimalHeight = 0.0f;
    float optimalDistance = 0.0f;
    // Meaningful only while pointMode is non-zero.
    ePoint3 point;
};
