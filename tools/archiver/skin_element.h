// The archiver's "skin" element: a ribbon skinned on a few bones. The ribbon runs along x from 0 to
// "length" in its parent's space, "width" wide along z, cut into "segments" pieces (default 4, 1
// to 200), facing -y, with the surface material attributes of content_elements.h. "bones" names
// transforms of the same scene (1 to 60, blank-separated); the scene as described is the bind pose.
// Each vertex hangs on the bone next to it along x, or between the two bones it lies between,
// weighted by distance. Errors name the file and the element.
#pragma once

#include "lang/ref.h"

#include <string>

class eNode;
class eScene;
struct eXmlNode;

// The skinned mesh of an element, its bones left for resolveSkinBones.
eRef<eNode> makeSkinElement(const eXmlNode* element, const std::string& file);
// Binds every skin made so far to its bones, in the bind pose of the scene as described.
void resolveSkinBones(eScene* scene, const std::string& file);
