/*
 * Turns key curves into per-particle values. Keys are the source; each change rebuilds line
 * segments from them, and bake samples the segments into tables that the controllers' apply
 * methods read by particle age. Tables do not follow later key changes, so bake has to run again
 * before apply shows them. ePosCtrl writes positions and eOscilationCtrl adds to them, so they
 * must run in that order, while rotation and colour have outputs of their own. eEmitterCurves
 * skips the tables and evaluates its curves once per step for the whole emitter.
 */
#include "particle/effect_ctrl.h"

#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>

E_TABLE_CLASS_RECORD(eLinearCtrl, eObject, eCreate<eLinearCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(e3fCtrl, eObject, eCreate<e3fCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(ePosCtrl, eRefCounter, eCreate<ePosCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eRotCtrl, eRefCounter, eCreate<eRotCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eColorCtrl, eRefCounter, eCreate<eColorCtrl>, noMsgHandler);
E_TABLE_CLASS_RECORD(eOscilationCtrl, eRefCounter, eCreate<eOscilationCtrl>, noMsgHandler);

namespace {

std::int32_t linearCount = 0;
std::int32_t threeFloatCount = 0;

// A particle's life is sampled once a frame; more than this many samples (over nine hours of
// life) can only come from a broken archive, and the table bytes must stay within 32 bits.
constexpr int MAX_SAMPLES = 1 << 20;

int checkedSampleCount(float numSamples) {
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused too.
    if (!(numSamples < float(MAX_SAMPLES)))
        eErrorf("A particle curve table of %g samples is too large (at most %i).", double(numSamples),
                MAX_SAMPLES);
    int n = int(numSamples);
    // At least one sample is kept, because the padding in bake copies entry n - 1.
    return n < 1 ? 1 : n;
}

// Table position of a 16-bit age for n samples: index and the position within the sample.
struct TablePos {
    // At most n - 1 for an age of up to 65535.
    int index;
    std::uint32_t fraction;
};
TablePos tablePos(std::uint32_t age, int n) {
    // The age is a 65536th part of the life, so the high bits of the product are the index and the
    // low 16 the fraction: age 1000 with 100 samples gives 100000, index 1 and fraction 34464. The
    // product needs 64 bits, since a table of 1 << 20 samples would overflow 32.
    std::uint64_t p = std::uint64_t(age) * std::uint64_t(n);
    return TablePos{int(p >> 16), std::uint32_t(p & 0xFFFF)};
}

// The interpolated sample; the index is clamped to the curve's own table.
float lerpTable(const eLinearCtrl& curve, TablePos pos, float fraction) {
    const float* table = curve.table();
    const int n = curve.numSamples();
    if (!table || n <= 0)
        return 0.0f;
    // The position may come from another curve with more samples. The limit is n and not n + 1
    // because the next entry is read as well, and the table has n + 2.
    int i = pos.index > n ? n : pos.index;
    return (1.0f - fraction) * table[i] + fraction * table[i + 1];
}

} // namespace

// Converting an out-of-range float to an integer is undefined in C++, so NaN becomes 0 and large
// values stop at the limits. 2147483520 is the largest float below 2 to the 31st.
std::int32_t truncToInt(float v) noexcept {
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return std::int32_t(v);
}

// A full turn is 65536 units, so 16384 units give 1. Values beyond one turn are fine, as the sine
// is periodic.
float sin16(std::int32_t units) {
    return std::sin(float(units) * (2.0f * std::numbers::pi_v<float> / 65536.0f));
}

float cos16(std::int32_t units) {
    return std::cos(float(units) * (2.0f * std::numbers::pi_v<float> / 65536.0f));
}

// ---- eLinearCtrl ----

eLinearCtrl::eLinearCtrl() {
    ++linearCount;
}

eLinearCtrl::eLinearCtrl(const eLinearCtrl& source) : eObject(source) {
    ++linearCount;
    *this = source;
}

// Copies the baked tables along with the keys, so the result can be sampled at once; copyFrom does
// not.
eLinearCtrl& eLinearCtrl::operator=(const eLinearCtrl& source) {
    if (this == &source)
        return *this;
    _keys = source._keys;
    _segments = source._segments;
    _constant = source._constant;
    std::copy(std::begin(source._ranges), std::end(source._ranges), _ranges);
    _table = source._table;
    _bytes = source._bytes;
    _numSamples = source._numSamples;
    _sampleMode = source._sampleMode;
    return *this;
}

eLinearCtrl::~eLinearCtrl() {
    --linearCount;
}

std::int32_t eLinearCtrl::instanceCount() noexcept {
    return linearCount;
}

void eLinearCtrl::clear() {
    _keys.clear();
    _segments.clear();
}

void eLinearCtrl::removeKey(float x) {
    for (int i = 0; i < _keys.count(); ++i) {
        // Compares exactly, so x must be the stored value; of several keys at the same x the first
        // one goes.
        if (_keys[i].x == x) {
            removeKeyAt(i);
            return;
        }
    }
}

void eLinearCtrl::removeKeyAt(int index) {
    if (index < 0 || index >= _keys.count())
        return;
    _keys.removeAt(index);
    rebuildSegments();
}

// Keeps the keys sorted by x. A key goes behind those with an equal x, so adding two keys at one x
// makes a step from the first value to the second.
void eLinearCtrl::addKey(float x, float y) {
    // The curve stays constant only while each new key repeats the y of all the earlier ones.
    for (const Key& k : _keys)
        if (k.y != y)
            _constant = false;
    int at = _keys.count();
    for (int i = 0; i < _keys.count(); ++i) {
        if (_keys[i].x > x) {
            at = i;
            break;
        }
    }
    // The push just makes room; the loop then shifts the later keys up by one and the new key is
    // written at its place.
    _keys.push(Key{x, y});
    for (int i = _keys.count() - 1; i > at; --i)
        _keys[i] = _keys[i - 1];
    _keys[at] = Key{x, y};
    rebuildSegments();
}

// Derives a line y = slope * x + intercept for each pair of neighbouring keys, plus its area and
// the total area before it, so integral needs one segment only. Keys (0, 0), (0.5, 1), (1, 1) give
// slope 2 with area 0.25, then slope 0 with area 0.5 and areaBefore 0.25.
void eLinearCtrl::rebuildSegments() {
    _segments.clear();
    float areaBefore = 0.0f;
    for (int i = 0; i + 1 < _keys.count(); ++i) {
        const Key& a = _keys[i];
        const Key& b = _keys[i + 1];
        Segment s;
        s.x0 = a.x;
        s.x1 = b.x;
        if (b.x > a.x) {
            s.slope = (b.y - a.y) / (b.x - a.x);
            s.intercept = a.y - s.slope * a.x;
        } else {
            // A zero-width segment is a step to the later key.
            s.slope = 0.0f;
            s.intercept = b.y;
        }
        s.x0Squared = a.x * a.x;
        s.area = (b.x * b.x - s.x0Squared) * s.slope / 2.0f + s.intercept * (b.x - a.x);
        s.areaBefore = areaBefore;
        areaBefore += s.area;
        _segments.push(s);
    }
}

// An x on a joint belongs to the earlier segment, so a step shows its new value just after its x.
// Past the last key the last segment is used. Without segments the answer is -1, so callers test
// for that first.
int eLinearCtrl::segmentFor(float x) const {
    int n = _segments.count();
    for (int i = 0; i < n; ++i)
        if (_segments[i].x1 >= x)
            return i;
    return n - 1;
}

// No keys count as a constant 1 and a single key as its own value. Outside the keys the first or
// last line is continued, not held.
float eLinearCtrl::value(float x) const {
    if (_segments.isEmpty())
        return _keys.isEmpty() ? 1.0f : _keys[0].y;
    const Segment& s = _segments[segmentFor(x)];
    return s.slope * x + s.intercept;
}

float eLinearCtrl::integral(float x) const {
    if (_segments.isEmpty())
        return _keys.isEmpty() ? x : (x - _keys[0].x) * _keys[0].y;
    const Segment& s = _segments[segmentFor(x)];
    return (x * x - s.x0Squared) * s.slope / 2.0f + (x - s.x0) * s.intercept + s.areaBefore;
}

float eLinearCtrl::sample(float x) const {
    // A curve baked as bytes has an empty float table and answers 0 here as well.
    if (_numSamples <= 0 || _table.empty())
        return 0.0f;
    float a = float(_numSamples) * x;
    int i = int(a);
    if (i < 0)
        i = 0;
    if (i > _numSamples)
        i = _numSamples;
    // Past the end the fraction can exceed 1, which does no harm because entries n and n + 1 are
    // equal.
    float f = a - float(i);
    return (1.0f - f) * _table[std::size_t(i)] + f * _table[std::size_t(i) + 1];
}

// Samples the curve at i / n: four samples stand for 0, 0.25, 0.5 and 0.75. Mode 1 stores the
// running integral, any other mode the value. Just one of the two tables is filled, and the other
// is left empty.
void eLinearCtrl::bake(float numSamples, int mode, bool asBytes) {
    int n = checkedSampleCount(numSamples);
    _table.clear();
    _bytes.clear();
    _numSamples = n;
    _sampleMode = mode;
    if (asBytes)
        _bytes.resize(std::size_t(n) + 2);
    else
        _table.resize(std::size_t(n) + 2);
    for (int i = 0; i < n; ++i) {
        float x = float(i) / float(n);
        float v = mode == 1 ? integral(x) : value(x);
        // Keeps the low eight bits, so a byte table suits values from 0 to 1: 0.5 becomes 127,
        // while 1.5 becomes 382 and is stored as 126.
        if (asBytes)
            _bytes[std::size_t(i)] = std::uint8_t(truncToInt(v * 255.0f));
        else
            _table[std::size_t(i)] = v;
    }
    // Two extra entries repeat the last sample, so a reader clamped to index n can still read
    // index n + 1.
    for (std::size_t i = std::size_t(n); i < std::size_t(n) + 2; ++i) {
        if (asBytes)
            _bytes[i] = _bytes[std::size_t(n) - 1];
        else
            _table[i] = _table[std::size_t(n) - 1];
    }
}

// Takes over the ranges, keys and mode but no table; the old table and sample count stay until the
// next bake.
void eLinearCtrl::copyFrom(const eLinearCtrl& other) {
    std::copy(std::begin(other._ranges), std::end(other._ranges), _ranges);
    _keys.clear();
    _segments.clear();
    // addKey can only turn this off, so it has to start as true to describe the copied keys.
    _constant = true;
    for (const Key& k : other._keys)
        addKey(k.x, k.y);
    _sampleMode = other._sampleMode;
    rebuildSegments();
}

// Ranges are stored as x min, x max, y min, y max, x grid, y grid. The archive holds all six as
// one block, so the order is fixed. Evaluation does not clamp to them.
void eLinearCtrl::setXRange(float min, float max, float grid) {
    _ranges[0] = min;
    _ranges[1] = max;
    _ranges[4] = grid;
}

void eLinearCtrl::setYRange(float min, float max, float grid) {
    _ranges[2] = min;
    _ranges[3] = max;
    _ranges[5] = grid;
}

// Guarantees two keys and so at least one segment. A single key is extended to x = 1 with the same
// y, which keeps the curve constant.
void eLinearCtrl::completeKeys() {
    if (_keys.count() == 0) {
        addKey(0.0f, 1.0f);
        addKey(1.0f, 1.0f);
    } else if (_keys.count() == 1) {
        addKey(1.0f, _keys[0].y);
    }
}

void eLinearCtrl::serialize(Archive& archive) {
    archive.serializeArray(_keys, 8, [&](Key& k) {
        archive.serialize(k.x);
        archive.serialize(k.y);
    });
    // Segments are derived from the keys: the stored ones are skipped and rebuilt, so a damaged
    // record can never give a curve an infinite slope.
    eArray<Segment> stored = archive.isReading() ? eArray<Segment>() : _segments;
    // Seven floats are written as one block starting at slope, so slope must stay the first member
    // of Segment with the others right behind it.
    archive.serializeArray(stored, 28, [&](Segment& s) { archive.serializeBytes(&s.slope, 7 * 4); });
    std::int32_t count = _keys.count();
    // The count is stored a second time in the format. On reading it only keeps the stream in
    // step; the array's own count is used.
    archive.serialize(count);
    archive.serialize(_constant);
    archive.serializeBytes(_ranges, 6 * 4);
    std::int32_t n = _numSamples;
    archive.serializeCount(n, 4);
    if (archive.isReading()) {
        // Tested before the table is allocated, so a damaged count cannot ask for a huge block.
        if (n > MAX_SAMPLES)
            eErrorf("%s: particle curve with %i samples (at most %i).", archive.name(), n, MAX_SAMPLES);
        _numSamples = n;
        _bytes.clear();
        _table.assign(n > 0 ? std::size_t(n) + 2 : 0, 0.0f);
    }
    if (n > 0) {
        archive.serializeBytes(_table.data(), 4 * n);
        // The archive holds n samples; the two padding entries are made again here.
        _table[std::size_t(n)] = _table[std::size_t(n) + 1] = _table[std::size_t(n) - 1];
    }
    if (archive.isReading())
        rebuildSegments();
    completeKeys();
}

// ---- e3fCtrl ----

e3fCtrl::e3fCtrl() {
    ++threeFloatCount;
}

e3fCtrl::e3fCtrl(const e3fCtrl& source) : eObject(source) {
    ++threeFloatCount;
    *this = source;
}

e3fCtrl& e3fCtrl::operator=(const e3fCtrl& source) {
    if (this == &source)
        return *this;
    _keys = source._keys;
    _segments = source._segments;
    _constant = source._constant;
    _colors = source._colors;
    _packed = source._packed;
    _numSamples = source._numSamples;
    return *this;
}

e3fCtrl::~e3fCtrl() {
    --threeFloatCount;
}

std::int32_t e3fCtrl::instanceCount() noexcept {
    return threeFloatCount;
}

// Same line fit as in eLinearCtrl, once per component. No areas are kept, because this curve is
// never integrated.
void e3fCtrl::rebuildSegments() {
    _segments.clear();
    for (int i = 0; i + 1 < _keys.count(); ++i) {
        const Key& a = _keys[i];
        const Key& b = _keys[i + 1];
        const float av[3] = {a.x, a.y, a.z};
        const float bv[3] = {b.x, b.y, b.z};
        Segment s;
        s.t0 = a.t;
        s.t1 = b.t;
        for (int c = 0; c < 3; ++c) {
            if (b.t > a.t) {
                s.slope[c] = (bv[c] - av[c]) / (b.t - a.t);
                s.intercept[c] = av[c] - s.slope[c] * a.t;
            } else {
                s.slope[c] = 0.0f;
                s.intercept[c] = bv[c];
            }
        }
        _segments.push(s);
    }
}

void e3fCtrl::removeKey(float t) {
    for (int i = 0; i < _keys.count(); ++i) {
        if (_keys[i].t == t) {
            _keys.removeAt(i);
            rebuildSegments();
            return;
        }
    }
}

void e3fCtrl::addKey(float t, float x, float y, float z) {
    for (const Key& k : _keys)
        if (k.x != x || k.y != y || k.z != z)
            _constant = false;
    int at = _keys.count();
    for (int i = 0; i < _keys.count(); ++i) {
        if (_keys[i].t > t) {
            at = i;
            break;
        }
    }
    _keys.push(Key{t, x, y, z});
    for (int i = _keys.count() - 1; i > at; --i)
        _keys[i] = _keys[i - 1];
    _keys[at] = Key{t, x, y, z};
    rebuildSegments();
}

int e3fCtrl::segmentFor(float t) const {
    int n = _segments.count();
    // Five keys make four segments, and the key times pick one without a loop: with keys at 0,
    // 0.25, 0.5, 0.75 and 1, t = 0.6 gives segment 2 and t = 0.8 gives 3. At the second and third
    // key this takes the later segment where the loop takes the earlier; on a curve without steps
    // the value is the same.
    if (_keys.count() == 5) {
        if (t >= _keys[2].t)
            return t > _keys[3].t ? 3 : 2;
        return t >= _keys[1].t ? 1 : 0;
    }
    for (int i = 0; i < n; ++i)
        if (_segments[i].t1 >= t)
            return i;
    return n - 1;
}

// Without keys the result is zero in all components, unlike eLinearCtrl, which answers 1.
ePoint3 e3fCtrl::value(float t) const {
    if (_segments.isEmpty())
        return _keys.isEmpty() ? ePoint3(0.0f, 0.0f, 0.0f) : ePoint3(_keys[0].x, _keys[0].y, _keys[0].z);
    const Segment& s = _segments[segmentFor(t)];
    return ePoint3(s.slope[0] * t + s.intercept[0], s.slope[1] * t + s.intercept[1],
                   s.slope[2] * t + s.intercept[2]);
}

void e3fCtrl::bake(float numSamples, bool packed) {
    int n = checkedSampleCount(numSamples);
    _numSamples = n;
    _colors.clear();
    _packed.clear();
    if (packed)
        _packed.resize(std::size_t(n) + 2);
    else
        _colors.resize(std::size_t(n) + 2);
    for (int i = 0; i < n; ++i) {
        ePoint3 v = value(float(i) / float(n));
        // x goes to the lowest byte, then y, then z, and the top byte stays 0: (1, 0.5, 0) becomes
        // 0x007FFF.
        if (packed)
            _packed[std::size_t(i)] = (std::uint32_t(truncToInt(255.0f * v.x)) & 0xFF) |
                                      (std::uint32_t(truncToInt(255.0f * v.y)) & 0xFF) << 8 |
                                      (std::uint32_t(truncToInt(255.0f * v.z)) & 0xFF) << 16;
        else
            _colors[std::size_t(i)] = ePoint4(v.x, v.y, v.z, 0.0f);
    }
    for (std::size_t i = std::size_t(n); i < std::size_t(n) + 2; ++i) {
        if (packed)
            _packed[i] = _packed[std::size_t(n) - 1];
        else
            _colors[i] = _colors[std::size_t(n) - 1];
    }
}

void e3fCtrl::copyFrom(const e3fCtrl& other) {
    _keys.clear();
    _constant = true;
    for (const Key& k : other._keys)
        addKey(k.t, k.x, k.y, k.z);
    rebuildSegments();
}

void e3fCtrl::serialize(Archive& archive) {
    // Each key is stored as four floats in one block from t, so t, x, y and z must stay adjacent
    // and in this order.
    archive.serializeArray(_keys, 16, [&](Key& k) { archive.serializeBytes(&k.t, 4 * 4); });
    eArray<Segment> stored = archive.isReading() ? eArray<Segment>() : _segments;
    archive.serializeArray(stored, 32, [&](Segment& s) { archive.serializeBytes(s.slope, 8 * 4); });
    std::int32_t count = _keys.count();
    archive.serialize(count);
    archive.serialize(_constant);
    std::int32_t n = _numSamples;
    archive.serializeCount(n, 16);
    if (archive.isReading()) {
        // Too few keys are an error here, where eLinearCtrl would complete them.
        if (_keys.count() < 2)
            eErrorf("%s: particle colour curve with %i keys (at least 2).", archive.name(), _keys.count());
        if (n > MAX_SAMPLES)
            eErrorf("%s: particle colour curve with %i samples (at most %i).", archive.name(), n,
                    MAX_SAMPLES);
        _numSamples = n;
        _packed.clear();
        _colors.assign(n > 0 ? std::size_t(n) + 2 : 0, ePoint4(0.0f, 0.0f, 0.0f, 0.0f));
        rebuildSegments();
    }
    if (n > 0) {
        archive.serializeBytes(&_colors[0].x, 16 * n);
        _colors[std::size_t(n)] = _colors[std::size_t(n) + 1] = _colors[std::size_t(n) - 1];
    }
}

// ---- the particle controllers ----

ePosCtrl::ePosCtrl() {
    travel.setXRange(0.0f, 1.0f, 1.0f);
    travel.setYRange(-1024.0f, 1024.0f, 128.0f);
    vertical.setXRange(0.0f, 1.0f, 1.0f);
    vertical.setYRange(-1024.0f, 1024.0f, 128.0f);
    size.setXRange(0.0f, 1.0f, 1.0f);
    size.setYRange(0.0f, 1024.0f, 200.0f);
}

void ePosCtrl::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    travel.serialize(archive);
    vertical.serialize(archive);
    if (archive.version() < 59) {
        // A curve of old archives that nothing uses any more.
        eLinearCtrl dropped;
        // Read only to move the stream past it, so that size starts at the right place.
        dropped.serialize(archive);
    }
    size.serialize(archive);
}

void ePosCtrl::bake(int numSamples) {
    // Travel and vertical hold rates, so their integrals are baked to get a distance straight from
    // the age; size is used as it is.
    travel.bake(float(numSamples), 1, false);
    vertical.bake(float(numSamples), 1, false);
    size.bake(float(numSamples), 0, false);
}

void ePosCtrl::apply(const eParticleFrame& frame) const {
    // One table position serves all three curves, since bake gives them the same sample count.
    const int n = travel.numSamples();
    const eEmissionState& s = *frame.state;
    for (int k = 0; k < frame.count; ++k) {
        const eParticle& p = frame.particles[k];
        TablePos pos = tablePos(frame.ages[k], n);
        float f = float(pos.fraction) / 65535.0f;
        // The integral runs over a life of length 1, so the lifetime turns it into a distance. A
        // constant rate of 100 and a lifetime of 2 give, at half age, 2 * 50 = 100 before the
        // speed factors.
        float d = p.lifetime * lerpTable(travel, pos, f) * (s.speed * p.speedFactor);
        ePoint4& out = frame.positions[k];
        out.x = p.start.x + p.direction.x * d;
        out.y = p.start.y + p.direction.y * d;
        // The vertical curve moves the particle along z whatever its direction, and takes the
        // emitter's scale but not its speed.
        out.z = p.start.z + p.direction.z * d + p.lifetime * lerpTable(vertical, pos, f) * s.scale;
        // w carries the particle's size next to its position.
        out.w = lerpTable(size, pos, f) * s.scale * p.sizeFactor;
    }
}

eRotCtrl::eRotCtrl() {
    setDefaultRanges();
}

void eRotCtrl::setDefaultRanges() {
    spin.setXRange(0.0f, 1.0f, 1.0f);
    spin.setYRange(-1024.0f, 1024.0f, 64.0f);
}

void eRotCtrl::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    spin.serialize(archive);
    // The ranges read from the archive are replaced by the fixed ones.
    if (archive.isReading())
        setDefaultRanges();
}

void eRotCtrl::bake(int numSamples) {
    spin.bake(float(numSamples), 1, false);
}

void eRotCtrl::apply(const eParticleFrame& frame) const {
    const int n = spin.numSamples();
    for (int k = 0; k < frame.count; ++k) {
        const eParticle& p = frame.particles[k];
        TablePos pos = tablePos(frame.ages[k], n);
        float v = lerpTable(spin, pos, float(pos.fraction) / 65535.0f);
        // Degrees become units of 65536 to a turn, so 90 degrees add 16384. The sum is made
        // unsigned because it may overflow, which wraps there but is undefined for signed numbers.
        std::int32_t units =
            std::int32_t(std::uint32_t(p.spinPhase) +
                         std::uint32_t(truncToInt(v * (p.spinFactor * p.age) * 65536.0f / 360.0f)));
        float angle = 2.0f * float(units) * std::numbers::pi_v<float> / 32768.0f;
        frame.orientations[k] = ePoint4(0.0f, 0.0f, std::sin(angle), std::cos(angle));
    }
}

eColorCtrl::eColorCtrl() {
    // Starts as constant white with two keys, the fewest that e3fCtrl::serialize accepts on
    // reading.
    color.addKey(0.0f, 1.0f, 1.0f, 1.0f);
    color.addKey(1.0f, 1.0f, 1.0f, 1.0f);
}

void eColorCtrl::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    opacity.serialize(archive);
    color.serialize(archive);
    archive.serialize(repeat);
    // These words have no use in this code, but passing them through keeps the stream in step and
    // preserves them on writing.
    for (std::int32_t& word : reserved)
        archive.serialize(word);
    archive.serialize(additive);
}

void eColorCtrl::bake(int numSamples) {
    opacity.bake(float(numSamples), 0, false);
    color.bake(float(numSamples), false);
}

void eColorCtrl::apply(const eParticleFrame& frame) const {
    const int n = color.numSamples();
    const ePoint4* colors = color.colorTable();
    const float alpha = frame.state->alpha;
    for (int k = 0; k < frame.count; ++k) {
        // Runs the curves repeat times within one life by keeping the low 16 bits: with repeat 2,
        // age 40000 becomes 80000 and wraps to 14464.
        std::uint32_t age = std::uint32_t((std::uint64_t(frame.ages[k]) * std::uint32_t(repeat)) & 0xFFFF);
        TablePos pos = tablePos(age, n);
        float f = float(pos.fraction) / 65536.0f;
        ePoint4& out = frame.colors[k];
        // A fixed colour replaces the colour curve only; the opacity curve still sets w below.
        // With neither a fixed colour nor a table, x, y and z are left untouched.
        if (frame.fixedColorOn) {
            out.x = frame.fixedColor.x;
            out.y = frame.fixedColor.y;
            out.z = frame.fixedColor.z;
        } else if (colors && n > 0) {
            int i = pos.index > n ? n : pos.index;
            out.x = (1.0f - f) * colors[i].x + f * colors[i + 1].x;
            out.y = (1.0f - f) * colors[i].y + f * colors[i + 1].y;
            out.z = (1.0f - f) * colors[i].z + f * colors[i + 1].z;
        }
        // The opacity is read at the repeated age too, so it restarts together with the colour.
        out.w = alpha * lerpTable(opacity, pos, f);
    }
}

eOscilationCtrl::eOscilationCtrl() {
    setDefaultRanges();
}

void eOscilationCtrl::setDefaultRanges() {
    for (eLinearCtrl* c : {&xAmplitude, &yAmplitude, &xFrequency, &yFrequency}) {
        c->setXRange(0.0f, 1.0f, 1.0f);
        c->setYRange(-1024.0f, 1024.0f, 128.0f);
    }
}

void eOscilationCtrl::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    xAmplitude.serialize(archive);
    yAmplitude.serialize(archive);
    xFrequency.serialize(archive);
    yFrequency.serialize(archive);
    // As in eRotCtrl, the stored ranges do not survive reading.
    if (archive.isReading())
        setDefaultRanges();
}

// Amplitudes are baked as values, frequencies as integrals, so the phase stays continuous when a
// frequency changes over the life.
void eOscilationCtrl::bake(int numSamples) {
    xAmplitude.bake(float(numSamples), 0, false);
    yAmplitude.bake(float(numSamples), 0, false);
    xFrequency.bake(float(numSamples), 1, false);
    yFrequency.bake(float(numSamples), 1, false);
}

void eOscilationCtrl::apply(const eParticleFrame& frame) const {
    const int n = xFrequency.numSamples();
    for (int k = 0; k < frame.count; ++k) {
        const eParticle& p = frame.particles[k];
        TablePos pos = tablePos(frame.ages[k], n);
        float f = float(pos.fraction) / 65536.0f;
        auto angle = [&](const eLinearCtrl& c) {
            // The phase in 65536ths of a turn: a constant frequency of 180 degrees and a lifetime
            // of 2 give 180 degrees at half age, which is 32768 units.
            return truncToInt(lerpTable(c, pos, f) * p.lifetime * 65536.0f / 360.0f);
        };
        // Adds to the position, so ePosCtrl must have written it in the same frame. x follows a
        // sine and y a cosine, so at birth x has no offset while y has its full amplitude.
        frame.positions[k].x += lerpTable(xAmplitude, pos, f) * sin16(angle(xFrequency));
        frame.positions[k].y += lerpTable(yAmplitude, pos, f) * cos16(angle(yFrequency));
    }
}

// ---- the emitter's curve block ----

eEmitterCurves::eEmitterCurves() {
    // A starting range for an emitter not yet loaded; setDuration replaces the x range.
    for (eLinearCtrl* c : {&firstCurve, &alphaCurve, &scaleCurve, &speedCurve})
        c->setXRange(0.0f, 100.0f, 100.0f);
    firstCurve.setYRange(0.0f, 1.0f, 1.0f);
    alphaCurve.setYRange(0.0f, 1.0f, 1.0f);
    scaleCurve.setYRange(0.0f, 2.0f, 2.0f);
    speedCurve.setYRange(0.0f, 2.0f, 2.0f);
}

void eEmitterCurves::serialize(Archive& archive) {
    archive.serialize(emitTime);
    firstCurve.serialize(archive);
    alphaCurve.serialize(archive);
    scaleCurve.serialize(archive);
    speedCurve.serialize(archive);
    archive.serialize(duration);
    archive.serialize(looping);
    // Seven 4-byte members are moved as one block from state.time, so their order and layout in
    // the state are part of the format.
    archive.serializeBytes(&state.time, 7 * 4);
    archive.serialize(state.looping);
    if (archive.isReading())
        state.time = 0.0f;
    archive.serialize(firstMultiplier);
    archive.serialize(scaleMultiplier);
    archive.serialize(masterBlend);
    archive.serialize(speedMultiplier);
    // Runs after the curves and duration are read, so that it fits the loaded keys to the loaded
    // duration.
    setDuration(duration);
    // The stored blend is not kept; every emitter starts at full blend.
    masterBlend = 1.0f;
    emitterScale = 1.0f;
}

// Moves just the last key of each curve to the new end: keys at 0, 50 and 100 with a duration of
// 200 become 0, 50 and 200. A curve with one key is constant and needs no move.
void eEmitterCurves::setDuration(float d) {
    duration = d;
    for (eLinearCtrl* c : {&firstCurve, &alphaCurve, &scaleCurve, &speedCurve}) {
        c->setXRange(0.0f, d, 100.0f);
        if (c->keyCount() > 1)
            c->setKeyX(c->keyCount() - 1, d);
    }
}

// advance only sets finished, so this is where an emitter becomes able to run again.
void eEmitterCurves::clear() {
    emitTime = 0.0f;
    finished = 0;
}

// Moves the clock on and works out the values the controllers read for this step. The step that
// sets finished still gets its values.
void eEmitterCurves::advance(float step, float alphaFactor) {
    emitTime += step;
    state.time = emitTime;
    state.step = step;
    state.duration = duration;
    state.looping = looping;
    if (emitTime >= duration && !looping)
        finished = 1;
    // Position within the current pass: with a duration of 4, an emitTime of 9 gives 1. At exactly
    // the duration it is back at 0. A duration of zero would make fmod return NaN, so the curves
    // are then read at 0.
    float u = duration > 0.0f ? std::fmod(emitTime, duration) : 0.0f;
    state.firstValue = firstCurve.value(u) * firstMultiplier;
    state.alpha = alphaCurve.value(u) * masterBlend * alphaFactor;
    state.scale = scaleCurve.value(u) * scaleMultiplier * emitterScale;
    // Takes in state.scale, so the line above has to come first; a larger emitter also throws its
    // particles faster.
    state.speed = speedCurve.value(u) * speedMultiplier * state.scale;
}
