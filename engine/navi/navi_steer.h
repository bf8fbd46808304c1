// The two steering questions a walker on the navigation meshes asks each frame: which horizontal
// direction leads towards a goal along the way the routing tables give (routeDir), and how that way
// blends with the walker's own pull and push over a look-ahead so that it neither cuts corners into
// walls nor presses against the boundary (steerForce). Both are read-only on the meshes, allocate
// nothing and answer a horizontal unit vector or zero; main thread only.
#pragma once

#include "engine/navi/navi_world.h"

#include <cstdint>

// What routeDir's exit answer holds when no table row gives one.
constexpr int NAVI_NO_EXIT = -1;

// The direction from `from` to the next corner, portal or link of the way genWaypoint takes from
// (mesh, tri) to (goalMesh, goalTri); straight to the goal when the goal is in sight, on another
// world, or unreachable. With edge >= 0 the answer runs along that edge of tri instead, on the side
// of the way. exit receives the table's exit from tri (edge 0-2, then portals and links), or
// NAVI_NO_EXIT. True when the way came from the tables.
bool routeDir(const eNaviWorld& world, ePoint3& dir, const eNaviMesh* mesh, int tri,
              const eNaviMesh* goalMesh, int goalTri, int edge, int& exit, const ePoint3& from,
              const ePoint3& goal);

struct NaviSteerPlace {
    const eNaviMesh* mesh = nullptr;
    int tri = -1;
};

// The force that, added to attraction x targetForce and the separation, walks the actor along the
// way: while the goal is in sight it only takes away the part of the heading whose look-ahead point
// leaves the mesh, and attraction is left alone; behind a corner attraction is zeroed and the force carries
// the route direction (x targetForce). moving is cleared when the next step along the resulting heading
// cannot leave the actor's place (the mesh blocks it); flockIndex keeps the exit of the way behind a corner,
// -1 on a straight way. A negative targetForce (fleeing) takes no route, only the boundary correction.
ePoint3 steerForce(const eNaviWorld& world, std::uint8_t& moving, const ePoint3& position,
                   const ePoint3& goal, ePoint3& attraction, const ePoint3& separation,
                   const ePoint3& direction, float lookAhead, NaviSteerPlace at, NaviSteerPlace goalAt,
                   int& flockIndex, float targetForce);
