/*
 * Animates interface nodes through trees of timed effects. A step enters at the root through
 * advance, composites hand it down, and a leaf that drives a node moves its clock, turns it into a
 * fraction and applies that. The unused part of the step comes back up, and its sign and size tell
 * a composite whether to stay, go to a neighbouring child or turn round. Clocks, the serial
 * position and the loop directions persist between steps, so rewind has to reach the children too.
 */
#include "ui/ui_effect.h"

#include "lang/math/geometry.h"
#include "platform/fatal_error.h"
#include "ui/ui_node.h"
#include "ui/ui_particles.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

eUIEffect::eUIEffect(eUIMultiEffect* parent) {
    // The parent stores its reference while the derived parts are still unbuilt, so addEffect must
    // do no more than store it: a virtual call there would not reach the derived class.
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

// The clock stays within 0 and the duration, and the overshoot is returned. With 30 frames and the
// clock at 25, a step of 10 stops at 30 and returns 5; at 3, a step of -5 stops at 0 and returns
// -2. Landing exactly on an end returns 0, so the end is reported by the next step.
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
    // _node can hold an object of another class, so the kind is checked before the cast; such an
    // object reads as no node.
    return _node && _node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(_node) : nullptr;
}

void eUISimpleEffect::setNode(eUINode* node) noexcept {
    _node = node;
}

float eUISimpleEffect::advance(float dt) {
    // The whole step goes back unused, so a serial parent passes straight on to the next child.
    if (!node())
        return dt;
    float result = eUIEffectWithDuration::advance(dt);
    // A zero duration would divide by zero below, so the start value is applied instead.
    if (_duration <= 0.0f) {
        apply(0.0f);
        return result;
    }
    // Read after the base class has clamped the clock, so t / d stays within 0 and 1 and an
    // overshooting step still applies the exact end of the curve.
    float t = elapsed();
    float d = _duration;
    switch (_interpolationType) {
    case LINEAR:
        apply(t / d);
        break;
    case SINUSOID:
        // A quarter of a sine wave: fast at first, slowing towards the end. Half the time already
        // gives about 0.71.
        apply(std::sin(t * 1.5707964f / d));
        break;
    case LINEAR_PEAK:
        // Up to 1 at half time and back to 0. With d = 30, t = 15 gives 1, t = 22.5 gives 0.5 and
        // t = 30 gives 0, so the node finishes at its start value.
        apply(t / d <= 0.5f ? t / (d * 0.5f) : 1.0f - (t - d * 0.5f) / (d * 0.5f));
        break;
    case EASE:
        apply(easeInOut(t / d, 0.5f, 0.5f));
        break;
    // The type is a plain integer and may match no case: the clock still runs, but the node is
    // left as it is.
    default:
        break;
    }
    return result;
}

namespace {

// The missing-node report may reach code that reports again; it never nests.
bool theReportingMissingNode = false;

float lerp(float start, float end, float v) {
    return (end - start) * v + start;
}

ePoint2 lerp(const ePoint2& start, const ePoint2& end, float v) {
    return ePoint2(lerp(start.x, end.x, v), lerp(start.y, end.y, v));
}

// Warns about a set node of none of the accepted kinds.
void checkKind(const eUISimpleEffect& effect, const char* kinds,
               std::initializer_list<const eTypeInfo*> accepted) {
    // A missing node passes silently here, because the base postEdit that the callers run next
    // reports it.
    eUINode* target = effect.node();
    if (!target)
        return;
    for (const eTypeInfo* type : accepted)
        if (target->isKindOf(type))
            return;
    eWarningf("%s '%s' can be used only with %s.\nGot [%s] '%s'", effect.getTypeInfo()->name(),
              effect._name.c_str(), kinds, target->getTypeInfo()->name(), target->_name.c_str());
}

} // namespace

bool eUISimpleEffect::postEdit() {
    if (!node() && !theReportingMissingNode) {
        theReportingMissingNode = true;
        eWarningf("[%s] '%s': Affected node is not set.", getTypeInfo()->name(), _name.c_str());
        theReportingMissingNode = false;
    }
    return false;
}

void eUIRotateEffect::apply(float fraction) {
    if (eUINode* target = node())
        target->setRuntimeRotation(lerp(_startDegrees, _endDegrees, fraction));
}

eUIMoveEffect::eUIMoveEffect(eUIMultiEffect* parent, eUINode* node, float seconds, const ePoint2& start,
                             const ePoint2& end)
    : eUISimpleEffect(parent, node, seconds), _start(start), _end(end) {}

void eUIMoveEffect::apply(float fraction) {
    if (eUINode* target = node())
        target->setOffset(lerp(_start, _end, fraction));
}

eUIBlendEffect::eUIBlendEffect(eUIMultiEffect* parent, eUINode* node, float seconds, float start, float end)
    : eUISimpleEffect(parent, node, seconds), _start(start), _end(end) {}

void eUIBlendEffect::apply(float fraction) {
    if (eUINode* target = node())
        target->setCurrentBlend(lerp(_start, _end, fraction));
}

eUIResizeEffect::eUIResizeEffect(eUIMultiEffect* parent, eUINode* node, float seconds, const ePoint2& start,
                                 const ePoint2& end)
    : eUISimpleEffect(parent, node, seconds), _start(start), _end(end) {}

void eUIResizeEffect::apply(float fraction) {
    if (eUINode* target = node())
        target->setRuntimeScale(lerp(_start, _end, fraction));
}

eUIFontSizeEffect::eUIFontSizeEffect(eUIMultiEffect* parent, eUINode* node, float seconds, float start,
                                     float end)
    : eUISimpleEffect(parent, node, seconds), _start(start), _end(end) {}

void eUIFontSizeEffect::apply(float fraction) {
    eUINode* target = node();
    if (!target || !target->isKindOf(&eUITextArea::typeInfo))
        return;
    auto* text = static_cast<eUITextArea*>(target);
    text->setSizeFactor(lerp(_start, _end, fraction));
    // A copy: setText replaces the text it is given.
    eWString current = text->getText();
    text->setText(current);
}

bool eUIFontSizeEffect::postEdit() {
    checkKind(*this, "[eUITextArea]", {&eUITextArea::typeInfo});
    return eUISimpleEffect::postEdit();
}

void eUICropEffect::apply(float fraction) {
    eUINode* target = node();
    if (!target || !target->isKindOf(&eUIImage::typeInfo))
        return;
    static_cast<eUIImage*>(target)->setRuntimeCrop(
        lerp(_start.x, _end.x, fraction), lerp(_start.y, _end.y, fraction), lerp(_start.z, _end.z, fraction),
        lerp(_start.w, _end.w, fraction));
}

bool eUICropEffect::postEdit() {
    checkKind(*this, "[eUIImage]", {&eUIImage::typeInfo});
    return eUISimpleEffect::postEdit();
}

void eUIColorEffect::apply(float fraction) {
    eUINode* target = node();
    if (!target)
        return;
    float r = lerp(_start.x, _end.x, fraction);
    float g = lerp(_start.y, _end.y, fraction);
    float b = lerp(_start.z, _end.z, fraction);
    if (target->isKindOf(&eUIImage::typeInfo))
        static_cast<eUIImage*>(target)->setColor(r, g, b);
    else if (target->isKindOf(&eUIParticleEmiter::typeInfo))
        static_cast<eUIParticleEmiter*>(target)->setColor(r, g, b);
    else if (target->isKindOf(&eUITextArea::typeInfo))
        static_cast<eUITextArea*>(target)->setColor(r, g, b, 1.0f);
}

bool eUIColorEffect::postEdit() {
    // These kinds must match the branches in apply; a kind added to only one of them is either
    // warned about needlessly or silently ignored.
    checkKind(*this, "[eUIImage] or [eUIParticleEmiter] or [eUITextArea]",
              {&eUIImage::typeInfo, &eUIParticleEmiter::typeInfo, &eUITextArea::typeInfo});
    return eUISimpleEffect::postEdit();
}

void eUIMultiEffect::addEffect(eUIEffect* effect) {
    // Neither null nor a repeated effect is refused: null becomes an empty entry, and an effect
    // added twice is advanced twice in a parallel step.
    _effects.push(eRef<eRefCounter>(effect));
}

eUIEffect* eUIMultiEffect::effect(int index) const {
    // The index is not checked here; callers keep it between 0 and effectCount() - 1.
    eRefCounter* entry = _effects[index].get();
    return entry && entry->isKindOf(&eUIEffect::typeInfo) ? static_cast<eUIEffect*>(entry) : nullptr;
}

void eUIMultiEffect::rewind() {
    for (int i = 0; i < effectCount(); ++i)
        if (eUIEffect* child = effect(i))
            child->rewind();
}

// Searches depth first in child order. Composites pass the question down without testing
// themselves, so only a leaf can be the answer.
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

// The leftover of one child feeds the next in the same step, so no time is lost at a boundary.
// With a 30-frame child at 28, a step of 5 returns 3, and the second child advances by 3.
// Backwards the sign leads to the previous child, which still rests at its end.
float eUISerialEffect::advance(float dt) {
    float left = dt;
    while (_current < effectCount()) {
        // Stepped back past the first child: the position returns to it for the next step, and the
        // negative leftover tells the parent.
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
    // The last child stays current after the end, so a later backward step starts from it.
    _current = effectCount() - 1;
    return left;
}

void eUISerialEffect::rewind() {
    _current = 0;
    eUIMultiEffect::rewind();
}

// Returns the leftover closest to zero, so the group ends only with its slowest child: from the
// start, a step of 12 on children of 10 and 30 frames gets 2 and 0 and returns 0. Backwards all
// children turn back at once, the short ones not waiting for the long. Without children the whole
// step comes back.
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
    // Forward play resumes after a backward one: children at rest set off again, while those still
    // moving keep their direction.
    if (_stopping && dt > 0.0f) {
        for (float& d : _directions)
            if (d == 0.0f)
                d = 1.0f;
        _stopping = false;
    } else if (dt < 0.0f) {
        // Played backwards the children keep running forwards in time until they are home.
        _stopping = true;
        // From here dt is not negative and direction alone comes from the list, but result keeps
        // the original negative step as the leftover for when every child is home.
        dt = -dt;
    }
    for (int i = 0; i < effectCount(); ++i) {
        eUIEffect* child = effect(i);
        if (!child)
            continue;
        if (!_pingPong) {
            result = 0.0f;
            float r = child->advance(dt);
            // The surplus carries over to keep the period exact: a 30-frame child at 29 given 3
            // returns 2, is rewound and advances to 2. It restarts at most once per step, and
            // while stopping it rests at its end instead.
            if (r != 0.0f && !_stopping) {
                child->rewind();
                child->advance(r);
            }
            continue;
        }
        // A code-built loop has no direction list until it is rewound or edited.
        if (i >= _directions.count())
            _directions.addCopies(1.0f, i + 1 - _directions.count());
        // Taken after the list has grown, since growth may move its elements. The list must not be
        // resized while the child advances below.
        float& d = _directions[i];
        // A child at home leaves result alone, so one still running can hold it at 0.
        if (d == 0.0f)
            continue;
        float r = child->advance(dt * d);
        if (r == 0.0f) {
            result = 0.0f;
            continue;
        }
        d = -d;
        // The direction has just been flipped, so a positive one means the child came back to its
        // start. A child on its way out when stopping began first reaches its end, then returns.
        if (_stopping && d > 0.0f) {
            d = 0.0f;
            // Both values are zero or negative, so the maximum is the smallest leftover, and 0
            // from a running child wins. A step of -2 that brings a child home from 1 gives -1.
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
    // Unlike rewind, this keeps the directions of the remaining children: surplus ones go from the
    // tail, and new children start forwards.
    while (_directions.count() > effectCount())
        _directions.removeAt(_directions.count() - 1);
    if (_directions.count() < effectCount())
        _directions.addCopies(1.0f, effectCount() - _directions.count());
    return false;
}
