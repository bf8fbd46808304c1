// eNetSmoothing: a client's motion record per actor (position, rotation, velocity in units per
// 1/30 s frame, and the frames since its state last arrived). An actor that a frame's packets do
// not carry coasts from its last received position along its last velocity; one that stands
// still is left alone. Sized per level; main thread only.
#pragma once

#include "game/framework/net/net_records.h"

#include <vector>

struct eNetActorMotion {
    float position[3] = {};
    float rotation[4] = {0, 0, 0, 1};
    float velocity[3] = {};
    float frames = 0;
};

class eNetSmoothing {
public:
    void resize(int actors) { _motion.assign(std::size_t(actors), eNetActorMotion()); }
    int size() const noexcept { return int(_motion.size()); }
    // The actor's state arrived (or the level restarted with it): it is where the record says.
    void take(int index, const eNetActorRecord& record) noexcept;
    // One frame of step seconds passed without the actor's state; returns false when the actor
    // does not move, else true with its coasted position in position.
    bool coast(int index, float step, float position[3]) noexcept;
    const eNetActorMotion& motion(int index) const { return _motion[std::size_t(index)]; }

private:
    std::vector<eNetActorMotion> _motion;
};
