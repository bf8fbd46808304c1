/*
 * Reduces the present state of all pooled eggs and owned balls to one checksum, so that a
 * difference between two runs shows up as a different number. The checksum depends on order:
 * pools, eggs and balls must be visited in the same sequence in both runs.
 */
#include "gadgets/items/item_state.h"

#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/sphere_physics.h"
#include "lang/crc32.h"
#include "script/runtime/actor/actor.h"

#include <cstring>

namespace {

// Takes the exact bit pattern, so even 0.0 and -0.0 give different checksums.
void addFloat(std::uint32_t& crc, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    crc32AddWord(crc, bits);
}

void addPoint(std::uint32_t& crc, const ePoint3& p) {
    addFloat(crc, p.x);
    addFloat(crc, p.y);
    addFloat(crc, p.z);
}

} // namespace

std::uint32_t itemStateCrc() {
    std::uint32_t crc;
    crc32Reset(crc);
    for (eEggsFactory* pool : eEggsFactory::loadedPools())
        for (int i = 0; i < pool->eggCount(); ++i) {
            Actor* egg = pool->getIthEgg(i);
            addPoint(crc, egg->getLocalSRP().position);
            // Widening with the sign first makes a slot of -2 always enter as 0xFFFFFFFE.
            crc32AddWord(crc, std::uint32_t(std::int32_t(egg->itemSlot())));
            crc32AddWord(crc, pool->freeFlag(i));
        }
    eSphereBasedPhysics::forEach([&crc](eSphereBasedPhysics& ball) {
        Actor* owner = ball.owner();
        // A ball without an owner adds nothing.
        if (!owner)
            return;
        addPoint(crc, owner->getLocalSRP().position);
        addPoint(crc, ball.velocity);
        crc32AddWord(crc, std::uint32_t(std::int32_t(owner->itemSlot())));
    });
    crc32Finish(crc);
    return crc;
}

void installItemStateDigest(eApplication& application) {
    installFrameDigest<eItemStateDigest>(application, "QUILL_ITEMSTATE");
}
