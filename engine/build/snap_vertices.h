// The first pass of the level compile: vertices of neighbouring meshes that almost coincide (no
// farther apart than 0.01) are made to coincide exactly, so that later passes find them shared.
// Only unshared, unmodified meshes outside any transform below the root take part; a later mesh
// always moves to an earlier one. Main thread only.
#pragma once

class eNode;

// Squared distance at or below which two vertices snap.
constexpr float SNAP_DISTANCE_SQUARED = 0.0001f;

struct SnapCounts {
    int verticesSnapped = 0;
    int meshesChanged = 0;
};

// Snaps, rebuilds the bounds trees of the meshes that changed and prints the counts and the time.
SnapCounts snapVertices(eNode* root);
