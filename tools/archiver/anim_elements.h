// The archiver's animation elements. Inside a "transform" or "pivot" element:
//   <keys before="0" after="1">            out-of-range modes (0 hold, 1 loop, 3 ping-pong,
//     <key time="0" rotate="30" axis="0,1,0" position="x,y,z" scale="1"/>   4 linear, 5 repeat)
//   </keys>
// gives the transform a controller of key-frame curves: each of position, rotation (degrees about
// "axis", z when absent) and scale is keyed by the keys that name it, times rising; one that no
// key names keeps the transform's own value. Inside a "pivot" element:
//   <track name="swing" start="0" end="60" loop="1"/>   (loop 0 single, 1 repeat, 2 unbounded)
// adds an animation track to the pivot. <keys track="sway"> are that track's curves of the
// nearest pivot above (or the pivot itself): the transform's controller then holds one child per
// track, the plain keys (or the rest pose, filled in once the pivot is read) for the others.
// Errors name the file and the element.
#pragma once

#include "xml/xml_document.h"

#include <string>

class eTransform;

// Whether the element is one of these (and so not a node).
bool isAnimationElement(const eXmlNode* element);
// Reads the animation elements among the element's children into the transform.
void readAnimationElements(eTransform* transform, const eXmlNode* element, const std::string& file);
