// eAlternativeProjection: a group whose children are drawn with clip distances (and optionally a
// field of view) of their own, given to the current observer for the duration of the draw and
// then taken back; distant scenery such as a sky gets a far plane beyond the level's. eDepthless
// draws its children without depth test or depth writes, and leaves the depth states on
// (less-or-equal) afterwards. Neither field is archived: both serialise as eGroup. Depth states
// reach the draw layer through eDepthStateLink, which the renderer installs; without it they are
// left alone. Main thread only.
#pragma once

#include "engine/scene/core/group.h"

class eDepthStateLink {
public:
    virtual ~eDepthStateLink();
    // Depth test, depth writes and the comparison (Direct3D numbers); nothing here.
    virtual void setDepthState(bool test, bool write, int compare);
    // Clears the depth buffer of the target drawn into; nothing here.
    virtual void clearDepthBuffer();
};

// The installed link, or the one that does nothing.
eDepthStateLink& depthStateLink();
// Not owned; null goes back to the one that does nothing.
void setDepthStateLink(eDepthStateLink* link);

class eAlternativeProjection : public eGroup {
    E_CLASS(eAlternativeProjection)

    eAlternativeProjection() = default;
    eAlternativeProjection(const eAlternativeProjection& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override { return new eAlternativeProjection(*this, cloner); }

    // The children under the group's projection; the observer's own afterwards. Without a current
    // observer the children draw as they are.
    void draw(eSceneDraw& context) override;

    void setProjectionFov(float degrees) { fov = degrees; }
    void setProjectionFar(float distance) { zFar = distance; }
    void setProjectionNear(float distance) { zNear = distance; }
    void setClearDepth() { clearDepth = 1; }

    // 0 keeps the observer's.
    float fov = 0.0f;
    float zFar = 100000.0f;
    // 0 keeps the observer's.
    float zNear = 0.0f;
    std::uint8_t clearDepth = 0;
};

class eDepthless : public eAlternativeProjection {
    E_CLASS(eDepthless)

    eDepthless() = default;
    eDepthless(const eDepthless& source, eCloner& cloner) : eAlternativeProjection(source, cloner) {}
    eObject* clone(eCloner& cloner) override { return new eDepthless(*this, cloner); }

    void draw(eSceneDraw& context) override;
};
