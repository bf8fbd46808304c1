// The archiver's free meshes: a triangle mesh given corner by corner, for what boxes and quads cannot
// model (a level's "visibility" walls with their door holes, the "visibility.ant" and
// "visibility.exclude" meshes, floors that a level compile cuts into its cells):
//   <mesh name="visibility" points="x,y,z x,y,z ..." triangles="a,b,c ..." quads="a,b,c,d ..."/>
// "points" are the vertices, blank-separated (line breaks allowed); "triangles" and "quads" index
// them from 0, a quad (a,b,c,d) being the triangles (a,b,c) and (a,c,d). Points no face uses stay in
// the mesh. The surface attributes of a box or quad give its material (content_elements.h); each
// vertex's normal is the mean of its faces' normals. The mesh is indexed and collidable.
// Errors name the file, the element and what is wrong: a bad number, an index past the points, a
// face naming a corner twice, no face at all, or more points than a 16-bit index reaches.
#pragma once

#include "lang/ref.h"
#include "xml/xml_document.h"

#include <string>
#include <vector>

class eMaterial;
class eNode;
class eTriMesh;
struct ePoint3;

// The node of a "mesh" element; null for an element of another kind.
eRef<eNode> makeMeshElement(const eXmlNode* element, const std::string& file);
// An indexed, collidable mesh of the points and the corner triples (each below points.size()), with
// the normals and colours a "mesh" element gets; the material is shared, not copied.
eRef<eTriMesh> buildIndexedMesh(const std::vector<ePoint3>& points, const std::vector<int>& corners,
                                eMaterial* material);
