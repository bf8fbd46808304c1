// eGfxMesh: simple solids built on the spot for debug drawing: a box, a sphere and a cylinder
// (possibly a cone, or with length 0 a disc), centred on the origin, the cylinder and the
// sphere's poles along z, the cylinder's first radius at -z. Vertices are position and normal
// (24 bytes); triangles face outward, counter-clockwise seen from outside. drawSubset draws
// them from memory with the declaration and the pass the caller set.
#pragma once

#include "engine/render/device/gfx_device.h"

#include <cstdint>
#include <vector>

class eGfxMesh {
public:
    struct Vertex {
        float position[3];
        float normal[3];
    };

    static gfx::Result createBox(eGfxDevice* device, float width, float height, float depth, eGfxMesh** out);
    static gfx::Result createSphere(eGfxDevice* device, float radius, int slices, int stacks, eGfxMesh** out);
    static gfx::Result createCylinder(eGfxDevice* device, float radius1, float radius2, float length,
                                      int slices, int stacks, eGfxMesh** out);
    void release() { delete this; }

    gfx::Result drawSubset(int subset);

    const std::vector<Vertex>& getVertices() const noexcept { return _vertices; }
    const std::vector<std::uint16_t>& getIndices() const noexcept { return _indices; }

private:
    explicit eGfxMesh(eGfxDevice* device) : _device(device) {}
    void addTriangle(int a, int b, int c);
    int addVertex(float x, float y, float z, float nx, float ny, float nz);

    eGfxDevice* _device;
    std::vector<Vertex> _vertices;
    std::vector<std::uint16_t> _indices;
};
