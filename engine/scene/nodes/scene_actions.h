// More whole-tree actions, each one functor and one traversal (traversal.h has the first ones):
// collision switched off below a root, lights' ambient colours removed, actor proxies taken out,
// draw-pass flags recombined, materials made two-sided or unloaded, reference counts logged.
// Main thread only.
#pragma once

class eGroup;
class eNode;
class eScene;

// Every node but zones (and the root with keepRoot) collides with nothing and loses its collision
// box. removeTrees also drops the meshes' AABB trees where meshes have them.
void turnCollisionOff(eNode* root, bool keepRoot, bool removeTrees);
// Every light of every environment, and then the scene, gets the ambient colour (0, 0, 0, 1).
void removeAmbientFromLights(eScene* scene);
// Proxies other than hero and geoproxy proxies are detached, their subtrees unvisited.
void removeActorProxy(eNode* root);
// A geometry node sets its own material again (its draw pass follows); every other node with a
// parent makes the parent recombine its draw-pass flags.
void validatePassMasks(eNode* root);
// Every geometry node's material becomes two-sided.
void makeMaterialsTwoSided(eNode* root);
// Every geometry node lets go of its drawing resources and its material's textures.
void unloadMaterials(eNode* root);
// "<name> has <n> refs" on the log stream for every node.
void dumpRefCounts(eGroup* root);
// For every node whose collision box is in a scene's axis lists, on the standard output: "alive
// albox at node <name>", the box's index, and its extent (minimum, then maximum).
void dumpValidALBoxes(eNode* root);
