#include "app/program.h"
#include "engine/app/app_main.h"

int main(int argc, char** argv) {
    installCoreHooks();
    registerProgramClasses();
    installProgramHooks();
    noteCommandLine(argc, argv);
    appMain(argc, argv, createApplication);
}
