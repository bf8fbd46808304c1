// The curves that shape particle effects and the four particle controllers built from them.
// eLinearCtrl holds one float over a parameter (piecewise linear, with its running integral),
// e3fCtrl three; both are baked into small lookup tables so that a particle costs one table
// interpolation per curve. ePosCtrl, eRotCtrl, eColorCtrl and eOscilationCtrl turn a particle
// set's records and normalised ages into positions, sizes, orientations and colours. eEmitterCurves
// is the curve block an emitter keeps over its own time. Two keys at one parameter make a step
// (the later key's value); an archived curve with fewer than two keys is completed as it is read.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>
#include <vector>

class Archive;

class eLinearCtrl : public eObject {
    E_CLASS(eLinearCtrl)

    struct Key {
        float x;
        float y;
    };
    struct Segment {
        float slope;
        float intercept;
        float x0;
        float x1;
        float x0Squared;
        float area;
        float areaBefore;
    };
    static_assert(sizeof(Segment) == 28);

    eLinearCtrl();
    eLinearCtrl(const eLinearCtrl& source);
    eLinearCtrl& operator=(const eLinearCtrl& source);
    ~eLinearCtrl() override;

    // Live curves (a statistic).
    static std::int32_t instanceCount() noexcept;

    void serialize(Archive& archive) override;

    virtual void clear();
    // The first key at exactly x; nothing when none is.
    virtual void removeKey(float x);
    // After the keys at the same x.
    virtual void addKey(float x, float y);
    // numSamples is truncated and must be at least 1; mode 1 bakes the integral.
    virtual void bake(float numSamples, int mode, bool asBytes);

    // The curve extrapolates beyond its keys; a curve needs at least two keys.
    float value(float x) const;
    // The area under the curve from the first key to x.
    float integral(float x) const;
    // The float table at x in [0, 1].
    float sample(float x) const;
    void rebuildSegments();
    void removeKeyAt(int index);
    // Ranges, keys and sample mode; the tables are not copied.
    void copyFrom(const eLinearCtrl& other);
    void setXRange(float min, float max, float grid);
    void setYRange(float min, float max, float grid);
    float xMin() const noexcept { return _ranges[0]; }
    float xMax() const noexcept { return _ranges[1]; }
    float yMin() const noexcept { return _ranges[2]; }
    float yMax() const noexcept { return _ranges[3]; }
    float xGrid() const noexcept { return _ranges[4]; }
    float yGrid() const noexcept { return _ranges[5]; }

    int keyCount() const noexcept { return _keys.count(); }
    const Key& key(int i) const { return _keys[i]; }
    // Moves key i to parameter x (the segments follow at the next rebuild).
    void setKeyX(int i, float x) { _keys[i].x = x; }
    bool isConstant() const noexcept { return _constant; }
    int numSamples() const noexcept { return _numSamples; }
    const float* table() const noexcept { return _table.data(); }
    const std::uint8_t* byteTable() const noexcept { return _bytes.data(); }

private:
    int segmentFor(float x) const;
    // A curve with fewer than two keys gets (0, 1), (1, 1), or (1, y of its one key).
    void completeKeys();

    eArray<Key> _keys;
    eArray<Segment> _segments;
    bool _constant = true;
    // xMin, xMax, yMin, yMax, xGrid, yGrid.
    float _ranges[6] = {0.0f, 1.0f, -100.0f, 100.0f, 1.0f, 10.0f};
    std::vector<float> _table;
    std::vector<std::uint8_t> _bytes;
    std::int32_t _numSamples = 0;
    std::int32_t _sampleMode = 0;
};

class e3fCtrl : public eObject {
    E_CLASS(e3fCtrl)

    struct Key {
        float t;
        float x;
        float y;
        float z;
    };
    struct Segment {
        float slope[3];
        float intercept[3];
        float t0;
        float t1;
    };
    static_assert(sizeof(Segment) == 32);

    e3fCtrl();
    e3fCtrl(const e3fCtrl& source);
    e3fCtrl& operator=(const e3fCtrl& source);
    ~e3fCtrl() override;

    static std::int32_t instanceCount() noexcept;

    void serialize(Archive& archive) override;

    virtual void rebuildSegments();
    virtual void removeKey(float t);
    virtual void addKey(float t, float x, float y, float z);
    // packed: 8-bit colours in the packed table, else float records in the colour table.
    virtual void bake(float numSamples, bool packed);

    // (0, 0, 0) without a segment.
    ePoint3 value(float t) const;
    void copyFrom(const e3fCtrl& other);

    int keyCount() const noexcept { return _keys.count(); }
    int numSamples() const noexcept { return _numSamples; }
    const ePoint4* colorTable() const noexcept { return _colors.data(); }
    const std::uint32_t* packedTable() const noexcept { return _packed.data(); }

private:
    int segmentFor(float t) const;

    eArray<Key> _keys;
    eArray<Segment> _segments;
    bool _constant = true;
    std::vector<ePoint4> _colors;
    std::vector<std::uint32_t> _packed;
    std::int32_t _numSamples = 0;
};

// A particle's record (64 bytes).
struct eParticle {
    ePoint3 start;
    float birth;
    ePoint3 direction;
    float lifetime;
    float age;
    float reserved0;
    float sizeFactor;
    float speedFactor;
    std::int32_t spinPhase;
    float spinFactor;
    std::int32_t reserved1;
    std::int32_t reserved2;
};
static_assert(sizeof(eParticle) == 64);

// What an emitter hands its particle sets at each step.
struct eEmissionState {
    float time = 0.0f;
    float step = 0.0f;
    float duration = 1000.0f;
    float firstValue = 0.0f;
    float scale = 0.0f;
    float alpha = 0.0f;
    float speed = 0.0f;
    std::uint8_t looping = 1;
};

// What the controllers read and write for the live particles of one set.
struct eParticleFrame {
    const eParticle* particles = nullptr;
    // 16-bit normalised ages, 0..65534.
    const std::uint32_t* ages = nullptr;
    int count = 0;
    const eEmissionState* state = nullptr;
    bool fixedColorOn = false;
    ePoint3 fixedColor{1.0f, 1.0f, 1.0f};
    ePoint4* colors = nullptr;
    ePoint4* orientations = nullptr;
    ePoint4* positions = nullptr;
};

class ePosCtrl : public eRefCounter {
    E_CLASS(ePosCtrl)

    ePosCtrl();
    void serialize(Archive& archive) override;
    void bake(int numSamples);
    void apply(const eParticleFrame& frame) const;

    eLinearCtrl travel;
    eLinearCtrl vertical;
    eLinearCtrl size;
    ePoint3 scratch{0.0f, 0.0f, 0.0f};
};

class eRotCtrl : public eRefCounter {
    E_CLASS(eRotCtrl)

    eRotCtrl();
    void serialize(Archive& archive) override;
    void bake(int numSamples);
    void apply(const eParticleFrame& frame) const;
    void setDefaultRanges();

    eLinearCtrl spin;
};

class eColorCtrl : public eRefCounter {
    E_CLASS(eColorCtrl)

    // White over the whole life.
    eColorCtrl();
    void serialize(Archive& archive) override;
    void bake(int numSamples);
    void apply(const eParticleFrame& frame) const;

    eLinearCtrl opacity;
    e3fCtrl color;
    std::int32_t repeat = 1;
    std::int32_t reserved[4] = {};
    std::uint8_t additive = 0;
};

class eOscilationCtrl : public eRefCounter {
    E_CLASS(eOscilationCtrl)

    eOscilationCtrl();
    void serialize(Archive& archive) override;
    void bake(int numSamples);
    void apply(const eParticleFrame& frame) const;
    void setDefaultRanges();

    eLinearCtrl xAmplitude;
    eLinearCtrl yAmplitude;
    eLinearCtrl xFrequency;
    eLinearCtrl yFrequency;
};

// The curve block of an emitter: four curves over the emitter's time and the emission state they
// are evaluated into.
struct eEmitterCurves {
    eEmitterCurves();

    // The stored fields; afterwards setDuration runs and masterBlend and emitterScale become 1.
    void serialize(Archive& archive);
    // The last key of every curve with two or more keys moves to d; the x ranges become (0, d).
    void setDuration(float d);
    // Time 0, not finished.
    void clear();
    // Moves the time on by step and evaluates the curves into the state; alphaFactor fades.
    void advance(float step, float alphaFactor);

    float emitTime = 0.0f;
    eLinearCtrl firstCurve;
    eLinearCtrl alphaCurve;
    eLinearCtrl scaleCurve;
    eLinearCtrl speedCurve;
    float duration = 1000.0f;
    std::uint8_t looping = 1;
    eEmissionState state;
    std::uint8_t fixedColorOn = 0;
    ePoint3 fixedColor{1.0f, 1.0f, 1.0f};
    float firstMultiplier = 1.0f;
    float scaleMultiplier = 1.0f;
    float masterBlend = 1.0f;
    float speedMultiplier = 1.0f;
    float emitterScale = 1.0f;
    std::uint8_t finished = 0;
};

// Truncation toward zero that saturates at the 32-bit limits (NaN gives 0): archive values reach it.
std::int32_t truncToInt(float v) noexcept;
// Sine and cosine of an angle in 1/65536 turns.
float sin16(std::int32_t units);
float cos16(std::int32_t units);
