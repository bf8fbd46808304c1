/*
 * Maps a code to a slot through eFXSkinnedMesh::entryFor and sets the technique the object's own
 * table holds there.
 */
#include "engine/render/effects/fx_user_mesh.h"

eFXUserStaticMesh::eFXUserStaticMesh() : eFXStaticMesh("", false) {}

void eFXUserStaticMesh::selectTechnique(int code) {
    setTechnique(_userTechniques[eFXSkinnedMesh::entryFor(code)]);
}

void eFXUserSkinnedMesh::selectTechnique(int code) {
    setTechnique(_userTechniques[entryFor(code)]);
}
