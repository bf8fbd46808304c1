/*
 * Defines an empty function that returns without reading its node argument.
 */
#include "engine/anim/track_optimizer.h"

void trackOptimizer(eNode*) {}
