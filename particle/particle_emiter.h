// eParticleEmiter: the group node at the top of a particle effect. It owns the effect's clock and
// placement: every advance it moves its time on (steps clamped to [0.001, 1] frames, 0.5 after a
// restart), takes its placement from its parent transform, a node it follows or setPlacement,
// evaluates its curve block into the emission state and asks each child particle set to emit.
// The concrete shape decides where a new particle starts and where it flies: a point with a cone
// of directions, a line, a rectangle or a sphere. Looping effects advance while they are drawn,
// one-shot effects in the scene update (and load stopped). Scripts and the UI start, finish and
// restart it; the UI reaches it through the link installParticleLinks installs. Main thread only.
#pragma once

#include "engine/scene/core/group.h"
#include "lang/math/box.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "particle/effect_ctrl.h"
#include "ui/ui_particles.h"

#include <cstdint>

class eParticleSet;
class eSample;
class eSndEmiter;
class eTransform;

class eParticleEmiter : public eGroup, public eIUIParticleSystem {
    E_CLASS(eParticleEmiter)

    // Live emitters (a statistic).
    static std::int32_t instanceCount() noexcept;

    eParticleEmiter(float coneAngle, float azimuthRange);
    eParticleEmiter(const eParticleEmiter& source, eCloner& cloner);
    ~eParticleEmiter() override;

    void serialize(Archive& archive) override;
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void draw(eSceneDraw& context) override;
    void registerObject() override;
    // Clears the curve block, returns to the start state and clears the sets (a set prewarms when
    // an animation is passed); a stopped emitter (and its holder) is disabled.
    void restoreInitialState(eAnimate* animation) override;

    // The UI's operations.
    void restartThenPlay() override;
    void finishEmit() override;
    void setTransform(float scale, const eQuat& rotation, const ePoint3& position) override {
        setPlacement(scale, rotation, position);
    }
    void drawAtTime(eDrawContext* context, float time, float opacity) override;
    void setColorOverride(bool on, float r, float g, float b) override;

    eEmitterCurves* getCurveBlock() noexcept { return &curves; }
    // Fills the particle's start, birth and direction; fraction places it along the step.
    virtual void emit(eParticle& particle, float birth, float fraction) = 0;
    virtual void setConeAngle(float a) { coneAngle = a; }
    virtual void setAzimuthRange(float a) { azimuthRange = a; }
    virtual float getConeAngle() const { return coneAngle; }
    virtual float getAzimuthRange() const { return azimuthRange; }
    virtual void setTiltY(float a) { tiltY = a; }
    virtual void setTiltX(float a) { tiltX = a; }
    virtual float getTiltY() const { return tiltY; }
    virtual float getTiltX() const { return tiltX; }
    virtual bool isStopped() const { return stopped != 0; }
    // Starting enables the emitter and its holder.
    virtual void setStopped(bool s);
    virtual void setStartStopped(bool s) { startStopped = s ? 1 : 0; }
    virtual bool getStartStopped() const { return startStopped != 0; }
    virtual void distanceTest(const ePoint3& point, float scale);
    virtual void setBoundsFromBox(const eBox3& box);

    // For emitters driven by hand: the previous position is the old one (the new one after a restart).
    void setPlacement(float scale, const eQuat& rotation, const ePoint3& position);
    // One step of the clock at time t; parent places the emitter when it follows nothing.
    void advance(float t, eTransform* parent, float alphaFactor);
    // Advances a looping effect, then draws the sets (nothing while stopped).
    void drawAt(eSceneDraw& context, float t, eTransform* parent, float alphaFactor);
    // Not owned beyond the references kept here.
    void setFollow(eNode* node, eNode* guard, const ePoint3& offset);
    void startEmission();
    // Runs the curve block ahead so that a continuous set starts full.
    void prewarm(eParticleSet& set);
    // The holder of this emitter: its parent when that holds only it and is a proxy or "$pmt".
    eGroup* holder() const;
    bool anySetHasParticles() const;
    // Attaches an omni sound emitter child for the sound (editing); null removes it.
    void setSoundEmitter(eSndEmiter* emitter);

    // For scripts that place an effect on a moving node: follows it, without a guard or an offset.
    void scriptFollow(eNode* node);

    // "play", "restartThenPlay", "finishEmit", "startEmit", "kill", "stopEmit", "setMasterBlend"
    // and the method "follow".
    static int meta(eObject* object, eMsg* msg);

    eString assetName;
    float lastTime = -1.0f;
    float stepTime = 0.0f;
    float coneAngle;
    float azimuthRange;
    float tiltY = 0.0f;
    float tiltX = 0.0f;
    ePoint3 worldPosition{0.0f, 0.0f, 0.0f};
    ePoint3 previousPosition{0.0f, 0.0f, 0.0f};
    eQuat worldRotation = eQuat::identity();
    float worldScale = 1.0f;
    eEmitterCurves curves;
    std::uint8_t startStopped = 0;
    std::uint8_t stopped = 0;
    std::int32_t reserved = 0;
    float fadeValue = 0.0f;
    float nearDistance = 32000.0f;
    float farDistance = 16000.0f;
    std::int32_t frameCounter;
    std::uint8_t updatedOnce = 0;
    eString soundName;
    eRef<eSndEmiter> soundEmitter;
    eSample* soundSample = nullptr;
    std::uint8_t hasSoundEmitter = 0;
    std::uint8_t ignoreDistance = 0;
    eRef<eNode> followNode;
    eRef<eNode> followGuard;
    ePoint3 followOffset{0.0f, 0.0f, 0.0f};
    std::uint8_t localSpace = 0;
    std::uint8_t reserved2 = 0;

protected:
    // The common cone draw: azimuth and polar angle from two fresh random values.
    ePoint3 coneDirection() const;
    // The shape's own fields, after the emitter's.
    virtual void serializeShape(Archive&) {}

private:
    // Position, previous position, rotation and scale for this step.
    void takePlacement(eTransform* parent);
    void enableWithHolder(bool on, bool restartToo);
    // The parent transform's world placement recomputed from its local one, previous = current.
    void settleParentTransform(bool pivotAlone);

    bool _freshPlacement = true;
};

class ePointEmiter : public eParticleEmiter {
    E_CLASS(ePointEmiter)
    ePointEmiter() : eParticleEmiter(5.0f, 360.0f) {}
    ePointEmiter(const ePointEmiter& source, eCloner& cloner) : eParticleEmiter(source, cloner) {}
    eObject* clone(eCloner& cloner) override { return new ePointEmiter(*this, cloner); }
    void emit(eParticle& particle, float birth, float fraction) override;
};

class eLineEmiter : public eParticleEmiter {
    E_CLASS(eLineEmiter)
    eLineEmiter() : eParticleEmiter(30.0f, 360.0f) {}
    eLineEmiter(const eLineEmiter& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override { return new eLineEmiter(*this, cloner); }
    void emit(eParticle& particle, float birth, float fraction) override;
    void draw(eSceneDraw& context) override;
    void restoreInitialState(eAnimate* animation) override;
    void setLength(float l) { length = l; }
    float getLength() const { return length; }
    // The line's ends from the placement (local space: unscaled and unturned).
    void refreshLine();

    float length = 128.0f;
    ePoint3 lineStart{0.0f, 0.0f, 0.0f};
    ePoint3 lineEnd{0.0f, 0.0f, 0.0f};

protected:
    void serializeShape(Archive& archive) override;
};

class ePlaneEmiter : public eParticleEmiter {
    E_CLASS(ePlaneEmiter)
    ePlaneEmiter() : eParticleEmiter(0.0f, 0.0f) {}
    ePlaneEmiter(const ePlaneEmiter& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override { return new ePlaneEmiter(*this, cloner); }
    void emit(eParticle& particle, float birth, float fraction) override;
    void setWidth(float w) { width = w; }
    float getWidth() const { return width; }
    void setHeight(float h) { height = h; }
    float getHeight() const { return height; }

    float width = 256.0f;
    float height = 256.0f;

protected:
    void serializeShape(Archive& archive) override;
};

class eSphereEmiter : public eParticleEmiter {
    E_CLASS(eSphereEmiter)
    eSphereEmiter() : eParticleEmiter(0.0f, 0.0f) {}
    eSphereEmiter(const eSphereEmiter& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override { return new eSphereEmiter(*this, cloner); }
    void emit(eParticle& particle, float birth, float fraction) override;
    void setRadius(float r) { radius = r; }
    float getRadius() const { return radius; }
    void setInward(bool on) { inward = on ? 1 : 0; }
    bool getInward() const { return inward != 0; }

    float radius = 256.0f;
    std::uint8_t inward = 1;

protected:
    void serializeShape(Archive& archive) override;
};

// The console-target switch that converts local-space effects as they load ("-ps2").
bool particleTargetIsPS2();

// The particle asset loader: the emitter archive of that name through the resource cache. Another
// class is a continuable error naming the file and the class; null then.
eRef<eRefCounter> loadParticleAsset(const eString& fileName, const eTypeInfo* type);
// Registers the "Particle Asset File" type.
void registerParticleAssetType();
// Installs the UI's particle link.
void installParticleLinks();
