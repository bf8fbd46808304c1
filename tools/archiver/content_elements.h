// The archiver's content elements: surfaces ("box", "quad") with their material, directional
// lights ("light"; "multiplier" gives its animated multiplier as blank-separated "time:value" keys in
// rising time; "target" names a transform of the scene it aims at from its parent transform),
// geoproxies ("geoproxy"), actor proxies ("actorproxy": "target" names the actor's script,
// placed by "position" and "rotate"), observers ("observer": "position" and "target"), and the fog and
// colour attributes of environments and the scene. A surface's material comes from its attributes: "color"
// (r,g,b[,a]) or "texture" (a TGA file beside the description, stored with its pixels, or an image list
// ".ifl" named as the program opens it, loaded with the level), "emission", "blend"
// ("1": drawn blended in the second pass), "normalmap" (a TGA file), "water" ("1": a water surface, which
// needs a normal map; the level load makes it a blended water surface), "step" (the step surface:
// grass, sand, wood, metal, stone or snow), "lit" ("0": the scene's lights do
// not light it), "surface" (the index of its surface kind, stored with the kind's category flags) and
// "scroll" ("1": the first layer gets a texture transform with no controllers, which a script's gadget
// can drive). A "quad" may give "alphas", the colour alpha of its four corners (corner, + edge1, + both
// edges, + edge2). Errors name the file and the element.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eEnvironment;
class eGroup;
class eMaterial;
class eNode;
class eScene;

// The material of a surface element from the attributes above.
eRef<eMaterial> readSurfaceMaterial(const eXmlNode* element, const std::string& file);
// The node of a content element; null for an element of another kind.
eRef<eNode> makeContentNode(const eXmlNode* element, const std::string& file);
// "fog" (r,g,b,start,end) switches the environment's fog on.
void readEnvironmentAttributes(eEnvironment* environment, const eXmlNode* element, const std::string& file);
// "clear" (r,g,b) and "ambient" (r,g,b[,a]) of the root element.
void readSceneAttributes(eScene* scene, const eXmlNode* root, const std::string& file);
// Aims the lights read so far at their targets; a target that names no transform is an error.
void resolveLightTargets(eScene* scene, const std::string& file);
// Every environment below the root lists the lights of its subtree.
void listEnvironmentLights(eGroup* root);
