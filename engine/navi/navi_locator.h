// eNaviLocator: a place on the navigation meshes of theNaviWorld (a position, its mesh and its
// triangle) that moves by walking from triangle to triangle, so that whatever follows it never
// leaves its mesh: a move that would cross a boundary edge, or enter a triangle its pass bits forbid,
// stops on the nearest boundary point. A move never takes more than 1,000 passes. Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>

class eNaviMesh;

class eNaviLocator {
public:
    static constexpr int MAX_PASSES = 1000;

    // Onto the navigation world (the linear scan allowed); unplaced when no mesh answers.
    void place(const ePoint3& p);
    // Walks towards n; the new position. who names the mover in the diagnostics.
    ePoint3 setPos(const ePoint3& n, const char* who);
    void setPassBits(std::uint8_t bits) noexcept { passBits = bits; }
    eNaviMesh* getMesh() const noexcept { return mesh; }
    // On the inner side of, or on, every edge of the triangle, in X and Y.
    static bool isInsideTriangle(const eNaviMesh& mesh, const ePoint3& p, int triangle);

    ePoint3 pos{0.0f, 0.0f, 0.0f};
    eNaviMesh* mesh = nullptr;
    int triangle = -1;
    std::uint8_t passBits = 1;
    // The passes the last setPos took (tests).
    int lastPasses = 0;

private:
    // Stops at the boundary point of the mesh nearest to n.
    void stopAtBoundary(const ePoint3& n);
};
