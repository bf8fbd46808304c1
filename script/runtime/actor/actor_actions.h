// Whole-tree actions on actors, which live above the scene graph: scripts and their names taken
// off. Main thread only.
#pragma once

class eNode;

// Every actor loses its script and its def name becomes empty.
void removeScriptsNames(eNode* root);
