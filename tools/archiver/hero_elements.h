// The archiver's elements for what heroes meet and carry. "edge" is a ledge or rail a hero can hang
// on: "points" lists the ends of its segments, two points each ("x,y,z x,y,z ..."). "emitter" is a
// sound emitter placed as a transform is; its "kind" is "omni" (the default: full within the inner
// "range" value, silent beyond the outer one; 100,1000 when absent), "box" (full within the "inner"
// half-extents "x,y,z", silent outside the "outer" ones) or "ambient" (heard everywhere). Inside it
//   <soundtrack track="0" range="0,30" mode="loop">   (mode none, loop or pingpong)
//     <key time="0" sample="hoof.wav" volume="1"/>    (the sample under the media's "_sound/")
//   </soundtrack>
// plays its keys as track 0 of the pivot above passes them. An actor's landing sounds play at the
// emitter among its parts. Errors name the
// file and the element. A scene whose root says collision="1" gives every surface a static collision
// box at its world bounds, so that a hero's collision queries find the level's ground and walls.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eGroup;
class eNode;

// The node of an "edge" or "emitter" element; null for an element of another kind.
eRef<eNode> makeHeroNode(const eXmlNode* element, const std::string& file);

// Every surface below root gets a static collision box at its world bounds; so does every edge, so
// that the edge detector of a hero's movement finds it among the hero's colliders.
void addCollisionBoxes(eGroup* root);
