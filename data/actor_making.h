// What a tool installs so that a level's actor proxies make their actors: scripts from the
// compiler's cache, model-set actors from a script's "models" key, and the proxy pass's actor
// maker. The program installs a richer set of its own (game links, build-output names, external
// references). Main thread only.
#pragma once

void installActorMaking();
// Puts back the do-nothing hooks.
void uninstallActorMaking();
