// Measurements of a subtree for the developers: triangles of its meshes, the memory of the distinct
// bitmaps of its materials (with a report of estimated sizes after clamping, halving and
// palettising), the share of texture passes with texture transforms, and a vertex-by-vertex dump of
// a mesh's geometry set. Reports go to the standard output, verbose lines to the log stream
// (std::clog). A bitmap or material used many times counts once per call. Main thread only.
#pragma once

#include <iosfwd>

class eGroup;
class eNode;
class eTriMesh;

// The triangles of every mesh's set (strips and lists, as the set counts them).
int computeNumTrisInSubScene(eNode* root);
// Counts the meshes; with print, logs "<n> meshes, 0 verts, 0 faces, 0 bytes". Returns the bytes
// (0): what the other figures should count is open.
int computeGeometrySize(eGroup* root, bool print);
// The memory size of the distinct layer bitmaps; verbose, a line per bitmap with its material.
int totalTexturesSize(eGroup* root, bool verbose);
// The texture statistics report; returns the number of distinct bitmaps.
int totalTexturesInfo(eGroup* root, bool verbose);
// Materials, texture-transformed passes and passes in all, with their ratio.
void countMaterialsWithTexTransform(eNode* root);
// The mesh's node dump, then its set vertex by vertex and its strip table. An inconsistent strip
// table is reported by an ERROR line and the dump goes on.
void linearTrianleStripSet(std::ostream& stream, eTriMesh* mesh);
// The same into a new (or truncated) file of that name.
void dumpLinearTrianleStripSetToFile(const char* fileName, eTriMesh* mesh);
