// The archiver's grass placeholders: an actor running "scripts\GrassScatter" that the level compile
// fills with grass and flowers over the terrain below its area, then takes out of the scene:
//   <grassscatter name="meadow" position="x,y,z" rotate="degrees" width="800" length="3000"
//                 height="200" grasses="300" flowers="40" grass="1" usez="0" mixcolors="0"/>
// The area is width along the placeholder's x and length along its y, centred on it; height is how
// far above and below it the ground is looked for; grasses and flowers are how many of each it
// tries to place; grass picks the colour key's grass line (from 1); usez="1" keeps copies at the
// placeholder's own height, mixcolors="1" varies their colours at random. A value left out is
// 100 for the sizes, 5 for the counts, 1 for grass and 0 for the switches. Errors name the file, the
// placeholder and the value.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;

// The actor of a "grassscatter" element; null for an element of another kind.
eRef<eNode> makeGrassScatterElement(const eXmlNode* element, const std::string& file);
