/*
 * Runs the start-up steps in order, then hands control to appMain.
 */
#include "app/program.h"
#include "engine/app/app_main.h"

int main(int argc, char** argv) {
    noteCommandLine(argc, argv);
    installCoreHooks();
    registerProgramClasses();
    installProgramHooks();
    appMain(argc, argv, createApplication);
}
