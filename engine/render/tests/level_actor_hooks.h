// What the program installs at start-up for a level's actors, for picture tests that start the
// drawn test level with its scripts: scripts from the compiler, model-set actors from the model
// layer and the proxy pass's actor maker. Remove them after the level is let go.
#pragma once

void installLevelActorHooks();
// Releases the compiled scripts, the model sets and the factory's objects, then the hooks.
void removeLevelActorHooks();
