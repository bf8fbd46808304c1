// The archiver's trigger volumes. "zone" is a box zone ("min" and "max", corners in the space of the
// node above it; "actorClass" the script class whose actors it notices, "Hero" by default) with the
// actions it runs when such an actor enters and leaves:
//   <zone name="corner" min="x,y,z" max="x,y,z" actorClass="Walker">
//     <enter target="$observer" message="enterCameraZone" delay="0" once="0">
//       <hint mode="1" height="250" distance="400" point="x,y,z"/>   (an eCameraZonePacket parameter)
//     </enter>
//     <leave target="pathCam" message="blend_to_game_camera"/>
//   </zone>
// "touchsensor" is a touch sensor (a group) with the actions of its four messages, each element named
// by its message: <touch>, <untouch>, <merek_stepped_onto>, <merek_stepped_out>, with the attributes
// of <enter>. A target beginning with '$' ("$observer", "$hero") is found when the action runs; any other
// names a node of the scene, found once the whole scene is read. Errors name the file, the element and what
// is wrong.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;
class eScene;

// The node of a "zone" element (which reads its own children); null for an element of another kind.
eRef<eNode> makeZoneElement(const eXmlNode* element, const std::string& file);
// The node of a "touchsensor" element (which reads its own children); null for another kind.
eRef<eNode> makeTouchSensorElement(const eXmlNode* element, const std::string& file);
// Gives every zone and touch sensor action that names a node of the scene that node as its target.
void resolveZoneTargets(eScene* scene, const std::string& file);
