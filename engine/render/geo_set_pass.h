// A mesh's geometry set prepared for drawing and drawn for one material pass with the current
// effect: the mesh's effect chosen (the skinned-mesh effect for a skinned mesh, else the default
// static-mesh effect), its buffers made once (a static buffer unless a CPU modifier changes the
// vertices every frame; the skinned vertex buffer for skinned meshes), and then each draw through
// the skinned buffer, the static buffer or the staging array, with the technique its material and
// set pick. Main thread only, with the renderer up.
#pragma once

#include "engine/render/skinned_vertex_buffer.h"
#include "engine/scene/nodes/mesh_draw_link.h"

class eDrawContext;
class eEffect;
class eGeoSet;

// meshEffect: the mesh's effect, filled in when empty.
void prepareGeoSetBuffers(eGeoSet* set, eEffect*& meshEffect, eMeshModifierKind modifier,
                          const SkinSource& skin);
// A set without vertices draws nothing. Stored texture coordinates generated from the normals
// (texCoordGen 1) are regenerated and drawn from the staging array; with debug key 'A' pressed a
// multiple of 3 plus 3 times the set is drawn flat with per-vertex debug colours instead.
void drawGeoSetPass(eDrawContext& context, eGeoSet* set, int pass);

// The skin data the set carries, for its skinned vertex buffer.
SkinSource skinSourceOf(const eGeoSet& set);
// Makes the renderer the scene's mesh draw link; installDXRenderer calls it.
void installMeshDrawLink();
