// The property passes, run on a freshly declared Script: the completer gives a state an
// explicit default for every gadget property one of its sub-states changes (so leaving the
// sub-state restores it), the linker points each property at the one it shadows in an
// enclosing state (its restore), and the optimiser shares identical properties with the base
// script's state. Main thread only.
#pragma once

class Script;

void completeProperties(Script* script);
void linkProperties(Script* script);
void optimiseProperties(Script* script);
