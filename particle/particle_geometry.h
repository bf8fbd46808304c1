// eParticleGeometry: the drawable that turns a list of particles into camera-facing textured
// quads. Its owner (a particle set, a weather effect) writes each particle's centre and half-size,
// colour and screen-plane rotation into the per-particle arrays, sets the count and calls
// buildQuads; draw then sends all quads in one client-array draw. Under the UI plane the quads lie
// in the screen plane instead. The arrays are sized by setCapacity only (no allocation per frame),
// owned by the geometry and never archived: the archive form is eGeometry's. Main thread only.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/nodes/geometry.h"
#include "lang/math/matrix4.h"
#include "lang/math/point.h"
#include "lang/ref.h"

#include <cstdint>

// The transform of the particles being drawn (row vectors, translation in the last row), or null:
// an emitter keeping its particles in its own space makes it current while its sets draw. Sizes
// are multiplied by the length of its first row.
extern const eMatrix4* particleTransform;

// The particle feature switch of the renderer: nothing of a particle draws while it is off.
bool particlesEnabled() noexcept;
void setParticlesEnabled(bool on) noexcept;

// Set while the UI draws particles of its own plane: quads lie in the screen plane (right +x, up
// -y) and are drawn with the matrix the UI set.
bool particlesInUIPlane() noexcept;
void setParticlesInUIPlane(bool on) noexcept;

// What particle drawing counted: particles drawn and particle systems updated.
struct eParticleStats {
    std::int32_t drawnParticles = 0;
    std::int32_t updatedSystems = 0;
};
eParticleStats& particleStats() noexcept;

class eParticleGeometry : public eGeometry {
    E_CLASS(eParticleGeometry)

    eParticleGeometry();
    // Shares or clones the material as eGeometry does; no particles and capacity 0.
    eParticleGeometry(const eParticleGeometry& source, eCloner& cloner);
    ~eParticleGeometry() override;

    eObject* clone(eCloner& cloner) override;
    void dump(std::ostream& os, int indent) override;
    void draw(eSceneDraw& context) override;

    // Sets the upload flag of the geometry.
    virtual void prepareUpload();
    // Draws particleCount quads from the per-vertex arrays.
    virtual void bindArrays(eSceneDraw& context);
    // Resizes every array to n particles and resets every particle slot: colour (0, 0, 1, 1),
    // position and size 0, angle 0, the standard texture coordinates. The count is clipped to n.
    virtual void setCapacity(int n);
    // 48 bytes a particle of capacity.
    virtual int getMemoryUsage() const;

    int getCapacity() const noexcept { return particlePositions->count; }
    // Fills the per-vertex arrays of particles 0..n-1 from the per-particle arrays.
    void buildQuads(int n);
    // The screen axes buildQuads uses outside the UI plane; draw takes them from the observer.
    void setScreenAxes(const ePoint3& right, const ePoint3& up) noexcept;
    // The first two rows of the rotation of the context's observer (kept when it has none).
    void takeScreenAxes(const eSceneDraw& context);
    bool uploadFlag() const noexcept { return _uploadFlag; }

    eRef<eGeoArray<ePoint4>> vertexColors;
    eRef<eGeoArray<ePoint2>> vertexTexCoords;
    eRef<eGeoArray<ePoint3>> vertexPositions;
    eRef<eGeoArray<ePoint4>> particleColors;
    // Words 2 and 3: sine and cosine of the screen-plane angle.
    eRef<eGeoArray<ePoint4>> particleOrientations;
    // Centre and half-size.
    eRef<eGeoArray<ePoint4>> particlePositions;
    std::int32_t particleCount = 0;

private:
    ePoint3 _right{1.0f, 0.0f, 0.0f};
    ePoint3 _up{0.0f, 1.0f, 0.0f};
    bool _uploadFlag = false;
};
