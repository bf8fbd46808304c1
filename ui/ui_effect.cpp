#include "ui/ui_effect.h"

#include "lang/math/geometry.h"
#include "ui/ui_node.h"

#include <algorithm>
#include <cmath>

eUIEffect::eUIEffect(eUIMultiEffect* parent) {
    if (parent)
        parent->addEffect(this);
}

eUIEffect* eUIEffect::findByType(const eTypeInfo* type) {
    return isKindOf(type) ? this : nullptr;
}

eUIEffect* eUIEffect::findByName(const eString& name) {
    return _name == name ? this : nullptr;
}

eUIEffectWithDuration::eUIEffectWithDuration(eUIMultiEffect* parent, float seconds)
    : eUIEffect(parent), _duration(seconds * 30.0f) {}

float eUIEffectWithDuration::advance(float dt) {
    _elapsed += dt;
    float result = 0.0f;
    if (_elapsed > _duration) {
        result = _elapsed - _duration;
        _elapsed = _duration;
    }
    if (_elapsed < 0.0f) {
        result = _elapsed;
        _elapsed = 0.0f;
    }
    return result;
}

void eUIEffectWithDuration::rewind() {
    _elapsed = 0.0f;
}

eUISimpleEffect::eUISimpleEffect(eUIMultiEffect* parent, eUINode* node, float seconds)
    : eUIEffectWithDuration(parent, seconds), _node(node) {}

eUINode* eUISimpleEffect::node() const {
    return _node && _node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(_node) : nullptr;
}

void eUISimpleEffect::setNode(eUINode* node) noexcept {
    _node = node;
}

float eUISimpleEffect::advance(float dt) {
    if (!node())
        return dt;
    float result = eUIEffectWithDuration::advance(dt);
    if (_duration <= 0.0f) {
        apply(0.0f);
        return result;
    }
    float t = elapsed();
    float d = _duration;
    switch (_interpolationType) {
    case LINEAR:
        apply(t / d);
        break;
    case SINUSOID:
        apply(std::sin(t * 1.5707964f / d));
        break;
    case LINEAR_PEAK:
        apply(t / d <= 0.5f ? t / (d * 0.5f) : 1.0f - (t - d * 0.5f) / (d * 0.5f));
        break;
    case EASE:
        apply(easeInOut(t / d, 0.5f, 0.5f));
        break;
    default:
        break;
    }
    return result;
}

void eUIBlendEffect::apply(float fraction) {
    if (eUINode* target = node())
        target->setCurrentBlend(_start + (_end - _start) * fraction);
}

void eUIMultiEffect::addEffect(eUIEffect* effect) {
    _effects.push(eRef<eRefCounter>(effect));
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

eUIEffect* eUIMultiEffect::findByType(const eTypeInfo* type) {
    for (int i = 0; i < effectCount(); ++i)
        if (eUIEffect* child = effect(i))
            if (eUIEffect* found = child->findByType(type))
                return found;
    return nullptr;
}

eUIEffect* eUIMultiEffect::findByName(const eString& name) {
    for (int i = 0; i < effectCount(); ++i)
        if (eUIEffect* child = effect(i))
            if (eUIEffect* found = child->findByName(name))
                return found;
    return nullptr;
}

float eUISerialEffect::advance(float dt) {
    float left = dt;
    while (_current < effectCount()) {
        if (_current < 0) {
            _current = 0;
            return left;
        }
        eUIEffect* child = effect(_current);
        // An empty entry has already ended: it is stepped past with the leftover unchanged.
        float r = child ? child->advance(left) : left;
        if (r == 0.0f)
            return 0.0f;
        _current += r > 0.0f ? 1 : -1;
        left = r;
    }
    _current = effectCount() - 1;
    return left;
}

void eUISerialEffect::rewind() {
    _current = 0;
    eUIMultiEffect::rewind();
}

float eUIParallelEffect::advance(float dt) {
    float result = dt;
    for (int i = 0; i < effectCount(); ++i) {
        eUIEffect* child = effect(i);
        if (!child)
            continue;
        float r = child->advance(dt);
        if ((dt < 0.0f && r > result) || (dt > 0.0f && r < result))
            result = r;
    }
    return result;
}

float eUILoopEffect::direction(int index) const noexcept {
    return index < _directions.count() ? _directions[index] : 0.0f;
}

float eUILoopEffect::advance(float dt) {
    float result = dt;
    if (_stopping && dt > 0.0f) {
        for (float& d : _directions)
            if (d == 0.0f)
                d = 1.0f;
        _stopping = false;
    } else if (dt < 0.0f) {
        // Played backwards the children keep running forwards in time until they are home.
        _stopping = true;
        dt = -dt;
    }
    for (int i = 0; i < effectCount(); ++i) {
        eUIEffect* child = effect(i);
        if (!child)
            continue;
        if (!_pingPong) {
            result = 0.0f;
            float r = child->advance(dt);
            if (r != 0.0f && !_stopping) {
                child->rewind();
                child->advance(r);
            }
            continue;
        }
        // A code-built loop has no direction list until it is rewound or edited.
        if (i >= _directions.count())
            _directions.addCopies(1.0f, i + 1 - _directions.count());
        float& d = _directions[i];
        if (d == 0.0f)
            continue;
        float r = child->advance(dt * d);
        if (r == 0.0f) {
            result = 0.0f;
            continue;
        }
        d = -d;
        if (_stopping && d > 0.0f) {
            d = 0.0f;
            result = std::max(result, r);
        } else {
            result = 0.0f;
            // The surplus continues in the new direction, whichever end was reached.
            child->advance(std::fabs(r) * d);
        }
    }
    return result;
}

void eUILoopEffect::rewind() {
    eUIMultiEffect::rewind();
    _stopping = false;
    _directions.clear();
    _directions.addCopies(1.0f, effectCount());
}

bool eUILoopEffect::postEdit() {
    while (_directions.count() > effectCount())
        _directions.removeAt(_directions.count() - 1);
    if (_directions.count() < effectCount())
        _directions.addCopies(1.0f, effectCount() - _directions.count());
    return false;
}
