// Combining actions: each walks a subtree, then the shared models' materials, keeps the distinct
// bitmaps, texture layers, material states or materials it meets, and makes every later duplicate
// refer to the kept one, so resources and material switches fall. Each answers how many
// references it replaced; with verbose set it logs what it keeps, what it matched and a report
// (std::clog), without it nothing is written. Geometry under an eDepthless node is left alone.
// Run image, texture, material-state and then material combining: each step finds the duplicates
// the previous one made. Main thread only.
#pragma once

#include "engine/material/material_processor.h"
#include "engine/scene/core/traverse_action2.h"

class eNode;

// The base of the combiners: the visit hands every geometry's material to process and gives the
// geometry what it answers.
class eCombineAction : public eTraverseAction2, public eMaterialProcessor {
public:
    int visit(eNode* node) override;
    // The combined count; with verbose set, the report is logged first.
    virtual int report() = 0;
};

// Bitmaps are equal by name without letter case (never by size or pixels); an empty name equals
// nothing but its own bitmap. Answers the layers whose bitmap was replaced.
int runImageCombiner(eNode* root, bool verbose);
// Layers are equal over the same bitmap and transform objects with the same clamp-U, clamp-V and
// 0x4 bits. Answers the layer references replaced.
int runTextureCombiner(eNode* root, bool verbose);
// States are equal by the material state's own equality (diffuse and ambient not compared).
int runMaterialStateCombiner(eNode* root, bool verbose);
// Materials are equal by flags, alpha reference, layer objects, surface and (when the kept one has
// a state) state. Answers the materials replaced.
int runMaterialCombiner(eNode* root, bool verbose);
