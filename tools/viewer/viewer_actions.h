// The developer actions the viewer runs on the level once it is compiled, before the first frame,
// each named as the engine names it: the geometry statistics ("computeNumTrisInSubScene",
// "computeGeometrySize", "totalTexturesSize", "totalTexturesInfo", "countMaterialsWithTexTransform"),
// the combiners ("runImageCombiner", "runTextureCombiner", "runMaterialStateCombiner",
// "runMaterialCombiner", verbose) and a mesh's dump ("dumpContentToLog=<mesh name>"). Each writes its
// report where the engine writes it and the viewer adds one line with the action's answer.
#pragma once

#include <string>

class eScene;

// Whether the text names an action (a mesh dump needs a mesh name).
bool isViewerAction(const std::string& action);
// A mesh that does not exist is an error naming the level and the mesh.
void runViewerAction(const std::string& action, eScene* scene, const char* level);
