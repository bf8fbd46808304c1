// The archiver's shared-scene elements. "xref" places a copy of a scene described in a file of
// its own ("scene", beside the level's description) through the level's external-reference
// manager: the scene is built once per file name and stripped as a loaded xref scene is.
// "billboard" places a camera-facing flip-book quad: "ifl" names the image-file list as the
// program opens it, "size" gives the half width and half height, "centre" the quad's centre and
// "mode" its transparency mode (1 by default: blended, back to front); placements with the same
// list share one target. Both take "position" ("x,y,z") and "rotate" (degrees about z). Errors
// name the file and the element.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;
class eScene;

// Builds the scene of a description file (the current scene is put back afterwards).
using SceneBuilder = eRef<eScene> (*)(const std::string& path);

// The node of an "xref" or "billboard" element; null for an element of another kind.
eRef<eNode> makeSharedSceneNode(const eXmlNode* element, const std::string& file, SceneBuilder build);
