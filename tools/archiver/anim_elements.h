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
//   <euler order="36" before="0" after="1">   the rotation from three Euler angles (degrees) under
//     <key time="0" x="0" y="0" z="0"/>      a packed axis order; each axis is keyed by the keys
//   </euler>                                 that name it, linearly between them, 0 where none does
//   <path spline="route" before="0" after="1">   the position follows the spline node of that name
//     <key time="0" percent="0"/>                (an earlier node of the scene) at the keyed
//   </path>                                      parameter, linearly between keys
// each replace the rotation or position part of the transform's own value. An
//   <ik upper="thigh" lower="shin" end="foot" goal="target" pole="knee" normal="0,0,1"/>
// makes the transform the holder of an IK limb (its visibility slot keeps the chain) whose bones
// are transforms of the scene laid out along their parents' x (the lengths are their distances);
// the bend plane's normal is "normal" (default 0,0,1) unless a pole is named; "end" may be left
// out for a two-bone limb. Node elements: <spline name="route" knots="x,y,z x,y,z ..."/> is a spline
// node through the knots (smooth, handles a third of the way to the neighbours); <face corner=""
// edge1="" edge2="" shut="0.1" track="blink" blocks="0:0:20 1:24:26 0:30:60" .../> is a quad
// (the surface attributes of content_elements.h) with two morph targets, itself and itself
// squeezed along edge2 to the "shut" fraction; "blocks" (target:start:end frame intervals) pick the
// target along that track of the nearest pivot above, else the face blinks on its own.
// Errors name the file and the element.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;
class eScene;
class eTransform;

// Whether the element is one of these (and so not a node).
bool isAnimationElement(const eXmlNode* element);
// Reads the animation elements among the element's children into the transform.
void readAnimationElements(eTransform* transform, const eXmlNode* element, const std::string& file);
// The node of a "spline" or "face" element; null for an element of another kind.
eRef<eNode> makeAnimationNode(const eXmlNode* element, const std::string& file);
// Wires what names other nodes (IK limbs, faces' pivots) once the whole scene is read.
void resolveAnimationLinks(eScene* scene, const std::string& file);
