// eTrack: one named range of frames of a model's animation ("walk" from frame 120 to 150) with
// its loop mode. An animation state (eAnimate) holds its tracks in an array; a track's index
// there is what play records and multi-controllers use. Counted object; main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>
#include <ostream>

// How a play record's frame runs through its range.
enum eLoopMode : std::int32_t {
    // From the range start to the range end, then stays there.
    LOOP_SINGLE = 0,
    // Wraps around the range.
    LOOP_REPEAT = 1,
    // The elapsed frame count itself, without bound.
    LOOP_QUARTZ = 2,
};

class eTrack : public eRefCounter {
    E_CLASS(eTrack)

    eTrack() = default;
    eTrack(const eString& name, float rangeStart, float rangeEnd, std::int32_t loopMode)
        : _name(name), _rangeStart(rangeStart), _rangeEnd(rangeEnd), _loopMode(loopMode) {}
    eTrack(const eTrack& source, eCloner& cloner)
        : eRefCounter(source, cloner), _name(source._name), _rangeStart(source._rangeStart),
          _rangeEnd(source._rangeEnd), _loopMode(source._loopMode), _alternate(source._alternate) {}

    // Name, range start, range end, loop mode (the alternate mark is not stored).
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eTrack(*this, cloner); }

    // "(name: walk, interval: (120, 150), LT: R) "
    void dumpLine(std::ostream& os) const;

    const eString& name() const noexcept { return _name; }
    float rangeStart() const noexcept { return _rangeStart; }
    float rangeEnd() const noexcept { return _rangeEnd; }
    std::int32_t loopMode() const noexcept { return _loopMode; }
    // Non-zero marks one of the per-model tracks of a motion.
    std::int32_t alternate() const noexcept { return _alternate; }
    void setAlternate(std::int32_t alternate) noexcept { _alternate = alternate; }

private:
    eString _name;
    float _rangeStart = 0.0f;
    float _rangeEnd = 0.0f;
    std::int32_t _loopMode = LOOP_QUARTZ;
    std::int32_t _alternate = 0;
};
