// Preparing a loaded or cloned subtree for its first draw: vertex colours from the meshes'
// material colours, (for the PS2 target only) de-indexed geometry with texture coordinates
// brought into the range that target addresses, textures uploaded and device buffers built. Each
// step is one traversal; the whole preparation runs them in a fixed order. Main thread only.
#pragma once

class eNode;

// The steps below in order; the "-ps2" target adds de-indexing and normalised coordinates.
void prepareSceneForDrawing(eNode* root);
// For the PS2 target: every skinned mesh with vertex colours prints its name, its bone count and
// (with a material) the average of its colours, which becomes the emission of a copy of its
// material with a fresh state; the colours are removed. A mesh named "Zub-shadow" keeps its
// material.
void dumpPhysiqueAndRemoveColorArrays(eNode* root);
// Float-format meshes without colours get a colour array of their material state's emission, or
// of their surface-material word's colour. The colour argument is not used.
struct ePoint4;
void convertOverallColorToPerVertexColor(eNode* root, const ePoint4& colour);
// Texture-transform scales baked into the coordinates where the set and its coordinates are held
// once; then strips whose texture spans too many texels are split, and wrapping runs of linear
// sets shifted towards the origin. Fatal "unscaleTexCoords: %s - not implemented." when a
// transform found on shared geometry must be unscaled.
void normalizeTexCoords(eNode* root);
void unscaleTexCoords(eNode* root);
// Every material prepares (uploads) its textures.
void uploadTextures(eNode* root);
// Every geometry node builds its device buffers.
void dlistScene(eNode* root);
