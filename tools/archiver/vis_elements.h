// The archiver's visibility data. A "vis" element in a scene gives the scene's cells and portals:
//   <vis>
//     <cell min="x,y,z" max="x,y,z"/>                  (a box: its six planes)
//     <cell> <plane n="nx,ny,nz" d="d"/> ... </cell>   (a convex volume of planes, inner side n.p + d >= 0)
//     <portal cells="a,b" c0="x,y,z" c1="..." c2="..." c3="..." open="1" exclude="j,k"/>
//   </vis>
// Cells are numbered in order, portals too; each portal joins its two cells and is added to their
// portal lists in portal order. A "visgraph" root instead builds a cell graph ("\vis4.VisGraph"):
//   <visgraph>
//     <point at="x,y,z"/> ...
//     <edge from="0" to="1"> <opening t="t0,t1"/> ... </edge> ...
//     <cell tags="1,2" edges="0,1"> <plane n="nx,ny,nz" d="d"/> ... </cell> ...
//   </visgraph>
// Any node element may carry cells="a,b": the node (and so its subtree) is drawn only while one
// of those cells is seen, as a static mesh compiled into the cells it stands in.
// Errors name the file, the element and what is wrong; the data is checked against the scene's
// visibility limits before it is written.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>

class eNode;
class eScene;
class eVisGraph4;

// True when the element was a "vis" element, read into the scene.
bool readVisElement(eScene* scene, const eXmlNode* element, const std::string& file);
// The node's cell mask from a "cells" attribute; none leaves the mask as it is.
void readCellsAttribute(eNode* node, const eXmlNode* element, const std::string& file);
eRef<eVisGraph4> buildVisGraph(const eXmlNode* root, const std::string& file);
