// The free movement's edge detector: after a frame's move that nothing blocked, it looks for a
// ledge edge (an eGeoEdge segment) the hero passed with its grab disc, checks that the edge lies
// about at the hero's feet and is free above and below, and leaves it in the motion history. The
// history's edge flag then tells the script that the hero can hang: at once with
// "skipExtraEdgeCheck", otherwise only when the actor has an edge hanging gadget, the room for
// the hero's upper body at the hanging pose is free and the hero can get there. Runs only on the
// machine that decides (no network game, or its server). Main thread only.
#pragma once

#include "lang/math/point.h"

class Actor;
class eEdgePhysics;
class ePhysics;

// Heights of the edge above the feet (at the start or the end of the move) that can be grabbed.
inline constexpr float EDGE_LOWEST_ABOVE_FEET = -9.0f;
inline constexpr float EDGE_HIGHEST_ABOVE_FEET = 18.0f;
// The vertical segment around the edge point that must be free.
inline constexpr float EDGE_FREE_BELOW = 30.0f;
inline constexpr float EDGE_FREE_ABOVE = 80.0f;

// Runs the detector for the frame the movement gadget has just moved (srpBefore to srpNew).
void detectEdge(ePhysics& physics);
// The actor's edge hanging gadget: the movement gadget itself when it is one, else the one its
// states declare; null when none.
eEdgePhysics* findEdgeCompanion(ePhysics& physics);
// A network game runs and this machine is not its server.
bool isNetClientMachine();
