/*
 * The body is empty, so a call leaves the tree unchanged.
 */
#include "engine/build/vis3.h"

void buildVis3_computeVisMasksForInstances(eNode*) {}
