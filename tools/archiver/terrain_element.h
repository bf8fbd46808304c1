// The archiver's "terrain" element: a flat patch drawn with the layered terrain shader
// "Terrain3+s_RGB", whose five texture layers the footprints read: layer 3 (dark where grass
// grows) and layer 4 (bright where snow lies) at the hit's second mapping. "corner", "edge1" and
// "edge2" place it as a quad; layer 0 and the surface attributes come as a quad's do ("color" or
// "texture", "step", "surface", "lit", "emission"), "layers" names the four further layers' TGA
// files beside the description (blank-separated) and "tile" repeats layer 0 over the patch (1 by
// default; the second mapping spans the patch once). Errors name the file and the element.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;

// The node of a "terrain" element; null for an element of another kind.
eRef<eNode> makeTerrainElement(const eXmlNode* element, const std::string& file);
