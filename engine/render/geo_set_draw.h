// Drawing a geometry set without its buffers, and the words that pick its technique. The staging
// path copies the set's float arrays into one shared array of 80-byte vertices (the static-mesh
// layout) every draw and draws from main memory with 16-bit indices; it serves sets whose vertices
// change on the CPU every frame and the debug wire view. The staging array starts at 32768
// vertices and grows for a larger set. Main thread only, with the device up for the draws.
#pragma once

#include "engine/render/geo_set_buffers.h"
#include "lang/math/matrix4.h"
#include "lang/math/point.h"

#include <cstdint>
#include <vector>

class eGeoSet;

constexpr int E_STAGING_VERTICES = 32768;

// Material flag bits that reach the technique word.
constexpr std::uint32_t MATERIAL_FLAG_UNLIT = 0x10;
constexpr std::uint32_t MATERIAL_FLAG_PER_PIXEL = 0x10000;
constexpr std::uint32_t MATERIAL_FLAG_0X80 = 0x80;
constexpr std::uint32_t MATERIAL_FLAG_0X100 = 0x100;

// a, r, g, b as a * 255 ... each truncated to its low byte; a in the top byte.
std::uint32_t geoSetColorWord(const ePoint4& rgba);

// The technique word of a static draw: 0x2 while the draw layer's switch is off, 0x800 for an
// unlit material or a set without texture arrays, 0x1 per pixel, 0x100 and 0x400 from material
// bits 0x80 and 0x100, the texture-array count in bits 4 to 7.
int staticTechniqueWord(const eGeoSet& set, std::uint32_t materialFlags, bool layerSwitchOff);
// The technique word of a skinned draw: the texture-array count in bits 4 to 7, 0x800 and 0x1.
int skinnedTechniqueWord(const eGeoSet& set, std::uint32_t materialFlags);

// One staging vertex per vertex of the set: the current position, the current normal or
// (1, 0, 0), the colour word from the colours (debugColours: 0xFF then 40i, 40i + 40, 40i + 80,
// each mod 256; without colours opaque black), texture sets 0 to 2 from the arrays the set has.
void fillStagingVertices(const eGeoSet& set, bool debugColours, std::vector<GeoSetVertex>& out);
// Fills the staging array and draws it with the current effect: one strip call per strip or one
// list call, indexed when the set has indices; once when a pass is open, else once per pass.
void drawGeoSetImmediate(eGeoSet* set, int pass, bool debugColours);
// The shared staging array's size in vertices (32768 until a larger set needs more).
int stagingCapacity();

// Sphere-map coordinates into texture array `array`: each current normal n turned by the row-vector
// rotation R (n' = n x R) gives u = 0.49 n'.x + 0.5, v = 0.49 n'.y + 0.5. The array is made or
// resized to the vertex count.
void generateTexCoords(eGeoSet& set, int array, const eMatrix4& rotation);
