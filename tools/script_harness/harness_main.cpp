// script_harness: runs a scene of actors built from an assembled fixture (the test assembler's
// language, script/runtime/assembler.h) headless for a number of frames of 1/30 s, printing
// what the scripts print and a line before every frame. Usage: script_harness FIXTURE FRAMES.
// Exit code 0, or 1 with a message for a missing fixture or a fatal error.
#include "app/program_classes.h"
#include "engine/scene/core/scene.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/gadgets/value_gadgets.h"
#include "script/runtime/interpreter/assembler.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: script_harness FIXTURE FRAMES\n");
        return 1;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "script_harness: cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << file.rdbuf();
    int frames = std::atoi(argv[2]);

    installErrorfThrower();
    setNoErrorDialog();
    registerProgramClasses();
    registerRuntimeModule();
    try {
        Fixture fixture;
        loadFixture(fixture, text.str().c_str(), argv[1]);
        eScene* scene = fixture.scene();
        if (!scene) {
            std::fprintf(stderr, "script_harness: '%s' has no scene\n", argv[1]);
            return 1;
        }
        eScene::setCurrent(scene);
        beginScene(scene);
        scene->restoreInitialState(scene->animation());
        launchScene(scene);
        for (int frame = 1; frame <= frames; ++frame) {
            std::cout << "--- frame " << frame << std::endl;
            scene->update(1.0f, scene->time + 1.0f);
        }
        std::cout << "--- end" << std::endl;
    } catch (const eException& error) {
        std::fprintf(stderr, "script_harness: %s\n", error.getMessage().c_str());
        return 1;
    }
    ClassTable::release();
    return 0;
}
