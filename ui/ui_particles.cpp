/*
 * Reaches a particle system by two routes: the installed link supplies the interface for colour,
 * transform, drawing and emission, while a cast to the scene node type serves its frame updates
 * and initial state. An emitter's update() moves its own clock, and drawContent() hands that clock
 * to the system. The actions ask the emitter for its system at each step, so a link installed late
 * takes effect without rebuilding nodes.
 */
#include "ui/ui_particles.h"

#include "engine/scene/core/node.h"
#include "engine/scene/core/scene.h"

#include <cmath>

namespace {

const eUIParticleLink* theParticleLink = nullptr;

eIUIParticleSystem* systemOf(eRefCounter* object) {
    return object && theParticleLink && theParticleLink->systemOf ? theParticleLink->systemOf(object)
                                                                  : nullptr;
}

// The scene-graph side of a particle system.
eNode* nodeOf(eRefCounter* object) {
    return object && object->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(object) : nullptr;
}

} // namespace

void setUIParticleLink(const eUIParticleLink* link) {
    theParticleLink = link;
}

const eUIParticleLink* uiParticleLink() {
    return theParticleLink;
}

eUIParticleEmiter::eUIParticleEmiter() = default;
eUIParticleEmiter::~eUIParticleEmiter() = default;

eIUIParticleSystem* eUIParticleEmiter::system() const {
    return systemOf(_particleAsset.get());
}

void eUIParticleEmiter::restart() {
    eUINode::restart();
    _time = 0.0f;
    if (eNode* node = nodeOf(_particleAsset.get()))
        node->restoreInitialState(nullptr);
}

void eUIParticleEmiter::update(float dt) {
    eUINode::update(dt);
    _time += dt;
    if (eNode* node = nodeOf(_particleAsset.get())) {
        eScene* scene = eScene::current();
        node->updateFrame(nullptr, dt, scene ? scene->time : 0.0f, nullptr, false);
    }
}

void eUIParticleEmiter::setColor(float r, float g, float b) {
    if (eIUIParticleSystem* particles = system())
        particles->setColorOverride(true, r, g, b);
}

void eUIParticleEmiter::drawContent(eDrawContext* context, const eUIRect&, float blend) {
    eIUIParticleSystem* particles = system();
    float global = getGlobalBlend();
    if (!particles || global == 0.0f)
        return;
    ePoint2 position = getWorldLeftTop();
    position.x += getContentOffset().x;
    position.y += getContentOffset().y;
    ePoint2 scale = getWorldScale();
    // The system takes one scale, so both axes are folded into the vector's length: (3, 4) gives 5
    // and (1, 1) gives about 1.41.
    particles->setTransform(std::sqrt(scale.x * scale.x + scale.y * scale.y), eQuat::identity(),
                            ePoint3(position.x, position.y, 0.0f));
    particles->drawAtTime(context, _time, global * blend);
}

float eUIParticleAction::advance(float dt) {
    eObject* node = _node;
    if (!node || !node->isKindOf(&eUIParticleEmiter::typeInfo))
        return dt;
    eIUIParticleSystem* particles = static_cast<eUIParticleEmiter*>(node)->system();
    if (!particles)
        return dt;
    // The latch makes each direction fire once. With FORWARD, a first step of 0.1 calls onAction,
    // further positive steps do nothing, and a step of -0.1 calls onCounterAction and arms again.
    // BACKWARD swaps the two calls, and BOTH uses onAction either way. A new action is unarmed, so
    // a forward step fires nothing until rewind() or a backward step arms it.
    if (dt > 0.0f && _armed) {
        if (_activationDirection == BACKWARD)
            onCounterAction(particles);
        else
            onAction(particles);
        _armed = false;
    } else if (dt < 0.0f && !_armed) {
        if (_activationDirection == FORWARD)
            onCounterAction(particles);
        else
            onAction(particles);
        _armed = true;
    }
    return dt;
}

void eUIParticleAction::rewind() {
    _armed = true;
}

void eUIParticleStartAction::onAction(eIUIParticleSystem* system) {
    system->restartThenPlay();
}

void eUIParticleStartAction::onCounterAction(eIUIParticleSystem* system) {
    system->finishEmit();
}

void eUIParticleFinishAction::onAction(eIUIParticleSystem* system) {
    system->finishEmit();
}
