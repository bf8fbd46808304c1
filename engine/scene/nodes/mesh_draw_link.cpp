/*
 * Keeps one pointer to the current renderer link. It starts at a base object and goes back to it
 * on null, so callers of meshDrawLink() need no check. An installed link is not owned here.
 */
#include "engine/scene/nodes/mesh_draw_link.h"

#include "engine/scene/core/scene_draw.h"

namespace {

eMeshDrawLink nothing;
eMeshDrawLink* installed = &nothing;

} // namespace

eMeshDrawLink::~eMeshDrawLink() = default;

void eMeshDrawLink::prepareBuffers(eGeoSet*, eRef<eRefCounter>&, eMeshModifierKind) {}

void eMeshDrawLink::drawPass(eSceneDraw& context, eGeoSet* geoSet, eRefCounter*, int) {
    context.drawGeoSet(geoSet, 1);
}

bool eMeshDrawLink::takesBonePalette() const {
    return false;
}

void eMeshDrawLink::setBonePalette(eRefCounter*, const eMatrix4*, int) {}

eMeshDrawLink& meshDrawLink() {
    return *installed;
}

void setMeshDrawLink(eMeshDrawLink* link) {
    installed = link ? link : &nothing;
}
