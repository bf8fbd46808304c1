/*
 * Draws stencil shadows as scene nodes in three steps. A begin marker sets the depth, colour and
 * stencil states, each volume node extrudes its mesh in camera space and appends the triangles to
 * a batch, and an end marker draws the batch and darkens the pixels whose count is not zero. The
 * shared state is shadowBuffer(), which holds one volume at a time plus the light, the open flag
 * and the area drawn so far, and the batch, which holds the whole pass. The light must be in the
 * buffer, in camera space, before a volume node is drawn.
 */
#include "particle/shadows.h"

#include "data/global_settings.h"

#include "engine/material/material.h"
#include "engine/render/device/gfx_types.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "particle/shadow_volume.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstdio>

// Registered with no creator, so this class serves as a base; the two below can be created through
// their records.
E_TABLE_CLASS_RECORD(eSimpleShadow, eNode, nullptr, eNode::meta);
E_TABLE_CLASS_RECORD(eShadowVolume, eSimpleShadow, eCreate<eShadowVolume>, eNode::meta);
E_TABLE_CLASS_RECORD(eShadowCtrl, eNode, eCreate<eShadowCtrl>, eNode::meta);

using namespace gfx;

namespace {

constexpr eErrorSite SHADOWS_SITE = eErrorSite::here("particle\\shadows");
static_assert(sizeof(ePoint3) == 3 * sizeof(float), "the buffer's corners are read as points");

// The volumes of a pass, gathered in camera space and drawn as one indexed draw when the pass
// closes: every volume is drawn with the same states, and wrapped increments and decrements give
// the same counts in any order, so one draw counts what one draw a volume would. Each end is sent
// and transformed once, not once a corner.
struct VolumeBatch {
    // Indices are 16 bits.
    static constexpr int MAX_ENDS = 65535;
    std::vector<float> ends;
    std::vector<std::uint16_t> corners;
    int numEnds = 0;
};

VolumeBatch& volumeBatch() {
    static VolumeBatch batch;
    return batch;
}

// Clearing empties the vectors but in practice keeps their storage, so later passes rarely
// allocate. numEnds must be reset together with them, because new indices are offset by it.
void discardVolumes() {
    VolumeBatch& batch = volumeBatch();
    batch.numEnds = 0;
    batch.ends.clear();
    batch.corners.clear();
}

// Counts the fragments that lie behind the stored depth, with one winding adding and the other
// subtracting. With a surface at depth 10, a volume spanning 5 to 20 has only its far side behind
// it and leaves a count; one spanning 12 to 20 adds and subtracts once, giving 0; one spanning 3
// to 8 touches nothing. The ends are already in camera space, hence the identity matrix.
void flushVolumes(eSceneDraw& context) {
    VolumeBatch& batch = volumeBatch();
    if (batch.corners.empty())
        return;
    context.syncWorldMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDepthFunc(CMP_GREATER);
    // Both windings in one draw, as the two culled passes (clockwise culled, counting up; then
    // counter-clockwise culled, counting down) would count them.
    glCullFace(CULL_CW);
    glDisable(GL_CULL_FACE);
    glEnable(RS_TWOSIDEDSTENCILMODE);
    glStencilOpCounterClockwise(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_INCR);
    glStencilOp(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_DECR);
    drawStencilTriangles(batch.ends.data(), batch.numEnds, batch.corners.data(), int(batch.corners.size()));
    glDisable(RS_TWOSIDEDSTENCILMODE);
    glStencilOpCounterClockwise(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP);
    // Culling and the depth test go back to what drawBegin set, since a flush can happen in the
    // middle of a pass.
    glCullFace(CULL_CCW);
    glEnable(GL_CULL_FACE);
    glDepthFunc(CMP_LESSEQUAL);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    discardVolumes();
}

// The buffer's volume joins the batch; outside a pass it is drawn at once.
void queueVolume(eSceneDraw& context) {
    const eShadowBuffer& buffer = shadowBuffer();
    VolumeBatch& batch = volumeBatch();
    if (buffer.numTriangles > 0) {
        // With 65400 ends held and 200 arriving, 65600 would not fit 16-bit indices, so the batch
        // is drawn first and numbering restarts at 0. Splitting is harmless because the counts add
        // up in the stencil. One volume has at most 500 ends, so it fits an empty batch.
        if (batch.numEnds + buffer.numRayEnds > VolumeBatch::MAX_ENDS)
            flushVolumes(context);
        batch.ends.insert(batch.ends.end(), buffer.rayEnds, buffer.rayEnds + 3 * buffer.numRayEnds);
        // Corners index the volume's own ends, so they are shifted past those already held: with
        // 120 held, corner 5 becomes 125.
        const int first = batch.numEnds;
        for (int i = 0; i < 3 * buffer.numTriangles; ++i)
            batch.corners.push_back(std::uint16_t(first + buffer.corners[i]));
        batch.numEnds += buffer.numRayEnds;
    }
    if (!buffer.shadowPassOpen)
        flushVolumes(context);
}

} // namespace

eSimpleShadow::eSimpleShadow() {
    setFlags(DRAW_PASS_1, true);
}

// The extruded volume reaches far beyond its mesh, so the bound is a huge fixed sphere instead of
// the mesh's extent.
void eSimpleShadow::computeBound() {
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1000000.0f);
}

// The order matters: beginVolume prepares what buildVolume reads, and the result must be queued
// before the next volume overwrites the buffer. drawnArea grows over all volumes until drawEnd
// resets it. A volume without triangles leaves it unchanged.
void eSimpleShadow::draw(eSceneDraw& context) {
    shadowBuffer().volumeDrawn = true;
    context.syncWorldMatrix();
    beginVolume(context);
    buildVolume(context);
    eShadowBuffer& buffer = shadowBuffer();
    if (buffer.numTriangles > 0) {
        eMatrix4 projection;
        getProjectionMatrix(projection);
        growScreenArea(buffer.drawnArea, buffer.rayEnds, buffer.numRayEnds, projection);
    }
    queueVolume(context);
    endVolume(context);
}

// Takes points alternately from both ends so that one strip covers the polygon: five points go out
// as 4, 0, 3, 1, 2, or reversed as 0, 4, 1, 3, 2, which flips the winding.
void eSimpleShadow::drawConvexPolygon(const ePoint3* points, int count, bool reversed) {
    if (count < 3)
        return;
    glBegin(GL_TRIANGLE_STRIP_CODE);
    int front = 0;
    int back = count - 1;
    bool fromBack = !reversed;
    while (front <= back) {
        glVertex3fv(points[fromBack ? back-- : front++]);
        fromBack = !fromBack;
    }
    glEnd();
}

void eSimpleShadow::beginVolume(eSceneDraw&) {}

void eSimpleShadow::endVolume(eSceneDraw&) {}

eShadowVolume::eShadowVolume() = default;

eShadowVolume::eShadowVolume(eTriMesh* mesh) : meshNode(mesh) {
    eGeoSet* set = mesh->getGeoSet();
    // A set that others also hold is cloned, or the SHADOW_VOLUME flag set below would reach every
    // mesh sharing it.
    if (set && set->refCount() > 1) {
        eCloner cloner;
        set = static_cast<eGeoSet*>(cloner.clone(set));
        mesh->setGeoSet(set);
    }
    shadowMesh = set;
    meshModifier = mesh->getModifier();
    const eString name = mesh->getFullName();
    if (set) {
        volumeData = buildVolumeData(set, isSkinningModifier(meshModifier.get()), name.c_str());
        if (theGlobalSettings.isDebugFX())
            std::printf("INFO: shadow: %s: tc=%i, vc=%i\n", name.c_str(), int(volumeData.size()),
                        set->numVertices);
        set->flags |= eGeoSet::SHADOW_VOLUME;
    }
    // The mesh now only supplies the shape of the volume and is no longer drawn itself.
    mesh->setFlags(VISIBLE, false);
}

void eShadowVolume::computeBound() {
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1e9f);
}

// Computes meshToView for buildVolume; a mesh without a parent transform counts as placed at the
// world origin. The matrix pushed here is popped by endVolume, so the two must run as a pair.
void eShadowVolume::beginVolume(eSceneDraw& context) {
    eMatrix4 world = eMatrix4::identity();
    if (meshNode)
        if (eTransform* parent = meshNode->getParentTransform())
            world = parent->getWorldSRP().toMatrix4();
    // The world transform applies first (a * b is b applied, then a).
    meshToView = context.getViewMatrix() * world;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void eShadowVolume::endVolume(eSceneDraw&) {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void eShadowVolume::buildVolume(eSceneDraw& context) {
    eShadowBuffer& buffer = shadowBuffer();
    // Zeroed before the early return, so a node without geometry queues nothing instead of
    // repeating the previous volume.
    buffer.numTriangles = 0;
    buffer.numRayEnds = 0;
    if (!shadowMesh || !shadowMesh->points[0])
        return;
    // Must come before the loop below, which fills a fixed stack array.
    checkShadowMeshLimits(int(volumeData.size()), shadowMesh->numVertices);
    // Within the limits, so the camera-space corners fit on the stack; nothing is allocated per frame.
    const int numVerts = std::max(0, std::min(shadowMesh->numVertices, int(shadowMesh->points[0]->count)));
    ePoint3 view[E_MAX_SHADOW_VERTS];
    for (int i = 0; i < numVerts; ++i) {
        const ePoint4& p = shadowMesh->points[0]->data[i];
        view[i] = meshToView.transformPoint(ePoint3(p.x, p.y, p.z));
    }
    // When the depth buffer's content has a known box, the volume need not reach past it.
    eBox3 receivers;
    ePlane receiverFaces[6];
    const bool bounded = context.depthContentBounds(receivers) && !receivers.isEmpty();
    if (bounded)
        receiverPlanes(receivers, context.getViewMatrix(), receiverFaces);
    extrudeShadowVolumeCached(extrusion, buffer, view, numVerts, volumeData.data(), int(volumeData.size()),
                              buffer.light, context.frustumPlanes, bounded ? receiverFaces : nullptr,
                              bounded ? 6 : 0);
}

// The delegated constructor has already turned the pass flag on, so it is cleared here afterwards.
eShadowCtrl::eShadowCtrl() : eShadowCtrl(false) {
    setFlags(DRAW_PASS_1, false);
}

eShadowCtrl::eShadowCtrl(bool begin) : _begin(begin) {
    setName(begin ? "bgnShadowPass" : "endShadowPass");
    setFlags(DRAW_PASS_1, true);
    if (begin) {
        _material = new eMaterial;
        _material->flags = (_material->flags & ~2u) | 4u;
    }
}

void eShadowCtrl::computeBound() {
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), 1000000.0f);
}

void eShadowCtrl::draw(eSceneDraw& context) {
    if (_begin)
        drawBegin(context);
    else
        drawEnd(context);
}

// Opens the pass; opening it twice is fatal. The stencil is not cleared here, so it must hold zero
// on entry for the counts to mean anything.
void eShadowCtrl::drawBegin(eSceneDraw& context) {
    eShadowBuffer& buffer = shadowBuffer();
    if (buffer.shadowPassOpen)
        eErrorfAt(SHADOWS_SITE, "no endShadowPass.");
    buffer.shadowPassOpen = true;
    // Whatever a pass cut short by a fatal error left behind is not this pass's.
    discardVolumes();
    context.setMaterial(_material.get(), 0);
    glBlendFunc(BLEND_ONE, BLEND_ONE);
    glEnable(RS_ALPHABLENDENABLE);
    glEnable(RS_STENCILENABLE);
    glDepthFunc(CMP_LESSEQUAL);
    glEnable(GL_DEPTH_TEST);
    // Volumes must test against the scene's depth without changing it, or one volume would spoil
    // the counts of the next.
    glDepthMask(false);
    glColorMask(false, false, false, true);
    glDisable(RS_ALPHATESTENABLE);
    glDepthFunc(CMP_LESSEQUAL);
    // The stencil test always passes, which leaves the depth test alone to decide what is counted.
    glStencilFunc(CMP_ALWAYS, 0, 0xFFFFFFFF);
    glEnable(GL_CULL_FACE);
}

void eShadowCtrl::drawEnd(eSceneDraw& context) {
    eShadowBuffer& buffer = shadowBuffer();
    if (!buffer.shadowPassOpen)
        eErrorfAt(SHADOWS_SITE, "no beginShadowPass.");
    // The batch has to be drawn while the pass states are still set; the lines after it take them
    // down.
    flushVolumes(context);
    buffer.shadowPassOpen = false;
    glStencilOp(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP);
    glDisable(GL_CULL_FACE);
    glDisable(RS_STENCILENABLE);
    glBlendFunc(BLEND_ONE, BLEND_ZERO);
    glDisable(RS_ALPHABLENDENABLE);
    context.setMaterial(nullptr, 0);
    glColorMask(true, true, true, true);
    glDepthMask(true);
    if (buffer.volumeDrawn) {
        buffer.volumeDrawn = false;
        int viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        const eScreenArea area = darkeningArea(buffer.drawnArea, viewport[2], viewport[3]);
        buffer.drawnArea = eScreenArea{};
        // This projection maps 0 to 1 across the viewport, the same space as the area, so its
        // corners serve directly as vertices.
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDepthMask(false);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glEnable(RS_STENCILENABLE);
        // Any count other than zero passes, and the single quad darkens a pixel once however many
        // volumes overlap there.
        glStencilFunc(CMP_NOTEQUAL, 0, 0xFFFFFFFF);
        glBlendFunc(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        glEnable(RS_ALPHABLENDENABLE);
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(CMP_ALWAYS);
        // Blending keeps 80 percent of the pixel and adds a little blue: a grey of 0.5, 0.5, 0.5
        // becomes 0.4, 0.4, 0.42.
        glColor4f(0.0f, 0.0f, 0.1f, 0.2f);
        // Only where the volumes lie can a stencil count be other than zero.
        if (!area.empty()) {
            glBegin(GL_QUADS_CODE);
            glVertex3f(area.x0, area.y0, 0.5f);
            glVertex3f(area.x1, area.y0, 0.5f);
            glVertex3f(area.x1, area.y1, 0.5f);
            glVertex3f(area.x0, area.y1, 0.5f);
            glEnd();
        }
        glStencilFunc(CMP_ALWAYS, 0, 0xFFFFFFFF);
        glDisable(RS_STENCILENABLE);
        glBlendFunc(BLEND_ONE, BLEND_ZERO);
        glDisable(RS_ALPHABLENDENABLE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CMP_LESSEQUAL);
        glDepthMask(true);
        glEnable(GL_CULL_FACE);
        // Modelview is still the current matrix mode, so its stack is popped first, then the
        // projection's.
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    context.setCullMode(CULL_CCW);
    context.setCullMode(CULL_CW);
}
