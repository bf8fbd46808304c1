#include "ui/ui_effect.h"

#include "ui/ui_node.h"

#include <algorithm>

eUIEffect* eUIEffect::findKind(const eTypeInfo* type) {
    return isKindOf(type) ? this : nullptr;
}

float eUIEffectWithDuration::fraction() const noexcept {
    if (_duration <= 0.0f)
        return _forward ? 1.0f : 0.0f;
    return _time / _duration;
}

void eUIEffectWithDuration::start(bool forward) {
    _forward = forward;
    _time = forward ? 0.0f : std::max(_duration, 0.0f);
    apply(fraction());
}

bool eUIEffectWithDuration::advance(float& dt) {
    float left = _forward ? _duration - _time : _time;
    if (dt >= left) {
        _time = _forward ? std::max(_duration, 0.0f) : 0.0f;
        dt -= std::max(left, 0.0f);
        apply(fraction());
        return false;
    }
    _time += _forward ? dt : -dt;
    dt = 0.0f;
    apply(fraction());
    return true;
}

void eUIEffectWithDuration::rewind() {
    _time = 0.0f;
    _forward = true;
}

eUINode* eUISimpleEffect::node() const {
    return _node && _node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(_node) : nullptr;
}

void eUIBlendEffect::apply(float fraction) {
    if (eUINode* target = node())
        target->setBlend(_start + (_end - _start) * fraction);
}

eUIEffect* eUIMultiEffect::effect(int index) const {
    eRefCounter* entry = _effects[index].get();
    return entry && entry->isKindOf(&eUIEffect::typeInfo) ? static_cast<eUIEffect*>(entry) : nullptr;
}

void eUIMultiEffect::rewind() {
    for (int i = 0; i < effectCount(); ++i)
        if (eUIEffect* child = effect(i))
            child->rewind();
}

eUIEffect* eUIMultiEffect::findKind(const eTypeInfo* type) {
    if (isKindOf(type))
        return this;
    for (int i = 0; i < effectCount(); ++i)
        if (eUIEffect* child = effect(i); child && child->isKindOf(type))
            return child;
    return nullptr;
}

void eUISerialEffect::start(bool forward) {
    _forward = forward;
    _current = forward ? 0 : effectCount() - 1;
    if (_current >= 0 && _current < effectCount())
        if (eUIEffect* child = effect(_current))
            child->start(forward);
}

bool eUISerialEffect::advance(float& dt) {
    while (_current >= 0 && _current < effectCount()) {
        eUIEffect* child = effect(_current);
        if (child && child->advance(dt))
            return true;
        _current += _forward ? 1 : -1;
        if (_current >= 0 && _current < effectCount())
            if (eUIEffect* next = effect(_current))
                next->start(_forward);
    }
    return false;
}

void eUIParallelEffect::start(bool forward) {
    _forward = forward;
    _running.assign(std::size_t(effectCount()), false);
    for (int i = 0; i < effectCount(); ++i)
        if (eUIEffect* child = effect(i)) {
            child->start(forward);
            _running[std::size_t(i)] = true;
        }
}

bool eUIParallelEffect::advance(float& dt) {
    float unused = dt;
    bool any = false;
    for (std::size_t i = 0; i < _running.size(); ++i) {
        if (!_running[i])
            continue;
        float step = dt;
        _running[i] = effect(int(i))->advance(step);
        unused = std::min(unused, step);
        any = any || _running[i];
    }
    dt = any ? 0.0f : unused;
    return any;
}
