// The game application's static resources that layers above the game framework own (the
// customisation's media list, later its banks): each layer adds its step at start-up, and the
// gamelet loads them with its own static resources, each inside a memory-tracker section of the
// step's name, and frees them in the reverse order. Until a step is added, both do nothing.
// Main thread only.
#pragma once

struct eStaticResourceStep {
    // The memory-tracker section that the load is booked to.
    const char* scope;
    void (*load)();
    void (*unload)();
};

// Steps load in the order added; a step added again (the same load) is ignored.
void addStaticResourceStep(const eStaticResourceStep& step);
void removeAllStaticResourceSteps();
void loadStaticResourceSteps();
void unloadStaticResourceSteps();

// Run after every level load, once the level has launched (a layer above reports what the load
// did); null removes it.
void setLevelLoadedHook(void (*hook)());
void runLevelLoadedHook();
