// The triangle meshes of a loaded subtree in the order a walk of the subtree meets them, for the
// fix-ups that act mesh by mesh. A root that the last archive load returned is answered from that
// load's log of created meshes, so only the groups above meshes are looked at; any other root is
// walked node by node. Both answer alike. Main thread only.
#pragma once

#include "engine/scene/nodes/tri_mesh.h"
#include "lang/ref.h"

#include <vector>

class eNode;

using eMeshList = std::vector<eRef<eTriMesh>>;

// From the log when it holds root's load (the log is used up), else by the walk.
eMeshList findLoadedMeshes(eNode* root);
// The two ways on their own: the log's answer is false when it does not hold root's load.
bool loadedMeshesFromLog(eNode* root, eMeshList& meshes);
eMeshList loadedMeshesByWalk(eNode* root);
