// Routes over designer links for a generated navigation world. Generation fills the routing tables
// through triangle edges only, so a way to another mesh comes back blocked; the world file's readers
// also take link exits, and this pass writes them for the level's jump points, springs and
// teleporters. It only fills entries left unreachable: every way within a mesh stays as generated.
#pragma once

class eNaviWorld;

// Fills, in every table, each unreachable entry towards another mesh's triangle with the way to the
// first of the row's mesh links (in the mesh's order) whose landing reaches that triangle; the
// link's own triangle leaves through the link. Chains of links are followed. Links whose exit value
// would not fit a table byte are left out. Answers how many entries were filled.
int routeOverJumpLinks(eNaviWorld& world);
