// Node utilities: free functions that restructure or copy nodes (insert a node after a sibling, put
// a transform or an automatic pivot above a node, move all children, copy one node's state onto
// another), small queries other scene code uses, and a 3x3 filter on 32-bit pictures. They keep no
// state. Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>

class eCtrlBase;
class eDirectionalLight;
class eEnvironment;
class eGroup;
class eLight;
class eNode;
class ePivot;
class eTransform;
class eTypeInfo;
template <class T>
class eCtrl;

// Attaches node to the sibling's parent right after it; the sibling must have a parent.
void insertAfter(eNode* node, eNode* sibling);
// A new identity transform takes the node's place and holds it; returns the transform.
eTransform* insertTransformAbove(eNode* node);
// A pivot named "#autoPivot" that does not follow its parent's transform but passes its parent's
// animation on (left out of scene paths by its '#').
ePivot* createAutoPivot();
ePivot* insertAutoPivotAbove(eNode* node);
// The group's children move into a new auto pivot, which becomes the group's last child.
ePivot* wrapChildrenInAutoPivot(eGroup* group);
// A new auto pivot with the transform's state and children stands directly before it.
ePivot* replaceWithAutoPivot(eTransform* transform);
// Every child of source moves to the end of target, in order.
void moveChildren(eGroup* target, eGroup* source);
// Name, fade, visibility controller (shared), VISIBLE, ENABLED, UPDATE and no-collide flags.
void copyNodeState(eNode* node, const eNode* source);
// copyNodeState, the controller (shared) and the local transform.
void copyTransformState(eTransform* transform, const eTransform* source);
// The first direct child of the class or a class derived from it.
eNode* findChildOfType(eGroup* group, const eTypeInfo* type);
// False when ancestor is the node or one of its ancestors.
bool isNotBelow(const eNode* node, const eNode* ancestor);
// The first light of the environment's list that lies in its own subtree.
eLight* findLightInSubtree(eEnvironment* environment);
// The light's unit direction in world space.
ePoint3 getLightDirection(eDirectionalLight* light);
// False for an animated controller; otherwise true with the value at frame 0 (1 without one).
bool getStaticVisibility(eCtrl<float>* ctrl, float& value);
// Rounding up: (n + 1023) / 1024, twice for megabytes.
int toKilobytes(int bytes);
int toMegabytes(int bytes);

// Nine weights (the weight of the neighbour at dx, dy is number (dx + 1) x 3 + (dy + 1)) and a scale.
struct eFilterKernel {
    float weights[9];
    float scale;
};
eFilterKernel makeSmoothingKernel(float centre, float scale);
eFilterKernel makeEmptyKernel();
// Filters each of the four 8-bit channels of a width x height picture of 4-byte pixels, rows one
// after the other, with the neighbours clamped to the picture; results are clamped to 0..255 and
// truncated.
void filter3x3(std::uint8_t* pixels, int width, int height, const eFilterKernel& kernel);
