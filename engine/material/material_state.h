// eMaterialState: the lighting part of a material: ambient, diffuse, emissive and specular
// colours, a shininess and the flag that says whether the scene's lights light the surface (A3D).
// Shared between materials. The draw context takes the specular colour and the shininess and
// switches the lights by the flag; equality (for merging states) looks at emission, the flag,
// and specular with shininess unless both specular colours are black. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/object.h"

#include <cstdint>
#include <ostream>

class Archive;

class eMaterialState : public eRefCounter {
    E_CLASS(eMaterialState)

    // Live material states, for memory reports.
    static const std::int32_t& liveCount() noexcept;

    eMaterialState();
    eMaterialState(const eMaterialState& source, eCloner& cloner);
    ~eMaterialState() override;

    eObject* clone(eCloner& cloner) override;
    // Diffuse and ambient (reset to grey before version 116, which also has no object part),
    // emissive and specular from version 113, shininess from 114, A3D from 118.
    void serialize(Archive& archive) override;
    // "MS: 0x...: [A3D]E:[r,g,b,a] A:[...] D:[...] S:[...]/ shininess."
    eString describe() const override;
    // Five lines: ambient, diffuse, specular, emissive and the shininess.
    virtual void dumpLighting(std::ostream& out) const;

    void setA3D(bool on) noexcept { a3d = on ? 1 : 0; }
    bool equals(const eMaterialState* other) const noexcept;

    ePoint4 ambient{0.5f, 0.5f, 0.5f, 1.0f};
    ePoint4 diffuse{0.5f, 0.5f, 0.5f, 1.0f};
    ePoint4 emissive{0.0f, 0.0f, 0.0f, 1.0f};
    ePoint4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 1.0f;
    // Lit by the scene's lights.
    std::uint8_t a3d = 1;
};
