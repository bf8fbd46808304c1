/*
 * Dead-reckons actors between packets: take restarts an actor's motion from its received record,
 * and coast extrapolates from there, counting frames until the next take.
 */
#include "game/framework/net/net_smoothing.h"

#include "engine/anim/animate.h"

void eNetSmoothing::take(int index, const eNetActorRecord& record) noexcept {
    eNetActorMotion& m = _motion[std::size_t(index)];
    for (int i = 0; i < 3; ++i) {
        m.position[i] = record.position[i];
        m.velocity[i] = record.velocity[i];
    }
    rebuildRotation(record.rotation, m.rotation);
    m.frames = 0;
}

bool eNetSmoothing::coast(int index, float step, float position[3]) noexcept {
    eNetActorMotion& m = _motion[std::size_t(index)];
    if (m.velocity[0] == 0 && m.velocity[1] == 0 && m.velocity[2] == 0)
        return false;
    // Velocity is per 1/30 s frame, so a step of 0.1 s counts as 3 frames.
    m.frames += step * eAnimate::FRAMES_PER_SECOND;
    for (int i = 0; i < 3; ++i)
        position[i] = m.position[i] + m.velocity[i] * m.frames;
    return true;
}
