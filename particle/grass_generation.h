// generateGrass: the level build's grass step. Every actor running "scripts\GrassScatter" under a
// root is a placeholder whose properties set up one eGrassScatter; the scatter is run on it and the
// placeholder leaves the scene (one with children stays, as a plain actor, and is reported).
// installGrassGeneration hands the step to the level compile at start-up. Main thread only.
#pragma once

#include <vector>

class Actor;
class eCompileCallback;
class eNode;

// Placeholder i of n is reported as (i + offset * n, scale * n, "grass: i+1/n (name)").
void generateGrass(eNode* root, eCompileCallback* callback, int offset, int scale);
// The placeholders under root, in scene order.
void collectGrassPlaceholders(eNode* root, std::vector<Actor*>& found);
void installGrassGeneration();
