// The scene root as the graph's base classes see it. eScene (scene.h) is the root's class and sits
// above the group and the transform it derives from; it keeps the current root here, and a node
// tells whether it is a root itself (eNode::isSceneRoot), so that attaching below a scene needs no
// knowledge of eScene. Main thread only.
#pragma once

class eNode;

// The current scene as a node; null while none is current.
eNode* currentSceneRoot() noexcept;
// Only eScene::setCurrent calls it.
void setCurrentSceneRoot(eNode* root) noexcept;
