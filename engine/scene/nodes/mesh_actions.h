// Whole-tree actions on triangle meshes and their geometry sets: strips made or undone, indices
// expanded, constant vertex colours, the lighting flag from the environment above, material
// layers cut down, and the checks that do nothing. One functor and one traversal each; nodes of
// other kinds are passed over. Main thread only.
#pragma once

class eGeoSet;
class eGroup;
class eNode;
struct ePoint4;

// Every mesh's set becomes strips.
void stripify(eGroup* root);
// Every mesh's strips become an indexed triangle list (arrays sized to the vertex count, the
// bounds tree rebuilt where there is one).
void destripify(eNode* root);
// Every mesh's vertices expanded along its indices.
void deindexGeometry(eNode* root);
// Every mesh's set gets a colour array of that colour (opaque white without one).
void setConstantVertexColors(eNode* root, const ePoint4& colour);
void setConstantVertexColors(eNode* root);
// A mesh's set is lit exactly when the nearest environment above the mesh has a light.
void setupLightEnableOnGeoSets(eNode* root);
// Materials with more than n layers keep n; sets drop the coordinate arrays beyond the layers.
void removeCompositeMaterialMaps(eNode* root, int n);
// Checks kept as entry points; they change and report nothing.
void checkStrips(eNode* root);
void checkStrips(eNode* root, eGeoSet* set);
void checkMaterials(eNode* root);
