/*
 * Keeps the installed link in a pointer that is never null: a default whose calls do nothing
 * stands in until a link is set.
 */
#include "engine/scene/mesh_draw_link.h"

namespace {

eMeshDrawLink nothing;
eMeshDrawLink* installed = &nothing;

} // namespace

eMeshDrawLink::~eMeshDrawLink() = default;

void eMeshDrawLink::prepareBuffers(eGeoSet*, eRef<eRefCounter>&, eMeshModifierKind) {}

void eMeshDrawLink::drawPass(eSceneDraw&, eGeoSet*, eRefCounter*, int) {}

eMeshDrawLink& meshDrawLink() {
    return *installed;
}

void setMeshDrawLink(eMeshDrawLink* link) {
    installed = link ? link : &nothing;
}
