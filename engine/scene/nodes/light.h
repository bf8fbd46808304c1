// Lights: scene nodes that an environment applies to the draw layer's light slots while it draws
// its subtree; they draw nothing themselves. eLight holds the colours; eOmniLight a point in the
// frame of its nearest transform with its attenuation; eDirectionalLight a direction (pointing
// from the lit scene towards the light) or a target node it aims along; eAmbientLight only an
// ambient colour and takes a directional slot. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/math/point.h"

class eLight : public eNode {
    E_CLASS(eLight)

    eLight();
    explicit eLight(const eString& name, eGroup* parent = nullptr);
    eLight(const eLight& source, eCloner& cloner);

    // The node's form, then diffuse, ambient and specular (four floats each).
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override;
    // The node's dump, then the three colours.
    void dump(std::ostream& os, int indent) override;

    // Directional and ambient lights take directional slots.
    virtual bool isDirectional() const = 0;
    // Loads the light into slot 0-3: here the colours, faded with a visibility controller.
    virtual void apply(eSceneDraw& context, int slot);

    ePoint4 diffuse = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    ePoint4 ambient = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    ePoint4 specular = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
};

class eDirectionalLight : public eLight {
    E_CLASS(eDirectionalLight)

    // Flag 0x10000: without a target the direction is in camera space.
    static constexpr std::uint32_t CAMERA_SPACE = 0x10000;

    eDirectionalLight() = default;
    explicit eDirectionalLight(const eString& name, eGroup* parent = nullptr) : eLight(name, parent) {}
    // The target goes through the cloner: a target cloned in the same copy is the clone's.
    eDirectionalLight(const eDirectionalLight& source, eCloner& cloner);

    // The light's form, the direction, then the target.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eDirectionalLight(*this, cloner); }
    void dump(std::ostream& os, int indent) override;
    bool isDirectional() const override { return true; }
    // With a target the direction is recomputed from the two positions first.
    void apply(eSceneDraw& context, int slot) override;

    void setCameraSpace(bool on) noexcept { setFlags(CAMERA_SPACE, on); }
    eTransform* getTarget() const noexcept { return _target; }
    void setTarget(eTransform* target);

    ePoint3 direction = ePoint3(1.0f, 0.0f, 0.0f);

private:
    // Under the light switch of the draw-switch word: the light's direction, drawn.
    void debugDrawDirection(eSceneDraw& context, const eSRP& frameWorld);

    eRef<eTransform> _target;
};

class eOmniLight : public eLight {
    E_CLASS(eOmniLight)

    eOmniLight() = default;
    explicit eOmniLight(const eString& name, eGroup* parent = nullptr) : eLight(name, parent) {}
    eOmniLight(const eOmniLight& source, eCloner& cloner);

    // The light's form, the position, then constant, linear and quadratic attenuation.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eOmniLight(*this, cloner); }
    // The light's dump, the attenuation and, with a quadratic term, its radius.
    void dump(std::ostream& os, int indent) override;
    bool isDirectional() const override { return false; }
    void apply(eSceneDraw& context, int slot) override;

    void setPosition(const ePoint3& p) { position = p; }
    ePoint3 getPosition() { return position; }

    static int meta(eObject* object, eMsg* msg);

    // In the frame of the nearest transform above.
    ePoint3 position = ePoint3(0.0f, 0.0f, 0.0f);
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.0f;
    float quadraticAttenuation = 0.0f;
};

class eAmbientLight : public eLight {
    E_CLASS(eAmbientLight)

    // No diffuse colour.
    eAmbientLight();
    explicit eAmbientLight(const eString& name, eGroup* parent = nullptr);
    eAmbientLight(const eAmbientLight& source, eCloner& cloner) : eLight(source, cloner) {}

    eObject* clone(eCloner& cloner) override { return new eAmbientLight(*this, cloner); }
    bool isDirectional() const override { return true; }
    // The ambient colour alone, unfaded.
    void apply(eSceneDraw& context, int slot) override;
};
