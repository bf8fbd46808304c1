// The archiver's special-node elements. "grass" is a field of grass: one upright blade ("blade":
// width,height; "color") drawn many times by a multi-transform, "count" instances scattered with
// the 15-bit generator (seeded by "seed", 1 by default, so the archive is the same on every build)
// over the area "corner" + s × "edge1" + t × "edge2", each turned about z and scaled by 0.7 to 1.3;
// "fade" (start,range) and "sway" set the node's fade and sway. "facing" is a billboard holding its
// child elements, "kind" "upright" (the default) or "screen", placed by "position" and "scale".
// "staticswitch" is a group showing each player view its own child. Errors name the file and the
// element.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;

// The node of a "grass", "facing" or "staticswitch" element; null for an element of another kind.
eRef<eNode> makeSpecialNode(const eXmlNode* element, const std::string& file);
