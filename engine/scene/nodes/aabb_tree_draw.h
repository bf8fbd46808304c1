// Debug drawing of a geometry set's AABB tree (aabb_tree.h) through the draw interface.
#pragma once

class eGeoSet;
class eSceneDraw;

// The boxes at that depth below the root (0 the root) as wire boxes, inner nodes in red and leaves
// (their triangle boxes) in green, with no material.
void drawAABBTree(eSceneDraw& context, const eGeoSet& geoSet, int depth);
