// The second pass of the level compile: static meshes hanging directly below plain groups are
// gathered, per group, under one new transform "#ws" on a coarse grid point near their centre,
// their vertices made relative to it and floored to a quarter unit; then vertices that two such
// pieces share exactly are pushed half a unit outwards, so that the rounding leaves no cracks.
// Edge nodes are floored the same way. A level without a start zone is left as it is. Main
// thread only.
#pragma once

class eNode;

// Transform positions snap down to multiples of this.
constexpr float WS_GRID = 1024.0f;
// Vertices are floored to multiples of 1 / WS_VERTEX_STEPS.
constexpr float WS_VERTEX_STEPS = 4.0f;
// How far a shared vertex moves outwards.
constexpr float WS_CRACK_PUSH = 0.5f;

struct WorldspaceCounts {
    int transforms = 0;
    int meshesMoved = 0;
    int connectPoints = 0;
};

// A mesh whose set holds compiled draw data, and an edge node whose point array is held more than
// once, are fatal errors naming the node.
WorldspaceCounts makeWorldspaceXformed(eNode* root);
