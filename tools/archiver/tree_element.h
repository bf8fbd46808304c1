// The archiver's tree models, for the objects a level's tree proxies ("drzewo...") load:
//   <tree name="oak" width="240" height="320" sprites="3" color="r,g,b"/>
// A group of `sprites` upright billboards stacked from the ground to `height`, each holding one leaf
// quad `width` wide and 2 x height / (sprites + 1) high in its x-z plane. All the quads share one
// material (the surface attributes of a quad), so the level's tree lighting can merge a tree's
// sprites into one mesh; a tree of one sprite keeps it. Errors name the file, the tree and the value.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;

// The group of a "tree" element; null for an element of another kind.
eRef<eNode> makeTreeElement(const eXmlNode* element, const std::string& file);
