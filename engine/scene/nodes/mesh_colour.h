// The colour a triangle mesh's vertices start from when they get a colour array: its material
// state's emission (opaque), else the colour packed in the node's surface-material word.
#pragma once

#include "lang/math/point.h"

class eTriMesh;

ePoint4 meshBaseColour(const eTriMesh& mesh);
// A colour array (flag 8) at the set's vertex count, every entry colour.
class eGeoSet;
void fillColours(eGeoSet& set, const ePoint4& colour);
