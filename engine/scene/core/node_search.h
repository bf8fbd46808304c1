// Node searches: find the first node of a subtree, in pre-order (the root first, then each child's
// subtree in index order), by exact name, by class, by name prefix or by name and class; the
// collecting forms append every match to the caller's array (never clearing it, holding no
// references). Exact names compare length and bytes; prefixes compare ASCII letters without case
// over the prefix's length. A null class means eNode except in findNodeByNameAndType, where it
// matches nothing. Beside them, walks up the tree. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/srp.h"
#include "lang/string.h"

class eAnimate;
class eGroup;
class eNode;
class eTransform;
class eTypeInfo;

eNode* findNode(eNode* root, const eString& name);
eNode* findNode(eNode* root, const eTypeInfo* type);
eNode* findNodeByNameStartsWith(eNode* root, const eString& prefix, const eTypeInfo* type);
eNode* findNodeByNameAndType(eNode* root, const eString& name, const eTypeInfo* type);
void collectNodesByNameStartsWith(eArray<eNode*>& found, eNode* root, const eString& prefix,
                                  const eTypeInfo* type);
void collectNodesByNameAndType(eArray<eNode*>& found, eNode* root, const eString& name,
                               const eTypeInfo* type);
// Actors whose script path, normalised (backslashes, lower case, ".." resolved), begins with the
// normalised prefix.
void collectNodesByScriptStartsWith(eArray<eNode*>& found, eNode* root, const eString& prefix);
// Every node collectNodesByNameStartsWith finds is detached, in that order (a find below another
// find leaves it too).
void detachNodesByNameStartsWith(eNode* root, const eString& prefix, const eTypeInfo* type);

// The node itself or its nearest ancestor that has a collision box; null for none (or a null node).
eNode* findParentWithALBox(eNode* node);
// The local transforms from the node up to its actor composed (the node's own first); the walk ends
// at an Actor or ePivot (exact class) that does not follow its parent, or at the top.
eSRP getSRPToActor(eTransform* node);
// The same with every controller's value for the animation in place of the stored transform.
eSRP getAnimatedSRPToActor(eTransform* node, eAnimate* animation);

// What the searches by script ask of the script runtime, whose Actor knows the script path it was
// created from; the runtime installs its link when it binds its classes (setActorScriptLink).
// Until then no node is an actor with a script.
class eActorScriptLink {
public:
    virtual ~eActorScriptLink();

    // The script path an actor was created from (with its cut flag set); false here.
    virtual bool scriptName(eNode* node, eString& name);
};

// The installed link, or the one that knows no script.
eActorScriptLink& actorScriptLink();
// Not owned; null goes back to the link that knows no script.
void setActorScriptLink(eActorScriptLink* link);
