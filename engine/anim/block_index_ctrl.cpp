/*
 * Turns an animation frame into two morph target ids and the blend between them. The multi-track
 * lookup gets the animation state through an installed function pointer, takes track index and
 * frame from its head record and passes the frame to that track's interval list. The interval walk
 * relies on ranges stored in ascending order.
 */
#include "engine/anim/block_index_ctrl.h"

#include "lang/archive.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eBlockIndexCtrl, eRefCounter, eCreate<eBlockIndexCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eMultiBlockIndexCtrl, eRefCounter, eCreate<eMultiBlockIndexCtrl>, noMsgHandler);

namespace {

// Null until a link is installed; until then the multi-track lookup returns false.
ePivotAnimationLink thePivotAnimation = nullptr;

} // namespace

void setPivotAnimationLink(ePivotAnimationLink link) noexcept {
    thePivotAnimation = link;
}

void eBlockIndexCtrl::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    // 20 is the archived size of one range: five fields of four bytes.
    archive.serializeArray(_blocks, 20, [&archive](eBlockRange& block) {
        archive.serialize(block.targetID);
        archive.serialize(block.reservedA);
        archive.serialize(block.intervalStart);
        archive.serialize(block.intervalEnd);
        archive.serialize(block.reservedB);
    });
}

bool eBlockIndexCtrl::lookup(std::int32_t& targetA, std::int32_t& targetB, float& blend, float frame) const {
    const int n = _blocks.count();
    // The outputs stay untouched here, so a caller must test the result before using them.
    if (n == 0)
        return false;
    blend = 0.0f;
    // Ahead of the first range both targets are 0, whatever id that range carries.
    if (frame < _blocks[0].intervalStart) {
        targetA = targetB = 0;
        return true;
    }
    // The last target holds from its start onward; its intervalEnd sets no limit.
    if (frame >= _blocks[n - 1].intervalStart) {
        targetA = targetB = _blocks[n - 1].targetID;
        return true;
    }
    for (int i = 0; i < n; ++i) {
        const eBlockRange& p = _blocks[i];
        if (frame < p.intervalEnd) {
            targetA = targetB = p.targetID;
            return true;
        }
        if (i + 1 == n)
            break;
        const eBlockRange& next = _blocks[i + 1];
        if (frame < next.intervalStart) {
            targetA = p.targetID;
            targetB = next.targetID;
            // With p ending at 10 and next starting at 14, frame 11 gives 0.25. The two tests
            // above put the frame inside the gap, so the divisor is positive.
            blend = (frame - p.intervalEnd) / (next.intervalStart - p.intervalEnd);
            return true;
        }
    }
    return false;
}

void eMultiBlockIndexCtrl::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializeArray(_perTrack);
    archive.serializeObject(_pivot);
}

bool eMultiBlockIndexCtrl::lookup(std::int32_t& targetA, std::int32_t& targetB, float& blend) const {
    const eAnimate* animation = thePivotAnimation ? thePivotAnimation(_pivot) : nullptr;
    if (!animation)
        return false;
    const ePlayRecord& record = animation->head();
    if (record.trackIndex < 0 || record.trackIndex >= _perTrack.count() || !_perTrack[record.trackIndex])
        return false;
    return _perTrack[record.trackIndex]->lookup(targetA, targetB, blend, record.frame);
}
