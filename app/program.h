// What the program hands the application main (after registerProgramClasses of
// app/program_classes.h): the memory card of the game framework, the core
// modules' singletons, and the application factory. The executable and its test hosts share
// these. Main thread, before and during start-up.
#pragma once

#include "app/program_classes.h"

class eApplication;

// The engine's own hooks, first of all: fatal reports throw the engine exception, and object
// archives read and write files through the file layer.
void installCoreHooks();
// Installs the renderer and hands the application main the memory card and the core
// modules' start-up.
void installProgramHooks();
// A command line that runs a tool of the script compiler ("-ps=", "-pp=", "-gd", "-gx") ends
// during the switches, before any font is drawn: the core modules then load no fonts, and the
// heap grows in huge pages. Called first, before the classes are registered.
void noteCommandLine(int argc, char** argv);
// The application factory: the engine's modules, the singletons of the game's units, then the
// game's application.
eApplication* createApplication();
