// Block-index controllers pick the pair of morph targets a mesh shows and the blend between
// them from the frame an animation is at. eBlockIndexCtrl holds one track's frame intervals, each
// labelled with a target id; between two intervals the targets blend linearly across the gap.
// eMultiBlockIndexCtrl holds one per track of a pivot and asks the one of the track playing
// newest. Neither is a controller of the eCtrl tree. The pivot lives in the scene above this
// library: a link installed at start-up gives its animation state. Main thread only.
#pragma once

#include "engine/anim/animate.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>

struct eBlockRange {
    std::int32_t targetID;
    float reservedA; // passes through archives only
    float intervalStart;
    float intervalEnd;
    std::int32_t reservedB; // passes through archives only
};
static_assert(sizeof(eBlockRange) == 20);

class eBlockIndexCtrl : public eRefCounter {
    E_CLASS(eBlockIndexCtrl)

    eBlockIndexCtrl() = default;

    // The range count, then each range's five fields; reading drops the old ranges.
    void serialize(Archive& archive) override;

    // The targets and blend at the frame; false without ranges or for a frame past the end of
    // a range the walk cannot place.
    bool lookup(std::int32_t& targetA, std::int32_t& targetB, float& blend, float frame) const;

    void addBlock(const eBlockRange& block) { _blocks.push(block); }
    int blockCount() const noexcept { return _blocks.count(); }
    const eBlockRange& block(int index) const noexcept { return _blocks[index]; }

private:
    eArray<eBlockRange> _blocks;
};

class eMultiBlockIndexCtrl : public eRefCounter {
    E_CLASS(eMultiBlockIndexCtrl)

    eMultiBlockIndexCtrl() = default;

    // The perTrack count, one reference per entry (null allowed), then the pivot.
    void serialize(Archive& archive) override;

    // The lookup of the newest play record's track at its frame; false when that track has no
    // controller (perTrack too short included) or there is no animation state.
    bool lookup(std::int32_t& targetA, std::int32_t& targetB, float& blend) const;

    eArray<eRef<eBlockIndexCtrl>>& perTrack() noexcept { return _perTrack; }
    eObject* pivot() const noexcept { return _pivot; }
    void setPivot(eObject* pivot) noexcept { _pivot = pivot; }

private:
    eArray<eRef<eBlockIndexCtrl>> _perTrack;
    // Not counted: the pivot holds the mesh that holds this controller.
    eObject* _pivot = nullptr;
};

// The animation state of a pivot, or of the current scene for null; null when there is none.
using ePivotAnimationLink = const eAnimate* (*)(eObject* pivot);
void setPivotAnimationLink(ePivotAnimationLink link) noexcept;
