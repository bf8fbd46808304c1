/*
 * Turns the vertices of a geometry set into 96-byte records in system memory and copies them into
 * a device buffer. fillSkinnedVertices zeroes the records, then hands them to one of two fillers
 * chosen by the set's vertex format: 0 reads the float arrays, 3 the packed byte records. The
 * fillers write only what their sources supply, so whatever they skip stays zero.
 * createSkinnedVertexBuffer runs that fill first, then creates, locks, writes and unlocks the
 * buffer and gives its pointer to the caller.
 */
#include "engine/render/skinned_vertex_buffer.h"

#include "engine/render/device/dx_report.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/geo_set_draw.h"
#include "engine/scene/geometry/geo_set.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace gfx;

namespace {

// The source module the reports name; their lines are the calls' own.
constexpr const char* SOURCE = "engine\\TriMesh_dx";

// Low byte first, whatever the machine's byte order and the alignment of p. The cast brings the
// sign back: bytes 0xF0 0xFF make 0xFFF0, which is -16.
std::int16_t readInt16(const std::uint8_t* p) {
    return std::int16_t(std::uint16_t(p[0] | p[1] << 8));
}

void fillFromFloats(const eGeoSet& set, const SkinSource& skin, std::vector<SkinnedVertex>& out) {
    if (!(set.flags & eGeoSet::POSITIONS))
        eErrorfAt(eErrorSite::here(SOURCE), "No pointArray in eGeoSet::createVBO");
    if (!(set.flags & eGeoSet::NORMALS))
        eErrorfAt(eErrorSite::here(SOURCE), "No pointArray in at eGeoSet::createVBO");
    int size = int(out.size());
    // 0 without rest-pose positions; positions, weights, normals and texture coordinates then all
    // stay zero, while tangents and colours have bounds of their own.
    int points = skin.skinPoints ? std::min(skin.skinPoints->count, size) : 0;
    for (int i = 0; i < points; ++i) {
        SkinnedVertex& v = out[std::size_t(i)];
        const ePoint4& p = (*skin.skinPoints)[i];
        v.position[0] = p.x;
        v.position[1] = p.y;
        v.position[2] = p.z;
        // A vertex beyond the links keeps zero weights and bone word 0.
        if (skin.links && i < skin.linkCount) {
            const ePhyVertex& link = skin.links[i];
            std::memcpy(v.weights, link.weight, sizeof v.weights);
            v.bones = skinnedBoneWord(link.bone[0], link.bone[1], link.bone[2]);
        }
        if (skin.skinNormals && i < skin.skinNormals->count) {
            const ePoint4& n = (*skin.skinNormals)[i];
            v.normal[0] = n.x;
            v.normal[1] = n.y;
            v.normal[2] = n.z;
        }
    }
    // The tangent frame runs over the current positions, which can outnumber the buffer's vertices:
    // only the vertices both have are written.
    const e3fXArray* current = set.points[set.currentCopy];
    int frame = current ? current->count : 0;
    if (frame != size)
        std::printf("WARNING: eGeoSet::createVBO: %i positions for %i vertices\n", frame, size);
    frame = std::min(frame, size);
    bool tangents = set.tangents && set.binormals;
    // With 100 positions, 90 vertices and 80 tangents the bound goes from 90 to 80, and vertices
    // 80 to 89 keep zero vectors: the fixed axes below serve only sets without tangent arrays.
    if (tangents)
        frame = std::min({frame, set.tangents->count, set.binormals->count});
    for (int i = 0; i < frame; ++i) {
        SkinnedVertex& v = out[std::size_t(i)];
        if (tangents) {
            std::memcpy(v.tangent, &(*set.tangents)[i], sizeof v.tangent);
            std::memcpy(v.binormal, &(*set.binormals)[i], sizeof v.binormal);
        } else {
            v.tangent[0] = 1.0f;
            v.binormal[1] = 1.0f;
        }
    }
    if (set.flags & eGeoSet::TEXCOORDS) {
        // Array 0 fills set 0; every later array fills set 1, the last one winning.
        for (int a = 0; a < std::min(set.numTexCoordArrays, int(eGeoSet::MAX_TEXCOORD_ARRAYS)); ++a) {
            const eGeoArray<ePoint2>* coords = set.texCoords[a];
            // Bounded by the rest-pose positions, not by the buffer. If array 1 has 10 entries and
            // array 2 has 4, vertices 0 to 3 end with array 2's values and 4 to 9 keep array 1's;
            // the third set stays zero.
            int n = coords ? std::min(coords->count, points) : 0;
            int target = a == 0 ? 0 : 1;
            for (int i = 0; i < n; ++i) {
                out[std::size_t(i)].tex[target][0] = (*coords)[i].x;
                out[std::size_t(i)].tex[target][1] = (*coords)[i].y;
            }
        }
    }
    if ((set.flags & eGeoSet::COLORS) && set.colors) {
        int n = std::min(set.colors->count, size);
        for (int i = 0; i < n; ++i)
            out[std::size_t(i)].color = geoSetColorWord((*set.colors)[i]);
    }
}

// Walks two parallel streams, 8 bytes per vertex in front and 20 in back. Neither carries a count,
// so both must hold a record for each vertex of out; if either is null, the vertices stay zero.
void fillFromPacked(const eGeoSet& set, const SkinSource& skin, std::vector<SkinnedVertex>& out) {
    const std::uint8_t* front = set.packedVertices;
    const std::uint8_t* back = skin.packedSkinVertices;
    if (!front || !back)
        return;
    for (std::size_t i = 0; i < out.size(); ++i, front += 8, back += 20) {
        SkinnedVertex& v = out[i];
        for (int k = 0; k < 3; ++k) {
            // Fixed point to float: a position of 40 becomes 2.5, a normal component of 256
            // becomes 1.0 and a weight byte of 64 becomes 0.5.
            v.position[k] = float(readInt16(back + 2 * k)) * (1.0f / 16.0f);
            v.normal[k] = float(readInt16(back + 6 + 2 * k)) * (1.0f / 256.0f);
            v.weights[k] = float(back[12 + k]) * (1.0f / 128.0f);
        }
        v.bones = skinnedBoneWord(back[16], back[17], back[18]);
        v.tangent[0] = 1.0f;
        v.binormal[1] = 1.0f;
        v.tex[0][0] = float(readInt16(front)) * (1.0f / 1024.0f);
        v.tex[0][1] = float(readInt16(front + 2)) * (1.0f / 1024.0f);
        v.color = packArgb(front[7], front[4], front[5], front[6]);
    }
}

} // namespace

// Indices 2, 255 and 5 give 2 x 65536 + 0 x 256 + 5 = 131077. Each index fits one byte, so the
// three never overlap.
std::uint32_t skinnedBoneWord(std::uint8_t index0, std::uint8_t index1, std::uint8_t index2) {
    auto bone = [](std::uint8_t b) { return std::uint32_t(b == 255 ? 0 : b); };
    return bone(index0) * 65536u + bone(index1) * 256u + bone(index2);
}

std::vector<SkinnedVertex> fillSkinnedVertices(const eGeoSet& set, const SkinSource& skin) {
    std::vector<SkinnedVertex> vertices(std::size_t(std::max(set.numVertices, 0)));
    // The fillers count on this, and the buffer later receives whole records, spare bytes
    // included.
    std::memset(static_cast<void*>(vertices.data()), 0, vertices.size() * sizeof(SkinnedVertex));
    switch (set.vertexFormat) {
    case 0:
        fillFromFloats(set, skin, vertices);
        break;
    case 3:
        fillFromPacked(set, skin, vertices);
        break;
    default:
        eErrorfAt(eErrorSite::here(SOURCE), "Unsupported vertex format '%i'.", int(set.vertexFormat));
    }
    return vertices;
}

eGfxVertexBuffer* createSkinnedVertexBuffer(const eGeoSet& set, const SkinSource& skin) {
    installGeoSetBuffersLink();
    std::vector<SkinnedVertex> vertices = fillSkinnedVertices(set, skin);
    eGfxDevice* device = DXRDR->getDevice();
    eGfxVertexBuffer* buffer = nullptr;
    std::uint32_t bytes = std::uint32_t(vertices.size() * sizeof(SkinnedVertex));
    // A set without vertices still gets a valid buffer, one record long, whose content is left
    // unwritten.
    Result result = device->createVertexBuffer(bytes ? bytes : 96, USAGE_WRITEONLY, 0, POOL_MANAGED, &buffer);
    if (failed(result))
        dxFatal(eErrorSite::here(SOURCE), result, "GLUT ERROR: Could not create main vertex buffer.");
    void* data = nullptr;
    result = buffer->lock(0, 0, &data, 0);
    if (failed(result))
        dxFatal(eErrorSite::here(SOURCE), result, "GLUT ERROR: Could not lock vertex buffer.");
    if (bytes)
        std::memcpy(data, vertices.data(), bytes);
    buffer->unlock();
    return buffer;
}
