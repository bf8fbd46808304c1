/*
 * Draws many copies of one mesh in batches through a single static drawer. begin() finds the draw
 * context and sets materials and texture generation, setInstance() fills the slots, drawBatch()
 * draws them, and end() restores what begin() saved. The context is held only between begin() and
 * end(), so the calls in between rely on a begin() that returned true.
 */
#include "engine/render/multi_transform_drawer.h"

#include "data/global_settings.h"

#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/effects/render_context.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/multi_transform.h"
#include "engine/scene/nodes/tri_mesh.h"

namespace {

// _batch and the instance slots have E_MAX_GEOSET_INSTANCES places, so a larger batch would write
// past the end.
static_assert(eMultiTransform::BATCH_SIZE <= E_MAX_GEOSET_INSTANCES);

class GrassDrawer final : public eMultiTransformDrawer {
public:
    float fadeStartScale() override { return theGlobalSettings.isWiiOrSim() ? 0.7f : 1.0f; }

    bool begin(eSceneDraw& context, eMultiTransform& node, eTriMesh* mesh) override {
        _context = dynamic_cast<eDrawContext*>(&context);
        eFXStaticMesh* effect = DXRDR ? DXRDR->getStaticEffect() : nullptr;
        // Refuses before any material or statistics change. end() must not follow a refusal, since
        // it uses _context, which is null when the cast fails.
        if (!_context || !effect || !mesh->getGeoSet())
            return false;
        _context->syncWorldMatrix();
        _context->setMaterial(node.getMaterial(), 0);
        _savedStats = _context->beginInstancedDraw();
        _context->setMaterial(mesh->getMaterial(), 0);
        const ePoint4& o = node.getTexGenOrigin();
        const ePoint4& u = node.getTexGenU();
        const ePoint4& v = node.getTexGenV();
        _context->setTexGenPlanes(ePoint3(o.x, o.y, o.z), ePoint3(u.x, u.y, u.z), ePoint3(v.x, v.y, v.z));
        _context->invalidateWorldMatrix();
        return true;
    }

    void setInstance(int slot, const eMatrix4& matrix) override {
        _context->setInstanceMatrix(slot, matrix);
        // Kept as well as sent, because drawBatch() may have to send each matrix again through
        // slot 0.
        _batch[slot] = matrix;
    }

    void drawBatch(eTriMesh* mesh, int count) override {
        eGeoSet* set = mesh->getGeoSet();
        if (staticBuffersOf(set)->instanced) {
            _context->drawGeoSet(set, count);
        } else {
            // Only a set joined into one strip has a copy per instance; the single copy of any
            // other set draws the instance in slot 0, so its instances go one at a time.
            for (int k = 0; k < count; ++k) {
                _context->setInstanceMatrix(0, _batch[k]);
                _context->drawGeoSet(set, 1);
            }
        }
        // Counted once for either path: 10 instances of a 12-triangle set add 120.
        _context->count(DrawStats::PRIMITIVES, count * set->getNumTriangles());
    }

    void end(eSceneDraw&) override {
        _context->disableTexGen();
        // beginInstancedDraw() returned this pointer in begin(); putting it back ends the separate
        // counting of the instanced draw.
        _context->currentStats = _savedStats;
        _context = nullptr;
    }

    // Without a renderer or a grass effect the mesh keeps the effect it has.
    void assignEffect(eTriMesh* mesh) override {
        if (DXRDR && DXRDR->getGrassEffect())
            mesh->effect = static_cast<eEffect*>(DXRDR->getGrassEffect());
    }

private:
    eDrawContext* _context = nullptr;
    DrawStats* _savedStats = nullptr;
    eMatrix4 _batch[E_MAX_GEOSET_INSTANCES];
};

GrassDrawer theGrassDrawer;

} // namespace

void installMultiTransformDrawer() {
    setMultiTransformDrawer(&theGrassDrawer);
}
