// The hero's side of a net game: the movement gadget that steps a hero now, the pad values a
// recorded input stands for, one step of the hero with such an input (the client's prediction,
// and the server's own hero frames in tests), and the velocity a client coasts an actor with.
// Main thread only.
#pragma once

class Actor;
class eBasePhysics;
class ePadGadget;
struct eNetInput;

// The innermost movement gadget of the actor's active states that moves it (the contact check
// moves nothing); null when none, or when it is disabled.
eBasePhysics* activeMovementGadget(const Actor& actor);
// The stick (its forward is the pad's up, the gadget's -y) and the camera heading the view
// direction gives (0 looks along -y).
void padFromNetInput(ePadGadget& pad, const eNetInput& input);
// One movement step of step seconds with the input on the gadget's pad; the pad then holds again
// what it held before, so the frame that follows reads its own input.
void stepHeroWithInput(eBasePhysics& movement, const eNetInput& input, float step);
// The actor's motion per frame (1/30 s) as its motion history knows it: its own motion vector
// and the moving ground's; false, and zero, for an actor without a history.
bool historyVelocity(const Actor& actor, float velocity[3]);
