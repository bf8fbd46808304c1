// The visibility masks of mesh instances, computed at a level's compile step so that the
// renderer can skip instances no view sees. A stand-in until visibility building is written: no
// mask is set, so every instance stays visible. Main thread only, inside a level load.
#pragma once

class eNode;

void buildVis3_computeVisMasksForInstances(eNode* root);
