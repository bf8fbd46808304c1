// trackOptimizer: after a level has loaded, removes the animation tracks, controllers and nodes
// of a tree that nothing uses. A stand-in until the animation optimiser is written: it leaves the
// tree as it is, so a level runs with everything it loaded. Main thread only, inside a level load.
#pragma once

class eNode;

void trackOptimizer(eNode* root);
