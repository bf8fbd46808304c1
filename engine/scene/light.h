// Lights: scene nodes that an environment applies to the draw layer's light slots while it draws
// its subtree. eLight holds the colours; eDirectionalLight a direction (pointing from the lit scene
// towards the light) or a target node it aims along. Applying lights to slots comes with the
// environment's drawing. Main thread only.
#pragma once

#include "engine/scene/transform.h"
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

    void setCameraSpace(bool on) noexcept { setFlags(CAMERA_SPACE, on); }
    eTransform* getTarget() const noexcept { return _target; }
    void setTarget(eTransform* target);

    ePoint3 direction = ePoint3(1.0f, 0.0f, 0.0f);

private:
    eRef<eTransform> _target;
};
