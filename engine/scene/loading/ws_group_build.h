// Making and unmaking world-space groups. createWSGroups moves, once per level build and after the
// meshes are in world space, every static unlit mesh that stands directly in a plain group (not
// below a transform) into a new "#ws" group appended to that group; removeWSGroups puts them back
// into plain "#removed ws" groups. The level load adds the two controllers that draw the groups
// (insertWSGroupCtrls). Main thread only.
#pragma once

class eNode;

// Nothing while any world-space group lives; otherwise prints "INFO: building eWSGroup(s)..."
// and, when done, the counts of groups made and meshes moved.
void createWSGroups(eNode* root);
// Each world-space group becomes a plain group named "#removed ws" in its place, holding the same
// meshes in the same order.
void removeWSGroups(eNode* root);
// The meshes of world-space groups have colours that already hold the ambient light.
void setupColorClipBugFix(eNode* root);
// With world-space groups alive: the pass-2 controller becomes the first child of the current
// scene's "global_env" environment (or the scene's), the pass-1 controller goes right before its
// "$ShadowManager" child (or last).
void insertWSGroupCtrls();
