// What the edge and ceiling hanging tests share: a camera target that records what it is told,
// installed as every actor's camera target while it lives, a network client's game, and a ledge
// edge among the colliders.
#pragma once

#include "engine/app/net_link.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/nodes/geo_edge.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/camera_target_link.h"

#include <vector>

class RecordingCameraTarget : public eCameraTargetLink {
public:
    RecordingCameraTarget() {
        current() = this;
        setCameraTargetFinder([](Actor*, State*) -> eCameraTargetLink* { return current(); });
    }
    ~RecordingCameraTarget() {
        current() = nullptr;
        setCameraTargetFinder(nullptr);
    }
    void fixHeight(const ePoint3& point) override { held.push_back(point.z); }
    void releaseHeight() override { ++releases; }
    float heightOffset() const override { return offset; }

    std::vector<float> held;
    int releases = 0;
    float offset = 0.0f;

private:
    static RecordingCameraTarget*& current() {
        static RecordingCameraTarget* installed = nullptr;
        return installed;
    }
};

// A network game in which this machine is a client.
class ClientGame : public eMPGameLink {
public:
    int netIndex() const override { return 1; }
    bool isHost() const override { return false; }
};

// An edge from a to b below frame, made a collider of box.
inline eGeoEdge* addLedgeEdge(eTransform* frame, eALBox* box, const ePoint3& a, const ePoint3& b) {
    auto* edge = new eGeoEdge;
    edge->setName(eString("ledge"));
    edge->edgePoints = pointArray({a, b});
    edge->setNoCollideFlags(0);
    edge->invalidateBox();
    frame->attachChild(edge);
    const float bounds[6] = {-5000, -5000, -5000, 5000, 5000, 5000};
    new eALBox(edge, bounds);
    box->addCollider(edge->getALBox());
    return edge;
}
