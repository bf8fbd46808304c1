// The console-target preparation of compiled geometry: texture coordinates shifted by whole units
// so that each primitive's coordinates stay in the small range the target addresses (strips that
// span too much are split), then every drawable mesh converted to the compact vertex format.
// Shared index lists and arrays are copied before they change. Main thread only.
#pragma once

class eNode;

// A layer's coordinates must stay within this many units, divided by the layer's scale.
constexpr float TEXCOORD_LIMIT = 28.8f;

// Bakes the constant texture-transform scales first, then normalises every indexed, uncompiled,
// unmodified mesh whose set has one coordinate array per material layer. A mesh whose vertices
// would outgrow 16-bit indices, or whose index list names a vertex it lacks, is a fatal error
// naming it.
void normalizeIndexedTexCoords(eNode* root);
// Meshes without modifier or with a skin, except those named "naviMesh...", "shadow..." or
// "+shadow..." in any letter case, get the compact vertex format.
void quantizeGeometry(eNode* root);
