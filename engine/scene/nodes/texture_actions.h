// Whole-tree actions on the layer bitmaps of geometry materials: opaque, white, palettised
// (smoothed first unless they are menu or localisation pictures), scaled down. Layers without a
// bitmap and geometry without a material are passed over. Main thread only.
#pragma once

#include <functional>
#include <vector>

class eBitmap;
class eGroup;
class eMaterial;
class eNode;

// Every layer bitmap of every geometry material below root, in tree order, repeats included.
using eLayerBitmapVisit = std::function<void(eMaterial&, int layer, eBitmap&)>;
void eachLayerBitmap(eNode* root, eLayerBitmapVisit visit);
// The layer bitmaps of one node's material (nothing unless it is a geometry with a material), for
// actions that walk the tree their own way.
void visitLayerBitmaps(eNode* node, const eLayerBitmapVisit& visit);
// The geometry nodes below root whose material shows bitmap in a layer or as its normal map, each
// once, in tree order.
std::vector<eNode*> nodesUsingBitmap(eNode* root, const eBitmap* bitmap);

// Transparency flags cleared; bitmaps with alpha become RGBX8.
void makeTexturesOpaque(eGroup* root);
// Each first-layer bitmap once: RGBX8 (or PAL8_RGBX8 when palettised) filled with white.
void makeTexturesWhite(eGroup* root);
// Bitmaps not yet palettised become palettised where that makes them smaller; otherwise
// "not quantizing: <name>" on the log stream.
void quantizeTextures(eGroup* root);
// Bitmaps not palettised are shrunk to at most width x height.
void scaleTextures(eGroup* root, int width, int height);
// Bitmaps not palettised have each side of 512 or more halved.
void scaleTexturesLQT(eNode* root);
