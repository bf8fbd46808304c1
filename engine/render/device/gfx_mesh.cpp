/*
 * Builds closed solids as a vertex list and a 16-bit index list in main memory, which are handed
 * to the device again on each draw. Each create function allocates a mesh, fills it through
 * addVertex and addTriangle and gives it to the caller, who ends it with release. Triangles refer
 * to vertices by their position in the list, so the index formulas depend on the exact order in
 * which the vertices were added.
 */
#include "engine/render/device/gfx_mesh.h"

#include <cmath>

using namespace gfx;

namespace {

constexpr float PI = 3.14159265358979f;

} // namespace

int eGfxMesh::addVertex(float x, float y, float z, float nx, float ny, float nz) {
    _vertices.push_back(Vertex{{x, y, z}, {nx, ny, nz}});
    return int(_vertices.size()) - 1;
}

// Indices are stored in 16 bits, so a mesh can only address vertices 0 to 65535; slices and stacks
// must be chosen to stay within that.
void eGfxMesh::addTriangle(int a, int b, int c) {
    _indices.push_back(std::uint16_t(a));
    _indices.push_back(std::uint16_t(b));
    _indices.push_back(std::uint16_t(c));
}

// The faces share no vertices, since each corner needs the normal of its own face: 6 * 4 = 24
// vertices and 36 indices.
Result eGfxMesh::createBox(eGfxDevice* device, float width, float height, float depth, eGfxMesh** out) {
    eGfxMesh* mesh = new eGfxMesh(device);
    float hx = width / 2.0f;
    float hy = height / 2.0f;
    float hz = depth / 2.0f;
    // Each face: its normal and two axes u, v with u x v along the normal.
    const float faces[6][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, 0, 1, 0, 1, 0, 0},
    };
    for (const auto& f : faces) {
        int base = int(mesh->_vertices.size());
        // The corners go round the face as (-,-), (+,-), (+,+), (-,+) along u and v. With u x v
        // along the normal this is counter-clockwise from outside, so a new face must keep that
        // relation.
        for (int corner = 0; corner < 4; ++corner) {
            float su = (corner == 1 || corner == 2) ? 1.0f : -1.0f;
            float sv = (corner >= 2) ? 1.0f : -1.0f;
            float x = f[0] + su * f[3] + sv * f[6];
            float y = f[1] + su * f[4] + sv * f[7];
            float z = f[2] + su * f[5] + sv * f[8];
            // For a 2 x 4 x 6 box, corner 1 of the first face is (1, 1, -1) before scaling and (1,
            // 2, -3) after it.
            mesh->addVertex(x * hx, y * hy, z * hz, f[0], f[1], f[2]);
        }
        mesh->addTriangle(base, base + 1, base + 2);
        mesh->addTriangle(base, base + 2, base + 3);
    }
    *out = mesh;
    return OK;
}

// The vertices are the +z pole, then stacks - 1 rings of slices vertices, then the -z pole: 8
// slices and 4 stacks give 1 + 3 * 8 + 1 = 26.
Result eGfxMesh::createSphere(eGfxDevice* device, float radius, int slices, int stacks, eGfxMesh** out) {
    if (slices < 2 || stacks < 2) {
        *out = nullptr;
        return ERR_INVALID_CALL;
    }
    eGfxMesh* mesh = new eGfxMesh(device);
    int top = mesh->addVertex(0.0f, 0.0f, radius, 0.0f, 0.0f, 1.0f);
    for (int stack = 1; stack < stacks; ++stack) {
        // The angle from the +z pole. The loop leaves out both poles, which are single vertices.
        float theta = PI * float(stack) / float(stacks);
        float z = std::cos(theta);
        float ring = std::sin(theta);
        for (int slice = 0; slice < slices; ++slice) {
            float phi = 2.0f * PI * float(slice) / float(slices);
            float x = ring * std::cos(phi);
            float y = ring * std::sin(phi);
            // On the unit sphere the position is also the normal, so only the position is scaled.
            mesh->addVertex(x * radius, y * radius, z * radius, x, y, z);
        }
    }
    int bottom = mesh->addVertex(0.0f, 0.0f, -radius, 0.0f, 0.0f, -1.0f);
    // Ring numbers start at 1, after the pole at index 0. The remainder closes the seam: with 8
    // slices, at(2, 8) is 9, the same vertex as at(2, 0).
    auto at = [&](int stack, int slice) { return 1 + (stack - 1) * slices + (slice % slices); };
    for (int slice = 0; slice < slices; ++slice)
        mesh->addTriangle(top, at(1, slice), at(1, slice + 1));
    // Joins neighbouring rings with two triangles a slice. With 2 stacks there is one ring and
    // nothing to do here.
    for (int stack = 1; stack < stacks - 1; ++stack)
        for (int slice = 0; slice < slices; ++slice) {
            mesh->addTriangle(at(stack, slice), at(stack + 1, slice), at(stack + 1, slice + 1));
            mesh->addTriangle(at(stack, slice), at(stack + 1, slice + 1), at(stack, slice + 1));
        }
    // The slices are taken in the opposite order to the top fan, because this one is seen from
    // below.
    for (int slice = 0; slice < slices; ++slice)
        mesh->addTriangle(bottom, at(stacks - 1, slice + 1), at(stacks - 1, slice));
    *out = mesh;
    return OK;
}

Result eGfxMesh::createCylinder(eGfxDevice* device, float radius1, float radius2, float length, int slices,
                                int stacks, eGfxMesh** out) {
    if (slices < 2 || stacks < 1) {
        *out = nullptr;
        return ERR_INVALID_CALL;
    }
    eGfxMesh* mesh = new eGfxMesh(device);
    float half = length / 2.0f;
    // The side's normal leans by the slope between the two radii.
    float slope = length != 0.0f ? (radius1 - radius2) / length : 0.0f;
    // Brings the normal to unit length. Radii 2 and 0 over length 2 give slope 1 and scale 0.707,
    // so the normal at angle 0 is (0.707, 0, 0.707).
    float scale = 1.0f / std::sqrt(1.0f + slope * slope);
    // One more ring than stacks, so that both ends have one.
    for (int stack = 0; stack <= stacks; ++stack) {
        float t = float(stack) / float(stacks);
        float z = -half + length * t;
        float r = radius1 + (radius2 - radius1) * t;
        for (int slice = 0; slice < slices; ++slice) {
            float phi = 2.0f * PI * float(slice) / float(slices);
            float c = std::cos(phi);
            float s = std::sin(phi);
            mesh->addVertex(r * c, r * s, z, c * scale, s * scale, slope * scale);
        }
    }
    auto at = [&](int stack, int slice) { return stack * slices + (slice % slices); };
    for (int stack = 0; stack < stacks; ++stack)
        for (int slice = 0; slice < slices; ++slice) {
            // The rings here climb in z while the sphere's descend, so the winding order is the
            // other way round.
            mesh->addTriangle(at(stack, slice), at(stack, slice + 1), at(stack + 1, slice + 1));
            mesh->addTriangle(at(stack, slice), at(stack + 1, slice + 1), at(stack + 1, slice));
        }
    // The end caps, each a fan around its centre.
    const float ends[2][2] = {{-half, radius1}, {half, radius2}};
    for (int e = 0; e < 2; ++e) {
        float z = ends[e][0];
        float r = ends[e][1];
        float nz = e == 0 ? -1.0f : 1.0f;
        // The caps get vertices of their own, as their normals point along z and not outward like
        // the side's.
        int centre = mesh->addVertex(0.0f, 0.0f, z, 0.0f, 0.0f, nz);
        int first = int(mesh->_vertices.size());
        for (int slice = 0; slice < slices; ++slice) {
            float phi = 2.0f * PI * float(slice) / float(slices);
            mesh->addVertex(r * std::cos(phi), r * std::sin(phi), z, 0.0f, 0.0f, nz);
        }
        for (int slice = 0; slice < slices; ++slice) {
            int a = first + slice;
            int b = first + (slice + 1) % slices;
            // The cap at -z is seen from below, so its triangles turn the other way.
            if (e == 0)
                mesh->addTriangle(centre, b, a);
            else
                mesh->addTriangle(centre, a, b);
        }
    }
    *out = mesh;
    return OK;
}

// The whole mesh is subset 0; any other subset, or an empty mesh, draws nothing and still counts
// as success.
Result eGfxMesh::drawSubset(int subset) {
    if (subset != 0 || _indices.empty())
        return OK;
    return _device->drawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, int(_vertices.size()),
                                           int(_indices.size() / 3), _indices.data(), FMT_INDEX16,
                                           _vertices.data(), sizeof(Vertex));
}
