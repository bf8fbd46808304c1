#include "app/program.h"
#include "engine/app/app_main.h"

int main(int argc, char** argv) {
    registerProgramClasses();
    installProgramHooks();
    appMain(argc, argv, createApplication);
}
