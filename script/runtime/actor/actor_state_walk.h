// The script runtime's part of the scene's state-walking actions: an actor's states, from its
// script down, each with the states its script extends, hand the action's "traverse" message to
// every gadget they declare, in declaration order. installActorStateWalk makes the scene's
// actions use it.
#pragma once

void installActorStateWalk();
