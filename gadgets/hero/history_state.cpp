#include "gadgets/hero/history_state.h"

#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/crc32.h"
#include "lang/random.h"
#include "script/runtime/actor/actor.h"

#include <cstring>

namespace {

void addFloat(std::uint32_t& crc, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    crc32AddWord(crc, bits);
}

} // namespace

std::uint32_t actorStateCrc() {
    std::uint32_t crc;
    crc32Reset(crc);
    std::uint8_t record[eHistory::REPLICA_CAPACITY];
    for (Actor* actor : theActors) {
        const eSRP& srp = actor->getWorldSRP();
        addFloat(crc, srp.scale);
        for (float f : {srp.rotation.x, srp.rotation.y, srp.rotation.z, srp.rotation.w})
            addFloat(crc, f);
        for (float f : {srp.position.x, srp.position.y, srp.position.z})
            addFloat(crc, f);
        for (eHistory* history : eHistory::begun()) {
            if (history->owner() != actor)
                continue;
            int size = history->writeReplica(record);
            crc32AddBytes(crc, record, size);
        }
        for (int i = 0; i < actor->gadgetCount(); ++i) {
            Gadget* gadget = actor->gadget(i);
            if (gadget && gadget->owner() == actor && gadget->isKindOf(&ePadGadget::typeInfo))
                crc32AddWord(crc, static_cast<ePadGadget*>(gadget)->padState);
        }
    }
    crc32AddWord(crc, randomSeed);
    crc32Finish(crc);
    return crc;
}

void installActorStateDigest(eApplication& application) {
    installFrameDigest<eActorStateDigest>(application, "QUILL_ACTORSTATE");
}
