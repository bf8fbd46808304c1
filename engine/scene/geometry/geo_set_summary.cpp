// The one-line summary of a geometry set in the mesh dump.
#include "engine/scene/geometry/geo_set.h"

#include <ostream>
#include <string>

// Normals, points, colours and texture coordinates are listed by flag, so an array whose flag is
// clear stays out of the line; the closing index section goes by the pointer alone.
void eGeoSet::writeSummary(std::ostream& stream, int indent) const {
    auto countOf = [](const auto& array) { return array ? int(array->count) : 0; };
    // A negative indent counts as 0, because converted to size_t it would ask for an enormous
    // string.
    stream << std::string(std::size_t(indent > 0 ? indent : 0), ' ') << " " << numVertices << " verts, "
           << getNumTriangles() << " tris, " << countOf(strips) << " strips, " << countOf(indices)
           << " indices";
    if (flags & NORMALS)
        stream << ", N[" << countOf(normals[0]) << "]";
    if (flags & POSITIONS)
        stream << ", P[" << countOf(points[0]) << "]";
    if (flags & COLORS) {
        if (colors)
            stream << ", C[" << colors->count << "]";
        else
            stream << ", C[null]";
    }
    if (flags & TEXCOORDS) {
        stream << ", TC[";
        // Stops at MAX_TEXCOORD_ARRAYS even if the set claims more layers; a layer of 24 and a
        // null one give "TC[24 | null]".
        for (int i = 0; i < numTexCoordArrays && i < MAX_TEXCOORD_ARRAYS; ++i) {
            if (i > 0)
                stream << " | ";
            if (texCoords[i])
                stream << texCoords[i]->count;
            else
                stream << "null";
        }
        stream << "]";
    }
    if (indices)
        stream << ", I[" << indices->count << "]";
    stream << "\n";
}
