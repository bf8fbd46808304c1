/*
 * Condenses the state of the enemies, semaphores, groups, followers and random generator into one
 * checksum, which the digest writes once per tick with a frame number. Two runs can then be
 * compared line by line, and the first differing line tells the frame where they parted.
 */
#include "gadgets/ai/ai_state.h"

#include "engine/app/frame_digest.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "lang/crc32.h"
#include "lang/random.h"
#include "script/runtime/actor/actor.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Adds the exact bit pattern, so a difference in the last bit of a float already changes the
// checksum.
void addFloat(std::uint32_t& crc, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    crc32AddWord(crc, bits);
}

} // namespace

// The order in which values are added is part of the result: reordering them changes every
// checksum, even for equal states.
std::uint32_t aiStateCrc(const eGroupManager& manager) {
    std::uint32_t crc;
    crc32Reset(crc);
    for (int i = 0; i < manager.recordCount(); ++i) {
        const eGroupManager::EnemyRecord& r = manager.recordAt(i);
        if (!r.actor)
            continue;
        const eSRP& srp = r.actor->getWorldSRP();
        for (float f : {srp.position.x, srp.position.y, srp.position.z, quatYaw(srp.rotation)})
            addFloat(crc, f);
        // A record without a controller counts as group -1.
        crc32AddWord(crc, std::uint32_t(r.ctrl ? r.ctrl->group : -1));
        crc32AddWord(crc, std::uint32_t(r.state));
        crc32AddWord(crc, std::uint32_t(r.kind));
        crc32AddWord(crc, std::uint32_t(r.reserve));
    }
    for (const eGroupManager::Semaphore& s : manager.semaphores()) {
        crc32AddBytes(crc, s.name.c_str(), int(std::strlen(s.name.c_str())));
        std::uint32_t bits = 0;
        // Group g takes bit g, so a semaphore set for groups 0 and 2 adds the word 5.
        for (int g = 0; g < eGroupManager::MAX_GROUPS; ++g)
            bits |= std::uint32_t(s.state[g]) << g;
        crc32AddWord(crc, bits);
    }
    for (int g = 0; g < eGroupManager::MAX_GROUPS; ++g)
        crc32AddWord(crc, std::uint32_t(manager.attackCount(g)));
    // The followers that walk, where they stand and what they are doing; none adds nothing.
    for (const eFollowLeader* f : eFollowLeader::all()) {
        const Actor* me = f->owner();
        if (!me)
            continue;
        const eSRP& srp = me->getWorldSRP();
        for (float v : {srp.position.x, srp.position.y, srp.position.z, quatYaw(srp.rotation)})
            addFloat(crc, v);
        crc32AddWord(crc, std::uint32_t(f->gotoFlag) | std::uint32_t(f->attacking) << 1 |
                              std::uint32_t(f->swimming) << 2 | std::uint32_t(f->circling) << 3 |
                              std::uint32_t(f->reachable) << 4);
    }
    // The seed reveals a surplus random draw even before it has moved anyone.
    crc32AddWord(crc, randomSeed);
    crc32Finish(crc);
    return crc;
}

// The frame number advances even while the file is off; the first tick after a restart is frame 0.
void eAIStateDigest::onPostTick() {
    if (_file.isOn())
        _file.write(_frame, aiStateCrc(theGroupManager));
    ++_frame;
}

void installAIStateDigest(eApplication& application) {
    installFrameDigest<eAIStateDigest>(application, "QUILL_AISTATE");
}
