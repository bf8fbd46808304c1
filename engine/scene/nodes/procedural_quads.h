// Flat textured rectangles built in code: a four-vertex strip set, a triangle mesh around it,
// icons straight from an image file (loaded once through the shared bitmap cache), and materials
// from a bitmap or from a plain colour. Icons are two-sided, blended, clamped and unfiltered
// between mip levels. Main thread only; callers own the returned references.
#pragma once

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/point.h"
#include "lang/ref.h"

class eBitmap;
class eMaterial;

// Corners origin, +w along x, +h along y, +both, as one strip of four; coordinates (0,0) to (1,1);
// white colours when asked. The origin's fourth component plus 1 goes into every position's.
eRef<eGeoSet> createQuadGeoSet(float width, float height, const ePoint4& origin, bool withColours);
// Visible, enabled, colliding with nothing, without a collision box.
eRef<eTriMesh> createQuadMesh(eMaterial* material, const char* name, eGeoSet* geoSet);
// An s x s icon named "icon", centred on the origin or with its corner there.
eRef<eTriMesh> createIcon(const char* imageName, float size, bool centred);
// The same moved by origin in x and y.
eRef<eTriMesh> createIconAt(const char* imageName, float size, bool centred, const ePoint3& origin);
// A w x h icon centred on the origin, with colours; a null name gives "icon".
eRef<eTriMesh> createIconRect(const char* imageName, float width, float height, const char* name);
// A centred w x h quad with colours in the material; a null name gives "icon".
eRef<eTriMesh> createQuadIcon(eMaterial* material, float width, float height, const char* name);
eRef<eTriMesh> createBitmapQuadMesh(eGeoSet* geoSet, const char* imageName, const char* name);
// A material on the bitmap named after it.
eRef<eMaterial> createNamedMaterialFromBitmap(eBitmap* bitmap, int mode, bool repeat, bool noPrepare);
// A material on a new width x height bitmap of one colour (channels 0 to 1, scaled to bytes with
// truncation), clamped, two-sided, with white emission.
eRef<eMaterial> createColourMaterial(int mode, float r, float g, float b, float a, int width, int height,
                                     bool noPrepare);
