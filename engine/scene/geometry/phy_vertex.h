// ePhyVertex: the skinning record of one vertex of a skinned geometry set: up to three bone
// links (bone numbers in the skinning palette) with their weights. Stored as its 16-byte memory
// image in archives and packed blocks read its first four bytes as the vertex's skinning key.
#pragma once

#include <cstdint>

struct ePhyVertex {
    std::uint8_t bone[3];
    // Number of valid links, 1 to 3.
    std::uint8_t links;
    float weight[3];
};
static_assert(sizeof(ePhyVertex) == 16);
