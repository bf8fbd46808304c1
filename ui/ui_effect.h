// The user interface's effects: named, counted objects advanced by a step in frames of 1/30 s
// that report the part of the step they did not use (0 while running, positive past the end,
// negative back past the start). Composites run their children one after another (serial), all
// at once (parallel) or over and over (loop); a loop played backwards lets its children finish.
// The empty effect is a pause; the simple effects drive one property of one node (offset, rotation,
// opacity, scale, font size, crop or colour) from _start to _end through the interpolation curve.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eUIMultiEffect;
class eUINode;

class eUIEffect : public eRefCounter {
    E_CLASS(eUIEffect)

    eUIEffect() = default;
    // Appended to the parent's children when there is one.
    explicit eUIEffect(eUIMultiEffect* parent);

    // Moves the effect by dt frames (negative: backwards); the leftover, 0 while it runs.
    virtual float advance(float dt) = 0;
    // Back to the start without applying anything.
    virtual void rewind() = 0;
    // A leaf answers itself when it is of that class, a composite its first child that answers.
    virtual eUIEffect* findByType(const eTypeInfo* type);
    virtual eUIEffect* findByName(const eString& name);

    eString _name;
};

class eUIEffectWithDuration : public eUIEffect {
    E_CLASS(eUIEffectWithDuration)

    eUIEffectWithDuration() = default;
    eUIEffectWithDuration(eUIMultiEffect* parent, float seconds);

    float advance(float dt) override;
    void rewind() override;

    void setDurationSeconds(float seconds) noexcept { _duration = seconds * 30.0f; }
    void setDuration(float frames) noexcept { _duration = frames; }
    float elapsed() const noexcept { return _elapsed; }

    float _duration = 30.0f;

private:
    float _elapsed = 0.0f;
};

class eUISimpleEffect : public eUIEffectWithDuration {
    E_CLASS(eUISimpleEffect)

    enum InterpolationType : std::int32_t { LINEAR, SINUSOID, LINEAR_PEAK, EASE };

    eUISimpleEffect() = default;
    eUISimpleEffect(eUIMultiEffect* parent, eUINode* node, float seconds);

    // Without a node the effect ends at once and applies nothing.
    float advance(float dt) override;
    // Sets the node to the state at that interpolated fraction.
    virtual void apply(float) {}
    // Warns when no node is set.
    bool postEdit() override;

    // The driven node, or null.
    eUINode* node() const;
    void setNode(eUINode* node) noexcept;
    void setInterpolationType(InterpolationType type) noexcept { _interpolationType = type; }

    eObject* _node = nullptr;
    std::int32_t _interpolationType = LINEAR;
};

class eUIEmptyEffect : public eUIEffectWithDuration {
    E_CLASS(eUIEmptyEffect)

    eUIEmptyEffect() = default;
    eUIEmptyEffect(eUIMultiEffect* parent, float seconds) : eUIEffectWithDuration(parent, seconds) {}
};

// The simple effects: value = (end - start) * v + start, then the node's setter. The
// kind-restricted ones also warn, after loading, about a node of another kind, and leave it alone.
class eUIRotateEffect : public eUISimpleEffect {
    E_CLASS(eUIRotateEffect)

    eUIRotateEffect() = default;
    void apply(float fraction) override;

    float _startDegrees = 0.0f;
    float _endDegrees = 0.0f;
};

class eUIMoveEffect : public eUISimpleEffect {
    E_CLASS(eUIMoveEffect)

    eUIMoveEffect() = default;
    eUIMoveEffect(eUIMultiEffect* parent, eUINode* node, float seconds, const ePoint2& start,
                  const ePoint2& end);
    void apply(float fraction) override;

    ePoint2 _start{0.0f, 0.0f};
    ePoint2 _end{0.0f, 0.0f};
};

class eUIBlendEffect : public eUISimpleEffect {
    E_CLASS(eUIBlendEffect)

    eUIBlendEffect() = default;
    eUIBlendEffect(eUIMultiEffect* parent, eUINode* node, float seconds, float start, float end);
    void apply(float fraction) override;

    float _start = 1.0f;
    float _end = 1.0f;
};

class eUIResizeEffect : public eUISimpleEffect {
    E_CLASS(eUIResizeEffect)

    eUIResizeEffect() = default;
    eUIResizeEffect(eUIMultiEffect* parent, eUINode* node, float seconds, const ePoint2& start,
                    const ePoint2& end);
    void apply(float fraction) override;

    ePoint2 _start{1.0f, 1.0f};
    ePoint2 _end{1.0f, 1.0f};
};

// Text areas only: the size factor, then the text laid out again at it.
class eUIFontSizeEffect : public eUISimpleEffect {
    E_CLASS(eUIFontSizeEffect)

    eUIFontSizeEffect() = default;
    eUIFontSizeEffect(eUIMultiEffect* parent, eUINode* node, float seconds, float start, float end);
    void apply(float fraction) override;
    bool postEdit() override;

    float _start = 1.0f;
    float _end = 1.0f;
};

// Images only: left, right, top, bottom of the runtime crop.
class eUICropEffect : public eUISimpleEffect {
    E_CLASS(eUICropEffect)

    eUICropEffect() = default;
    void apply(float fraction) override;
    bool postEdit() override;

    ePoint4 _start{0.0f, 0.0f, 0.0f, 0.0f};
    ePoint4 _end{0.0f, 0.0f, 0.0f, 0.0f};
};

// Images, particle nodes and text areas (always opaque): the first kind that matches.
class eUIColorEffect : public eUISimpleEffect {
    E_CLASS(eUIColorEffect)

    eUIColorEffect() = default;
    void apply(float fraction) override;
    bool postEdit() override;

    ePoint3 _start{0.0f, 0.0f, 0.0f};
    ePoint3 _end{0.0f, 0.0f, 0.0f};
};

class eUIMultiEffect : public eUIEffect {
    E_CLASS(eUIMultiEffect)

    eUIMultiEffect() = default;
    explicit eUIMultiEffect(eUIMultiEffect* parent) : eUIEffect(parent) {}

    void rewind() override;
    eUIEffect* findByType(const eTypeInfo* type) override;
    eUIEffect* findByName(const eString& name) override;

    void addEffect(eUIEffect* effect);
    int effectCount() const noexcept { return _effects.count(); }
    // Null for an empty entry or one that is not an effect: it counts as already ended.
    eUIEffect* effect(int index) const;

    eArray<eRef<eRefCounter>> _effects;
};

class eUISerialEffect : public eUIMultiEffect {
    E_CLASS(eUISerialEffect)

    eUISerialEffect() = default;
    explicit eUISerialEffect(eUIMultiEffect* parent) : eUIMultiEffect(parent) {}

    float advance(float dt) override;
    void rewind() override;

    int current() const noexcept { return _current; }

private:
    int _current = 0;
};

class eUIParallelEffect : public eUIMultiEffect {
    E_CLASS(eUIParallelEffect)

    eUIParallelEffect() = default;
    explicit eUIParallelEffect(eUIMultiEffect* parent) : eUIMultiEffect(parent) {}

    float advance(float dt) override;
};

class eUILoopEffect : public eUIMultiEffect {
    E_CLASS(eUILoopEffect)

    eUILoopEffect() = default;
    explicit eUILoopEffect(eUIMultiEffect* parent) : eUIMultiEffect(parent) {}

    float advance(float dt) override;
    void rewind() override;
    // One direction per child.
    bool postEdit() override;

    bool stopping() const noexcept { return _stopping; }
    // 1 forwards, -1 backwards, 0 stopped; 0 for a child past the list.
    float direction(int index) const noexcept;

    bool _pingPong = true;

private:
    bool _stopping = false;
    eArray<float> _directions;
};
