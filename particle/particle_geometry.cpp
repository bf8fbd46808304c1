/*
 * Expands per-particle records into six-vertex quads and submits them as one triangle list.
 * setCapacity has to size the arrays first; the owner then fills the particle slots and
 * particleCount, buildQuads writes the vertices, and draw sends what was built last. The enable
 * switch, the UI plane flag, the current transform and the statistics are globals shared by the
 * geometries, so their values at the moment of buildQuads or draw are what count.
 */
#include "particle/particle_geometry.h"

#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/observer.h"
#include "lang/registration.h"

#include <cmath>
#include <ostream>

E_TABLE_CLASS_RECORD(eParticleGeometry, eGeometry, eCreate<eParticleGeometry>, eGeometry::meta);

// Read by buildQuads and not by draw: a change takes effect only when the quads are built again.
const eMatrix4* particleTransform = nullptr;

namespace {

bool theParticlesEnabled = true;
bool theUIPlane = false;
eParticleStats theStats;

// Two triangles that share the corners at 0/5 and 2/3. The order must match the corner order
// buildQuads writes, or the texture shears.
constexpr ePoint2 QUAD_UVS[6] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f},
                                 {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

} // namespace

bool particlesEnabled() noexcept {
    return theParticlesEnabled;
}

void setParticlesEnabled(bool on) noexcept {
    theParticlesEnabled = on;
}

bool particlesInUIPlane() noexcept {
    return theUIPlane;
}

void setParticlesInUIPlane(bool on) noexcept {
    theUIPlane = on;
}

eParticleStats& particleStats() noexcept {
    return theStats;
}

eParticleGeometry::eParticleGeometry()
    : vertexColors(new eGeoArray<ePoint4>), vertexTexCoords(new eGeoArray<ePoint2>),
      vertexPositions(new eGeoArray<ePoint3>), particleColors(new eGeoArray<ePoint4>),
      particleOrientations(new eGeoArray<ePoint4>), particlePositions(new eGeoArray<ePoint4>) {}

// The clone gets arrays of its own, so building its quads does not overwrite the vertices of the
// source.
eParticleGeometry::eParticleGeometry(const eParticleGeometry& source, eCloner& cloner)
    : eGeometry(source, cloner), vertexColors(new eGeoArray<ePoint4>),
      vertexTexCoords(new eGeoArray<ePoint2>), vertexPositions(new eGeoArray<ePoint3>),
      particleColors(new eGeoArray<ePoint4>), particleOrientations(new eGeoArray<ePoint4>),
      particlePositions(new eGeoArray<ePoint4>) {}

eParticleGeometry::~eParticleGeometry() = default;

eObject* eParticleGeometry::clone(eCloner& cloner) {
    return new eParticleGeometry(*this, cloner);
}

void eParticleGeometry::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "[" << getTypeInfo()->name() << "]: totalCount: " << getCapacity() << "\n";
    os << eString(' ', indent) << "mem usage: [" << getMemoryUsage() << "]"
       << " ptr(" << static_cast<const void*>(this) << ")\n";
    eGeometry::dump(os, indent);
}

void eParticleGeometry::prepareUpload() {
    _uploadFlag = true;
}

// Counts the three per-particle arrays at 16 bytes an entry and leaves out the vertex arrays: a
// capacity of 100 reports 4800.
int eParticleGeometry::getMemoryUsage() const {
    return 16 * (particleColors->count + particleOrientations->count + particlePositions->count);
}

void eParticleGeometry::setCapacity(int n) {
    if (n < 0)
        n = 0;
    // bindArrays reads particleCount * 6 vertices, so the count must not outlive a shrink of the
    // arrays.
    if (particleCount > n)
        particleCount = n;
    vertexColors->resize(6 * n);
    vertexTexCoords->resize(6 * n);
    vertexPositions->resize(6 * n);
    particleColors->resize(n);
    particleOrientations->resize(n);
    particlePositions->resize(n);
    for (int k = 0; k < n; ++k) {
        (*particleColors)[k] = ePoint4(0.0f, 0.0f, 1.0f, 1.0f);
        (*particlePositions)[k] = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
        (*particleOrientations)[k] = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
        for (int v = 0; v < 6; ++v)
            (*vertexTexCoords)[6 * k + v] = QUAD_UVS[v];
    }
}

void eParticleGeometry::setScreenAxes(const ePoint3& right, const ePoint3& up) noexcept {
    _right = right;
    _up = up;
}

// Turns the unit x and y axes by the observer's world rotation.
void eParticleGeometry::takeScreenAxes(const eSceneDraw& context) {
    if (!context.observer)
        return;
    const eQuat& q = context.observer->getWorldSRP().rotation;
    setScreenAxes(q.rotate(ePoint3(1.0f, 0.0f, 0.0f)), q.rotate(ePoint3(0.0f, 1.0f, 0.0f)));
}

void eParticleGeometry::buildQuads(int n) {
    // Only the upper end needs a clip: with n at 0 or below the loop does not run.
    if (n > getCapacity())
        n = getCapacity();
    const ePoint3 R = theUIPlane ? ePoint3(1.0f, 0.0f, 0.0f) : _right;
    const ePoint3 U = theUIPlane ? ePoint3(0.0f, -1.0f, 0.0f) : _up;
    const eMatrix4* m = particleTransform;
    // The first row alone stands for the scale, which fits a uniform one: a row of (0, 2, 0) gives
    // 2, so a half-size of 3 becomes 6.
    const float sizeFactor = m ? std::sqrt(m->m[0] * m->m[0] + m->m[1] * m->m[1] + m->m[2] * m->m[2]) : 1.0f;
    ePoint4* colors = vertexColors->data;
    ePoint2* uvs = vertexTexCoords->data;
    ePoint3* out = vertexPositions->data;
    for (int k = 0; k < n; ++k) {
        const ePoint4& c = (*particleColors)[k];
        const ePoint4& pos = (*particlePositions)[k];
        const ePoint4& o = (*particleOrientations)[k];
        ePoint3 P(pos.x, pos.y, pos.z);
        float s = pos.w;
        if (m) {
            P = m->transformPoint(P);
            s *= sizeFactor;
        }
        const float sn = o.z;
        const float cs = o.w;
        // A and B are the half-edges after rotation. At angle 0 (sine 0, cosine 1) A is -U * s and
        // B is R * s; with centre (10, 0, 0), s = 2 and the default axes, v[0] is (8, 2, 0) and
        // v[2] is (12, -2, 0).
        const ePoint3 A((sn * R.x - cs * U.x) * s, (sn * R.y - cs * U.y) * s, (sn * R.z - cs * U.z) * s);
        const ePoint3 B((cs * R.x + sn * U.x) * s, (cs * R.y + sn * U.y) * s, (cs * R.z + sn * U.z) * s);
        ePoint3* v = out + 6 * k;
        v[0] = ePoint3(P.x - A.x - B.x, P.y - A.y - B.y, P.z - A.z - B.z);
        v[1] = ePoint3(P.x + A.x - B.x, P.y + A.y - B.y, P.z + A.z - B.z);
        v[2] = ePoint3(P.x + A.x + B.x, P.y + A.y + B.y, P.z + A.z + B.z);
        v[3] = v[2];
        v[4] = ePoint3(P.x - A.x + B.x, P.y - A.y + B.y, P.z - A.z + B.z);
        v[5] = v[0];
        for (int i = 0; i < 6; ++i) {
            // Client arrays take one colour per vertex, hence the six copies.
            colors[6 * k + i] = c;
            uvs[6 * k + i] = QUAD_UVS[i];
        }
    }
}

void eParticleGeometry::draw(eSceneDraw& context) {
    if (!theParticlesEnabled)
        return;
    eGeometry::draw(context);
    if (particleCount <= 0)
        return;
    const bool wireframe = context.wireframe;
    // Quads are filled even in a wireframe view; the mode is put back after the draw.
    if (wireframe)
        context.setFillMode(true);
    theStats.drawnParticles += particleCount;
    context.setMaterial(material, 0);
    context.setCullMode(2);
    context.pushMatrix();
    // The centres already went through particleTransform in buildQuads, so the node's own matrix
    // must not be applied on top. The push and pop keep the caller's matrix.
    if (!theUIPlane)
        context.loadBottomMatrix();
    // The matrix was changed behind the cached world matrix, so it is invalidated and synchronised
    // before the draw, and invalidated again after the pop.
    context.invalidateWorldMatrix();
    context.syncWorldMatrix();
    bindArrays(context);
    context.popMatrix();
    context.invalidateWorldMatrix();
    if (wireframe)
        context.setFillMode(false);
}

void eParticleGeometry::bindArrays(eSceneDraw& context) {
    const int vertices = particleCount * 6;
    if (!dynamic_cast<eDrawContext*>(&context)) {
        // Contexts that do not draw take the quads as one textured primitive list.
        context.drawTexturedPrimitives(eSceneDraw::TRIANGLES, vertexPositions->data,
                                       &vertexTexCoords->data->x, vertices, ePoint4(1.0f, 1.0f, 1.0f, 1.0f));
        return;
    }
    // These calls only store addresses; the data is read in glDrawArrays, so the arrays must not
    // be resized in between. Stride 0 means tightly packed entries.
    glVertexPointer(3, GL_FLOAT, 0, vertexPositions->data);
    glTexCoordPointer(2, GL_FLOAT, 0, vertexTexCoords->data);
    glColorPointer(4, GL_FLOAT, 0, vertexColors->data);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawArrays(GL_TRIANGLES_CODE, 0, vertices);
    // Client state outlives the draw; left enabled, it would make later draws read these arrays.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
