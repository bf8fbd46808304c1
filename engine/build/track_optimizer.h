// trackOptimizer: actors built from one mesh share a list of animation tracks, and their scripts
// play only some of them. Grouped by the script's "mesh" property, once per level load after the
// scene has begun, the tracks no actor of a group plays are renamed "<removed>" and their
// controllers released, tri-meshes nothing selects are detached, and controllers constant over
// the used tracks become fixed values or one shared controller. Nothing registers actors yet, so
// a load prints a line of zeros. Entries hold plain actor pointers: a run must happen while the
// registered actors live. Main thread only.
#pragma once

#include "lang/math/srp.h"

#include <cstdint>

class Actor;

namespace trackOptimizer {

struct Totals {
    std::int32_t tracksRemoved = 0;
    std::int32_t ctrlsKilled = 0;
    std::int32_t nodesKilled = 0;
    std::int32_t ctrlsUnplugged = 0;
};

// Registers an actor under its script's lower-cased "mesh" property; an empty one registers
// nothing.
void addActor(Actor* actor);
// Entries and actors registered and not yet run (tests).
int entryCount();
int actorCount(int entry);
// Drops every registration without running (tests, after a fatal mismatch).
void forgetAll();

// Optimises every entry, empties the registry and prints
// "trackOptimizer: <t> tracks, <k> ctrls, <n> nodes, <u> ctrls unplugged.". A mismatch between
// the actors of one entry is fatal; the entries not yet processed then stay registered.
Totals run();

// Positions and scales within 0.1, axes within 0.1 and 16-bit angles within 1.
bool similarSRP(const eSRP& a, const eSRP& b);

} // namespace trackOptimizer
