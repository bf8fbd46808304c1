// Sampled controllers: baked motion as evenly spaced samples instead of keys. Sample i belongs to
// frame rangeStart + i × step; between samples the value is blended (slerp for rotations, lerp for
// points), before the first and after the last it holds. Evaluation needs at least one sample;
// without any it yields the identity so that a damaged archive cannot fault. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/anim/packed_quat.h"
#include "lang/array.h"

#include <cstdint>
#include <ostream>
#include <utility>

template <class Sample, class Value>
class eSimpleCtrl : public eCtrl<Value> {
public:
    float rangeStart() const noexcept { return _rangeStart; }
    float rangeEnd() const noexcept { return _rangeEnd; }
    std::int32_t step() const noexcept { return _step; }
    const eArray<Sample>& samples() const noexcept { return _samples; }
    void setRange(float start, float end) noexcept {
        _rangeStart = start;
        _rangeEnd = end;
    }
    void setStep(std::int32_t step) noexcept { _step = step; }
    void addSample(const Sample& sample) { _samples.push(sample); }
    void setSamples(eArray<Sample>&& samples) noexcept { _samples = std::move(samples); }

protected:
    eSimpleCtrl() noexcept = default;
    eSimpleCtrl(const eSimpleCtrl& source, eCloner& cloner)
        : eCtrl<Value>(source, cloner), _rangeStart(source._rangeStart), _rangeEnd(source._rangeEnd),
          _step(source._step) {
        _samples.reserve(source._samples.count());
        for (int i = 0; i < source._samples.count(); ++i)
            _samples.push(source._samples[i]);
    }

    // Which samples a frame falls between: false when it holds one sample (index in first).
    bool locate(float frame, int& first, float& blend) const;
    void serializeRangeAndStep(Archive& archive, bool rangePart);
    void dumpHeader(std::ostream& os, int indent, const char* name, int sampleSize);

    float _rangeStart = 0.0f;
    float _rangeEnd = 0.0f;
    std::int32_t _step = 1;
    eArray<Sample> _samples;
};

class eSimpleRotationCtrl : public eSimpleCtrl<ePackedQuat, eQuat> {
    E_CLASS(eSimpleRotationCtrl)

    eSimpleRotationCtrl() noexcept = default;
    eSimpleRotationCtrl(const eSimpleRotationCtrl& source, eCloner& cloner) : eSimpleCtrl(source, cloner) {}

    // rangeStart, rangeEnd, the sample count and four 16-bit components per sample, step.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eSimpleRotationCtrl(*this, cloner); }
    void dump(std::ostream& os, int indent) override;
    // A sample turning more than 0.1 degree from the first, or about another axis.
    bool isAnimated() override;

    eQuat evaluate(float frame) override;
    using eCtrl<eQuat>::evaluate;
};

class eSimplePoint3Ctrl : public eSimpleCtrl<ePoint3, ePoint3> {
    E_CLASS(eSimplePoint3Ctrl)

    eSimplePoint3Ctrl() noexcept = default;
    eSimplePoint3Ctrl(const eSimplePoint3Ctrl& source, eCloner& cloner) : eSimpleCtrl(source, cloner) {}

    // rangeStart, rangeEnd, the point array, step.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eSimplePoint3Ctrl(*this, cloner); }
    void dump(std::ostream& os, int indent) override;
    // A sample farther than 0.1 from the first.
    bool isAnimated() override;

    ePoint3 evaluate(float frame) override;
    using eCtrl<ePoint3>::evaluate;
};

extern template class eSimpleCtrl<ePackedQuat, eQuat>;
extern template class eSimpleCtrl<ePoint3, ePoint3>;
