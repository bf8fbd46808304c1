// UI particles: eUIParticleEmiter places a particle system of the effects layer on the UI plane
// and draws it with the node's opacity; the particle actions are effects that take no time and
// start or finish that system when an effect tree passes them (once per direction change). The
// effects layer sits above this one: it installs how its emitters are driven (eIUIParticleSystem)
// and how its particle assets are loaded. Until it does, particle nodes draw nothing and the
// actions do nothing. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"

#include <cstdint>

class eDrawContext;
class eTypeInfo;
class eUIParticleEmiter;

// What the UI asks of a particle system.
class eIUIParticleSystem {
public:
    virtual ~eIUIParticleSystem() = default;
    // Clears the particles, resets and emits again.
    virtual void restartThenPlay() = 0;
    // No new particles; the living ones die out.
    virtual void finishEmit() = 0;
    virtual void setTransform(float scale, const eQuat& rotation, const ePoint3& position) = 0;
    virtual void drawAtTime(eDrawContext* context, float time, float opacity) = 0;
    virtual void setColorOverride(bool on, float r, float g, float b) = 0;
};

// What the effects layer installs: its interface of an object, null for one that is not a
// particle system; and its particle asset type, registered by the UI's start-up.
struct eUIParticleLink {
    eIUIParticleSystem* (*systemOf)(eRefCounter* object) = nullptr;
    // Registers the "Particle Asset File" type with the asset type registry.
    void (*registerAssetType)() = nullptr;
};
// Not owned; null goes back to no particles.
void setUIParticleLink(const eUIParticleLink* link);
const eUIParticleLink* uiParticleLink();

class eUIParticleEmiter : public eUINode {
    E_CLASS(eUIParticleEmiter)

    eUIParticleEmiter();
    ~eUIParticleEmiter() override;

    // Restores the system's initial state; the node's time starts at 0.
    void restart() override;
    // The node's time and the system move on by dt.
    void update(float dt) override;
    // The box comes from _maxSpace alone.
    ePoint2 getContentSize() const override { return ePoint2(0.0f, 0.0f); }
    // Switches the system's colour override on with that colour.
    void setColor(float r, float g, float b);

    // The particle system's UI interface, or null.
    eIUIParticleSystem* system() const;
    float time() const noexcept { return _time; }

    eRef<eRefCounter> _particleAsset;

protected:
    // Unclipped, at the node's place and world scale, faded by its global blend.
    void drawContent(eDrawContext* context, const eUIRect& clip, float blend) override;

private:
    float _time = 0.0f;
};

class eUIParticleAction : public eUIEffect {
    E_CLASS(eUIParticleAction)

    enum ActivationDirection : std::int32_t { BACKWARD, FORWARD, BOTH };

    eUIParticleAction() = default;

    // Fires on the first step of a direction and hands the whole step on.
    float advance(float dt) override;
    // Arms the action.
    void rewind() override;
    virtual void onAction(eIUIParticleSystem* system) = 0;
    virtual void onCounterAction(eIUIParticleSystem* system) = 0;

    bool armed() const noexcept { return _armed; }

    std::int32_t _activationDirection = FORWARD;
    eObject* _node = nullptr;

private:
    bool _armed = false;
};

// Restarts the system; its counter-action lets it finish.
class eUIParticleStartAction : public eUIParticleAction {
    E_CLASS(eUIParticleStartAction)

    void onAction(eIUIParticleSystem* system) override;
    void onCounterAction(eIUIParticleSystem* system) override;
};

// Lets the system finish; no counter-action.
class eUIParticleFinishAction : public eUIParticleAction {
    E_CLASS(eUIParticleFinishAction)

    void onAction(eIUIParticleSystem* system) override;
    void onCounterAction(eIUIParticleSystem*) override {}
};
