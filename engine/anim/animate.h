// eAnimate: the animation state that every pivot (and so every actor and scene) carries: which
// of its tracks are playing, at which frame, blended with which weight, at which rate. Time is
// counted in frames of 1/30 s. Playing keeps a ring of four play records: a new record blends
// in over its blend time while the older ones keep running under it, and once its blend is
// complete the older records are dropped. The state holds one reference to each track. Main
// thread only; embedded by value in its owner.
#pragma once

#include "engine/anim/track.h"
#include "lang/array.h"
#include "lang/frame_timer.h"
#include "lang/ref.h"

#include <cstdint>
#include <ostream>

class Archive;

// One of the four play records of an animation state.
struct ePlayRecord {
    std::int32_t trackIndex = 0;
    // Always 1; stored, not otherwise used.
    float reserved = 1.0f;
    // Frames played since the record's start point.
    float elapsed = 0.0f;
    // The frame inside the range, what controllers evaluate, and its value before the last update.
    float frame = 0.0f;
    float prevFrame = 0.0f;
    // The unwrapped frame (range start + elapsed; for LOOP_QUARTZ elapsed itself).
    float outerFrame = 0.0f;
    float prevOuterFrame = 0.0f;
    // Frames over which the record blends in (0 or less: at once), from elapsed == blendOrigin.
    float blendTime = 0.0f;
    float blendOrigin = 0.0f;
    // Blend weight in [0, 1].
    float weight = 0.0f;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    std::int32_t loopMode = LOOP_SINGLE;
    // The ease parameters of the weight curve.
    float easeFrom = 0.0f;
    float easeTo = 0.0f;
};

class eAnimate {
public:
    static constexpr int RECORD_COUNT = 4;
    static constexpr float FRAMES_PER_SECOND = E_FRAMES_PER_SECOND;

    // One unbounded record of track 0, running.
    eAnimate();

    // No records, then playUnbounded(0, 0).
    void reset();
    // Starts a track with its own range and loop mode. A blend time of exactly 0 replaces every
    // record; an index without a track plays the unbounded range (0, 0) of an empty track.
    void play(int trackIndex, float blendTime, float elapsed, float blendOrigin);
    void playRange(int trackIndex, float blendTime, float elapsed, float blendOrigin, float rangeStart,
                   float rangeEnd, float easeFrom, float easeTo, std::int32_t loopMode);
    // Range (0, 1e30), LOOP_QUARTZ; always replaces every record.
    void playUnbounded(int trackIndex, float blendTime);
    // The new head record (the former oldest when the ring was full); reset leaves it the only one.
    ePlayRecord& pushPlayRecord(bool reset);

    // Advances by step frames at the current rate.
    void update(float step);
    // The owner's form: the time and the outer animation state are not read here.
    void update(float step, float, const eAnimate*) { update(step); }

    // The rate of this moment (a blend toward the target rate ends when its time is over).
    float getRate();
    // blendTime 0: at once.
    void setRate(float rate, float blendTime);
    void setFrameStep(float frames) noexcept { _frameStep = frames; }
    // Seconds advanced by the updates since the state was made or restarted: the clock of
    // blended script values.
    float time() const noexcept { return _seconds; }
    // Frames advanced by the last update (step x rate).
    float frameStep() const noexcept { return _frameStep; }
    // Puts the animation at a frame (the outer time and the oldest record).
    void setFrame(float frame);
    // Back to the start: rate 1, outer clock running from 0, track 0 from the start frame; frozen
    // afterwards unless it plays on restart.
    void restart();
    // The first track whose name is name or begins with name and '-'; -1 when none.
    int findTrack(const eString& name) const;
    // The head record has a bounded loop mode and has played its whole range.
    bool isAtEnd() const;
    // Moved away from its start: true only when it does not play on restart, runs at rate 1 and
    // has more than one record, or plays a track other than 0, or is not at the start frame.
    bool isDisplaced();
    // Puts one record back to the start of its range with full weight.
    static void rewindRecord(ePlayRecord& record);

    // The archive form; the tracks are left out of state-only archives. A count of play records
    // outside 1..4 is an error naming the archive.
    void serialize(Archive& archive);
    // "Animate: [rate: 1, startFrame: 0]" and one line per record, oldest first.
    void dump(std::ostream& os);
    void dumpTracks(std::ostream& os) const;

    int trackCount() const noexcept { return _tracks.count(); }
    eTrack* track(int index) const noexcept { return _tracks[index]; }
    void addTrack(eTrack* track) { _tracks.pushRef(track); }
    void clearTracks() { _tracks.clear(); }

    int activeCount() const noexcept { return _activeCount; }
    int headIndex() const noexcept { return _head; }
    ePlayRecord& head() noexcept { return _records[_head]; }
    const ePlayRecord& head() const noexcept { return _records[_head]; }
    // The i-th active record, oldest first.
    ePlayRecord& active(int i) noexcept { return _records[activeIndex(i)]; }
    const ePlayRecord& active(int i) const noexcept { return _records[activeIndex(i)]; }

    // The owning pivot does not advance a frozen (paused) animation.
    bool isFrozen() const noexcept { return _frozen; }
    void setFrozen(bool frozen) noexcept { _frozen = frozen; }
    bool playsOnRestart() const noexcept { return _playOnRestart; }
    void setPlayOnRestart(bool on) noexcept { _playOnRestart = on; }
    float startFrame() const noexcept { return _startFrame; }
    void setStartFrame(float frame) noexcept { _startFrame = frame; }

    // The outer clock: frames accumulated while it runs.
    float outerTime() const noexcept { return _outerTime; }
    void setOuterTime(float frames) noexcept { _outerTime = frames; }
    bool isOuterRunning() const noexcept { return _outerRunning; }
    void setOuterRunning(bool running) noexcept { _outerRunning = running; }
    void restartOuter() noexcept {
        _outerTime = 0.0f;
        _outerRunning = true;
    }

private:
    int activeIndex(int i) const noexcept {
        return (_head - _activeCount + 1 + i + 2 * RECORD_COUNT) % RECORD_COUNT;
    }
    void initRecord(ePlayRecord& record, int trackIndex, float blendTime, float elapsed,
                    std::int32_t loopMode, float rangeStart, float rangeEnd, float blendOrigin, float step);
    void serializeRecord(Archive& archive, ePlayRecord& record);
    void dumpRecord(std::ostream& os, const ePlayRecord& record) const;

    eArray<eRef<eTrack>> _tracks;
    ePlayRecord _records[RECORD_COUNT];
    bool _frozen = false;
    float _frameStep = 1.0f;
    float _seconds = 0.0f;
    float _outerTime = 0.0f;
    float _rateFrom = 1.0f;
    float _rateTo = 1.0f;
    float _rateElapsed = 0.0f;
    float _rateDuration = 0.0f;
    float _startFrame = 0.0f;
    bool _playOnRestart = true;
    bool _outerRunning = false;
    std::int32_t _activeCount = 0;
    std::int32_t _head = 0;
};
