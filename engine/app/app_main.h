// The whole life of the program between the entry point and the end of the process: appMain
// prepares the folders, the memory card and the argument list, creates the draw context and
// the application (through the factory), lets it take its switches and initialise, opens the
// display, the sound device and the input devices, runs the main loop, tears everything down
// in reverse order, prints "the End." and ends the process (code 0; 1 after a fatal error or
// an engine exception). Beside it the engine's one-time module initialisation, which the
// application factory runs before it builds the application. Main thread only.
#pragma once

class eApplication;

using eApplicationFactory = eApplication* (*)();

[[noreturn]] void appMain(int argc, char** argv, eApplicationFactory factory);

// The argument summary, through the log.
void printArgumentSummary(int argc, char** argv);

// The engine's module initialisations, each once: the core modules, the UI and UI-effect
// modules, navigation, effects, and the node-graph interaction asset type.
int initEngineModules();

// The node-graph interaction belongs to the game rules, above this layer: the program installs
// how to register its asset type, which initEngineModules does once. Until then nothing is
// registered. Main thread only.
class eGameAssetTypesLink {
public:
    virtual ~eGameAssetTypesLink();
    virtual void registerGameAssetTypes();
};

// The installed link, or the one that does nothing.
eGameAssetTypesLink& gameAssetTypesLink();

// The UI module sits above this layer too: the program installs its start-up, which
// initEngineModules runs once after the core modules. Null runs nothing.
void setUIModuleInit(void (*init)());
// The effects module too (the static full-screen sprite, the customisation manager, the angle
// table): initEngineModules runs it once after the UI and navigation. Null runs nothing.
void setEffectsModuleInit(void (*init)());
// Not owned; null goes back to the one that does nothing.
void setGameAssetTypesLink(eGameAssetTypesLink* link);
