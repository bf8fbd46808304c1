/*
 * Folds the actors' state into one running CRC-32 and hands the function that does it to the
 * per-frame digest. Each helper continues the checksum it is given by reference, so the result
 * depends on the order in which actors, nodes, histories and gadgets are visited as well as on
 * their values.
 */
#include "gadgets/hero/history_state.h"

#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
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

// Feeding the eight floats one by one fixes their order and keeps any padding in eSRP out of the
// checksum.
void addSRP(std::uint32_t& crc, const eSRP& srp) {
    addFloat(crc, srp.scale);
    for (float f : {srp.rotation.x, srp.rotation.y, srp.rotation.z, srp.rotation.w})
        addFloat(crc, f);
    for (float f : {srp.position.x, srp.position.y, srp.position.z})
        addFloat(crc, f);
}

// The nodes of the actor that a gadget turns or moves on top of their animation.
void addWrappedNodes(std::uint32_t& crc, Actor* actor) {
    eArray<eNode*> transforms;
    collectNodesByNameStartsWith(transforms, actor, eString(""), &eTransform::typeInfo);
    for (eNode* node : transforms) {
        auto* transform = static_cast<eTransform*>(node);
        // A transform without a controller, or with one of another kind, adds nothing.
        eCtrl<eSRP>* ctrl = transform->getSRPCtrl();
        if (ctrl &&
            (ctrl->isKindOf(&eExtraRotMultiCtrl::typeInfo) || ctrl->isKindOf(&eExtraPosMultiCtrl::typeInfo)))
            addSRP(crc, transform->getWorldSRP());
    }
}

} // namespace

std::uint32_t actorStateCrc() {
    std::uint32_t crc;
    crc32Reset(crc);
    std::uint8_t record[eHistory::REPLICA_CAPACITY];
    for (Actor* actor : theActors) {
        addSRP(crc, actor->getWorldSRP());
        addWrappedNodes(crc, actor);
        for (eHistory* history : eHistory::begun()) {
            if (history->owner() != actor)
                continue;
            // The buffer is shared by all histories; only the bytes just written are added, so
            // leftovers from a longer record do no harm.
            int size = history->writeReplica(record);
            crc32AddBytes(crc, record, size);
        }
        for (int i = 0; i < actor->gadgetCount(); ++i) {
            Gadget* gadget = actor->gadget(i);
            // Slots may be empty, and a pad gadget that names another owner is passed over.
            if (gadget && gadget->owner() == actor && gadget->isKindOf(&ePadGadget::typeInfo))
                crc32AddWord(crc, static_cast<ePadGadget*>(gadget)->padState);
        }
    }
    // The seed enters once, after the actors, so runs that drew random numbers differently can be
    // told apart while their actors still agree.
    crc32AddWord(crc, randomSeed);
    crc32Finish(crc);
    return crc;
}

// The variable name is repeated in the constructor of eActorStateDigest; change both together.
void installActorStateDigest(eApplication& application) {
    installFrameDigest<eActorStateDigest>(application, "QUILL_ACTORSTATE");
}
