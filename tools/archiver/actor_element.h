// The archiver's "actor" element: an actor that names its script by definition name, with an
// optional "position" ("x,y,z") and "rotation" ("x,y,z,w"), and "ref" children whose "node"
// attribute names a node of the same scene as one of its node references, in order, and "parts"
// children whose elements become nodes below the actor (bones, its own meshes); animation
// elements ("track", anim_elements.h) give the actor its tracks, which its parts' keys name. The
// actor is archived without a compiled script: registration compiles the one its name gives.
#pragma once

#include "lang/ref.h"

#include <string>

class eNode;
class eScene;
struct eXmlNode;

// The actor of an element; its references are kept for resolveActorReferences.
eRef<eNode> makeActorElement(const eXmlNode* element, const std::string& file);
// Gives every actor made so far the nodes its "ref" children name (searched by name in the
// scene); a name that finds nothing is an error naming the file and the actor.
void resolveActorReferences(eScene* scene, const std::string& file);
