// Whole-tree actions on actors, which live above the scene graph: scripts and their names taken
// off. Main thread only.
#pragma once

class Actor;
class eNode;

// Every actor loses its script and its def name becomes empty.
void removeScriptsNames(eNode* root);
// The post-restart pass: every actor of the subtree that is not frozen and has a script runs its
// script's "postRestart" function (none: nothing happens).
void postRestartScene(eNode* root);
// One actor's post-restart step, and its script bound again by its def name (the script cache
// may hold a newer one).
void postRestartActor(Actor* actor);
void reloadActorScript(Actor* actor);
// Every actor binds the script its def name names again. A fatal report while one actor reloads
// is printed to the standard output and the log and the walk goes on with the next node.
void reloadScripts(eNode* root);
