// Meshes without a material get one: a 4x4 texture of the mesh's colour word, unlit by specular
// light, so that every mesh reaches the renderer with a material. The mesh's colour word becomes 0,
// the mesh visible, and a set without texture coordinates gets a zero array. Main thread only.
#pragma once

#include "engine/scene/core/traversal.h"

class eTriMesh;

class ConvertNoMaterialToDiffuseTexture final : public eTraverseAction {
public:
    int visit(eNode* node) override;
};

// The per-mesh form; a mesh that has a material is left alone.
void convertNoMaterialToDiffuseTexture(eTriMesh* mesh);
// Every mesh of the subtree.
void convertNoMaterialToDiffuseTexture(eNode* root);
