/*
 * Plays animation tracks through a ring of play records, where each new record blends in over the
 * older ones. The play functions push a record at the head and fill it. update() then advances the
 * records from newest to oldest and drops those hidden beneath a completed blend. A playback rate,
 * which can itself be blended, scales the step before it reaches the records. Serialization and
 * the dumps go through the active records from the oldest on.
 */
#include "engine/anim/animate.h"

#include "lang/archive.h"
#include "lang/math/geometry.h"
#include "platform/fatal_error.h"

#include <cmath>
#include <iomanip>

namespace {

constexpr float UNBOUNDED_END = 1e30f;

// The step of the frame ring, wrapping negative differences too.
int ringIndex(int i) {
    // C++ gives -1 % n as -1; adding n and taking the remainder again yields n - 1, the last slot.
    return ((i % eAnimate::RECORD_COUNT) + eAnimate::RECORD_COUNT) % eAnimate::RECORD_COUNT;
}

// Advances one record by step frames; true when its blend is complete.
bool advance(ePlayRecord& r, float step) {
    // The old values are saved before anything moves, so each pair of previous and current frame
    // spans exactly this step.
    r.prevFrame = r.frame;
    r.prevOuterFrame = r.outerFrame;
    r.elapsed += step;
    bool complete;
    // The absolute value lets a blend progress when time runs backwards too. With blendTime 10 and
    // blendOrigin 20, an elapsed of 25 or of 15 gives u = 0.5.
    float u = r.blendTime > 0.0f ? std::fabs(r.elapsed - r.blendOrigin) / r.blendTime : 1.0f;
    if (r.blendTime <= 0.0f || u >= 1.0f) {
        r.weight = 1.0f;
        complete = true;
    } else {
        r.weight = easeInOut(u, r.easeFrom, r.easeTo);
        complete = false;
    }
    float length = r.rangeEnd - r.rangeStart;
    switch (r.loopMode) {
    case LOOP_SINGLE:
        // outerFrame runs on while frame stops at the end: in the range 10 to 30, an elapsed of 25
        // gives outerFrame 35 and frame 30.
        r.outerFrame = r.rangeStart + r.elapsed;
        r.frame = r.elapsed > length ? r.rangeEnd : r.rangeStart + r.elapsed;
        break;
    case LOOP_REPEAT:
        if (length != 0.0f) {
            float wrapped = std::fmod(r.elapsed, length);
            // fmod keeps the sign of elapsed. In the range 10 to 30, an elapsed of 45 wraps to 5
            // and gives frame 15; -5 becomes 15 and gives frame 25.
            if (wrapped < 0.0f)
                wrapped += length;
            r.frame = r.rangeStart + wrapped;
            r.outerFrame = r.rangeStart + r.elapsed;
        } else {
            // fmod by a zero length would give NaN, so an empty range stays on its start.
            r.frame = r.outerFrame = r.rangeStart;
        }
        break;
    default:
        // Updates do not add the range start, unlike the record's set-up.
        r.frame = r.outerFrame = r.elapsed;
        break;
    }
    return complete;
}

} // namespace

eAnimate::eAnimate() {
    reset();
}

void eAnimate::reset() {
    _activeCount = 0;
    _head = 0;
    playUnbounded(0, 0.0f);
}

// Makes the next slot the head and returns it with its old contents, so the caller must fill it at
// once. With reset, the older records are dropped just by setting the count to one. When the ring
// is full the count stays, and the oldest record's slot is reused.
ePlayRecord& eAnimate::pushPlayRecord(bool reset) {
    if (reset) {
        _activeCount = 1;
    } else if (_activeCount == RECORD_COUNT) {
        // The record after the one about to be overwritten becomes the oldest: it carries the
        // whole blend beneath the new record.
        ePlayRecord& next = _records[ringIndex(_head + 2)];
        next.weight = 1.0f;
        next.blendTime = 0.0f;
    } else {
        ++_activeCount;
    }
    _head = ringIndex(_head + 1);
    return _records[_head];
}

void eAnimate::initRecord(ePlayRecord& r, int trackIndex, float blendTime, float elapsed,
                          std::int32_t loopMode, float rangeStart, float rangeEnd, float blendOrigin,
                          float step) {
    r.trackIndex = trackIndex;
    r.blendTime = blendTime;
    r.elapsed = elapsed;
    r.blendOrigin = blendOrigin;
    r.rangeStart = rangeStart;
    r.rangeEnd = rangeEnd;
    r.loopMode = loopMode;
    r.reserved = 1.0f;
    r.easeFrom = r.easeTo = 0.0f;
    // This first weight is linear; the next advance() replaces it with the eased one, or with 1
    // once the blend is complete.
    r.weight = blendTime > 0.0f ? std::min((elapsed - blendOrigin) / blendTime, 1.0f) : 1.0f;
    r.outerFrame = rangeStart + elapsed;
    r.prevOuterFrame = r.outerFrame - step;
    float length = rangeEnd - rangeStart;
    float wrapped = elapsed;
    // The wrap applies at the start for LOOP_SINGLE too.
    if (loopMode != LOOP_QUARTZ && elapsed >= length)
        wrapped = length == 0.0f ? 0.0f : std::fmod(elapsed, length);
    r.frame = r.prevFrame = rangeStart + wrapped;
}

void eAnimate::play(int trackIndex, float blendTime, float elapsed, float blendOrigin) {
    _frozen = false;
    ePlayRecord& record = pushPlayRecord(blendTime == 0.0f);
    float step = _frameStep * getRate();
    // An index outside the track list is no error: the record keeps it and runs on plain elapsed
    // time with an empty range.
    eTrack* track = trackIndex >= 0 && trackIndex < _tracks.count() ? _tracks[trackIndex].get() : nullptr;
    if (track)
        initRecord(record, trackIndex, blendTime, elapsed, track->loopMode(), track->rangeStart(),
                   track->rangeEnd(), blendOrigin, step);
    else
        initRecord(record, trackIndex, blendTime, elapsed, LOOP_QUARTZ, 0.0f, 0.0f, blendOrigin, step);
}

void eAnimate::playRange(int trackIndex, float blendTime, float elapsed, float blendOrigin, float rangeStart,
                         float rangeEnd, float easeFrom, float easeTo, std::int32_t loopMode) {
    _frozen = false;
    ePlayRecord& record = pushPlayRecord(blendTime == 0.0f);
    initRecord(record, trackIndex, blendTime, elapsed, loopMode, rangeStart, rangeEnd, blendOrigin,
               _frameStep * getRate());
    // Must follow initRecord, which sets both ease values to zero.
    record.easeFrom = easeFrom;
    record.easeTo = easeTo;
}

void eAnimate::playUnbounded(int trackIndex, float blendTime) {
    _frozen = false;
    // Always clears the older records, even when a blend time is given.
    ePlayRecord& record = pushPlayRecord(true);
    initRecord(record, trackIndex, blendTime, 0.0f, LOOP_QUARTZ, 0.0f, UNBOUNDED_END, 0.0f, 0.0f);
}

// Not const, because a finished blend is closed here by zeroing its duration. Going from 1 to 3
// over 10 frames, the rate after 4 frames is 1 + 0.4 * 2 = 1.8.
float eAnimate::getRate() {
    if (_rateDuration > 0.0f) {
        float u = _rateElapsed / _rateDuration;
        if (u >= 1.0f) {
            _rateDuration = 0.0f;
            return _rateTo;
        }
        return _rateFrom + u * (_rateTo - _rateFrom);
    }
    return _rateTo;
}

void eAnimate::setRate(float rate, float blendTime) {
    // Has to come before the other fields change: getRate() still reads the old blend, so the new
    // one starts from the rate reached so far.
    _rateFrom = blendTime != 0.0f ? getRate() : rate;
    _rateTo = rate;
    _rateElapsed = 0.0f;
    _rateDuration = blendTime;
}

void eAnimate::update(float step) {
    // The rate blend and the seconds run on the unscaled step; only the records and the outer time
    // follow the rate.
    _rateElapsed += step;
    _seconds += step / FRAMES_PER_SECOND;
    float s = step * getRate();
    if (_outerRunning)
        _outerTime += s;
    _frameStep = s;
    int index = _head;
    // Goes from the head back in time. If the second of three records completes, visited is 2 and
    // the third is dropped without being advanced. If none completes, all stay.
    for (int visited = 1; visited <= _activeCount; ++visited) {
        if (advance(_records[index], s)) {
            // Every older record is dropped.
            _activeCount = visited;
            break;
        }
        index = ringIndex(index - 1);
    }
}

void eAnimate::setFrame(float frame) {
    _outerTime = frame;
    // Only the oldest record is moved; newer ones keep their time and their blend.
    ePlayRecord& oldest = active(0);
    oldest.elapsed = oldest.frame = oldest.prevFrame = oldest.outerFrame = oldest.prevOuterFrame = frame;
}

void eAnimate::restart() {
    _outerTime = 0.0f;
    _seconds = 0.0f;
    _outerRunning = true;
    // Set before play(), which reads the rate for the new record's first step.
    setRate(1.0f, 0.0f);
    if (_tracks.isEmpty()) {
        reset();
        return;
    }
    play(0, 0.0f, _startFrame, 0.0f);
    // Must come after play(), which clears the flag.
    _frozen = !_playOnRestart;
}

int eAnimate::findTrack(const eString& name) const {
    int n = name.length();
    for (int i = 0; i < _tracks.count(); ++i) {
        const eString& own = _tracks[i]->name();
        // "walk" finds "walk" or "walk-fast" but not "walking". The length test protects own[n],
        // and the first match in track order wins.
        if (own == name || (own.length() > n && own.startsWith(name) && own[n] == '-'))
            return i;
    }
    return -1;
}

bool eAnimate::isAtEnd() const {
    const ePlayRecord& r = head();
    // A repeating record also counts as at its end once it has run one full length, because
    // elapsed itself is not wrapped.
    return r.loopMode != LOOP_QUARTZ && r.rangeEnd - r.rangeStart <= r.elapsed;
}

bool eAnimate::isDisplaced() {
    if (_playOnRestart || getRate() != 1.0f)
        return false;
    const ePlayRecord& r = head();
    // Compares with the state restart() leaves: a single record on track 0 whose elapsed is the
    // start frame.
    return _activeCount > 1 || r.trackIndex != 0 || r.elapsed != _startFrame;
}

// Keeps the track, range and loop mode. With no blend time left, the next advance() reports the
// record complete, and update() drops those older than it.
void eAnimate::rewindRecord(ePlayRecord& r) {
    r.elapsed = 0.0f;
    r.blendTime = 0.0f;
    r.blendOrigin = 0.0f;
    r.weight = 1.0f;
    r.frame = r.prevFrame = r.outerFrame = r.prevOuterFrame = r.rangeStart;
}

// The order of these calls is the stored layout, the same for reading and writing, so a new field
// needs a version check of its own.
void eAnimate::serializeRecord(Archive& archive, ePlayRecord& r) {
    archive.serialize(r.trackIndex);
    archive.serialize(r.reserved);
    archive.serialize(r.elapsed);
    archive.serialize(r.frame);
    archive.serialize(r.prevFrame);
    archive.serialize(r.blendTime);
    archive.serialize(r.blendOrigin);
    archive.serialize(r.weight);
    archive.serialize(r.loopMode);
    archive.serialize(r.rangeStart);
    archive.serialize(r.rangeEnd);
    if (archive.version() >= 38) {
        // The value is not used, but its place in the stream must be passed or the fields after it
        // would shift.
        float unused = 0.0f;
        archive.serialize(unused);
    }
    if (archive.version() >= 111) {
        archive.serialize(r.outerFrame);
        archive.serialize(r.prevOuterFrame);
        archive.serialize(r.easeFrom);
        archive.serialize(r.easeTo);
    } else if (archive.isReading()) {
        r.outerFrame = r.frame;
        r.easeFrom = r.easeTo = 0.0f;
    }
}

void eAnimate::serialize(Archive& archive) {
    std::int32_t count = _activeCount;
    archive.serialize(count);
    if (archive.isReading()) {
        // Checked before the count is used, since it sets how many ring slots are filled.
        if (count < 1 || count > RECORD_COUNT)
            eErrorf("%s: an animation state with %i play records.", archive.name(), count);
        _activeCount = count;
        // The records are stored oldest first, so with the head at count - 1 they occupy the slots
        // from 0 upwards.
        _head = count - 1;
    }
    for (int i = 0; i < _activeCount; ++i)
        serializeRecord(archive, active(i));
    if (!archive.stateOnly())
        archive.serializeArray(_tracks);
    archive.serialize(_frozen);
    archive.serialize(_startFrame);
    archive.serialize(_playOnRestart);
}

void eAnimate::dumpRecord(std::ostream& os, const ePlayRecord& r) const {
    // Stays empty for an index without a track; the column is then filled with 15 dots.
    eString name;
    if (r.trackIndex >= 0 && r.trackIndex < _tracks.count())
        name = _tracks[r.trackIndex]->name();
    os << std::left << std::setfill('.') << std::setw(15) << name.c_str() << std::setfill(' ') << std::fixed
       << std::setprecision(1);
    os << " t=" << std::setw(5) << r.elapsed;
    os << " itt=(" << std::setw(5) << r.prevFrame << ", " << std::setw(5) << r.frame << ")";
    os << " ott=(" << std::setw(5) << r.prevOuterFrame << ", " << std::setw(5) << r.outerFrame << ")";
    os << " bt=" << std::setw(5) << r.blendTime << " bs=" << std::setw(5) << r.blendOrigin;
    os << " bef=" << std::setw(3) << r.easeFrom << " bet=" << std::setw(3) << r.easeTo;
    os << " w=" << std::setprecision(3) << std::setw(5) << r.weight;
    os << " id=" << std::setw(3) << r.trackIndex << "\n";
    // Returns the stream to the default number format, so that later output is not held to fixed
    // decimals.
    os.unsetf(std::ios::fixed);
    os.precision(6);
}

void eAnimate::dump(std::ostream& os) {
    os << "Animate: [rate: " << getRate() << ", startFrame: " << _startFrame << "]"
       << "\n";
    for (int i = 0; i < _activeCount; ++i) {
        os << " - ";
        dumpRecord(os, active(i));
    }
    os << "\n";
}

void eAnimate::dumpTracks(std::ostream& os) const {
    os << "Tracks: "
       << "\n";
    for (int i = 0; i < _tracks.count(); ++i) {
        os << std::setw(2) << i << ": ";
        _tracks[i]->dumpLine(os);
        os << "\n";
    }
    os << "\n";
}
