// Stand-ins of the user interface's effects, replaced when the user interface is built. Effects
// are timers in frames: an effect with a duration runs from its start to its end (or back), a
// blend effect also moves its node's opacity from _start to _end, a serial effect runs its
// children one after another and a parallel effect all at once. The other effect classes are not
// built yet. Effects belong to their asset. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <vector>

class eUINode;

class eUIEffect : public eRefCounter {
    E_CLASS(eUIEffect)

    // From the beginning, or from the end when played backwards.
    virtual void start(bool forward) = 0;
    // Runs for dt frames and leaves in dt what the effect did not need; false once it has ended.
    virtual bool advance(float& dt) = 0;
    // Back to the beginning, changing nothing it drives.
    virtual void rewind() = 0;
    // This effect when it is of that class, else the first such child of a multi-effect.
    virtual eUIEffect* findKind(const eTypeInfo* type);

    eString _name;
};

class eUIEffectWithDuration : public eUIEffect {
    E_CLASS(eUIEffectWithDuration)

    void start(bool forward) override;
    bool advance(float& dt) override;
    void rewind() override;

    float _duration = 0.0f;

protected:
    // What the effect drives at that fraction of its duration (0 to 1).
    virtual void apply(float) {}

private:
    float fraction() const noexcept;

    float _time = 0.0f;
    bool _forward = true;
};

class eUISimpleEffect : public eUIEffectWithDuration {
    E_CLASS(eUISimpleEffect)

    // The driven node, or null.
    eUINode* node() const;

    eObject* _node = nullptr;
    std::int32_t _interpolationType = 0;
};

class eUIEmptyEffect : public eUIEffectWithDuration {
    E_CLASS(eUIEmptyEffect)
};

class eUIBlendEffect : public eUISimpleEffect {
    E_CLASS(eUIBlendEffect)

    float _start = 0.0f;
    float _end = 1.0f;

protected:
    void apply(float fraction) override;
};

class eUIMultiEffect : public eUIEffect {
    E_CLASS(eUIMultiEffect)

    void rewind() override;
    eUIEffect* findKind(const eTypeInfo* type) override;

    int effectCount() const noexcept { return _effects.count(); }
    // Null for an entry that is not an effect.
    eUIEffect* effect(int index) const;

    eArray<eRef<eRefCounter>> _effects;

protected:
    bool _forward = true;
};

class eUISerialEffect : public eUIMultiEffect {
    E_CLASS(eUISerialEffect)

    void start(bool forward) override;
    bool advance(float& dt) override;

private:
    int _current = 0;
};

class eUIParallelEffect : public eUIMultiEffect {
    E_CLASS(eUIParallelEffect)

    void start(bool forward) override;
    bool advance(float& dt) override;

private:
    // Of the children, which still run.
    std::vector<bool> _running;
};
