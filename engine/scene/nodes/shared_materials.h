// The materials the shared models hold outside any scene tree. The scene's material actions reach
// them through a walk the model library installs at start-up; until then there are none. The walk
// hands every such material to the processor and stores what it answers. Main thread only.
#pragma once

class eMaterialProcessor;

using eSharedMaterialsWalk = void (*)(eMaterialProcessor& processor);
// Null takes the walk away.
void setSharedMaterialsWalk(eSharedMaterialsWalk walk);
void processSharedMaterials(eMaterialProcessor& processor);
