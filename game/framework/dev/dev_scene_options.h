// The developer scene switches ("-plane", "-tri", "-bgg", "-bgb", "-d", "-dn", "-esl", "-ga0",
// "-ga1", "-savetex"): test geometry, background and ambient colours, a scene dump, a light that
// follows the camera and a texture dump, applied at fixed points of a level load. All off at
// construction; the gamelet offers each switch and calls the steps. Main thread only.
#pragma once

#include "lang/string.h"

class eApplication;
class eObserver;
class eScene;

class DevSceneOptions {
public:
    // Exact, case-sensitive; "-fluffy" (an argument already taken) is accepted and sets nothing.
    bool parseDevSceneOption(const eString& argument);
    // At the start of the compile: background, test plane and box, scene dump, the dump key.
    void applyDevSceneOptions(eScene* scene);
    // After loading: the ambient colour, then the eye-space light when the level's settings or
    // "-esl" ask for it.
    void applyLighting(eScene* scene, eObserver* observer, bool levelWantsEyeSpaceLight);
    // With "-savetex", the scene's textures into "c:/tmp/tex"; the number written.
    int saveTexturesIfAsked(eScene* scene);

    eApplication* application = nullptr;
    bool plane = false;
    bool tri = false;
    bool greyBackground = false;
    bool blackBackground = false;
    bool dumpScene = false;
    bool dumpKey = false;
    bool eyeSpaceLight = false;
    bool ambientBlack = false;
    bool ambientGrey = false;
    bool saveTextures = false;
};

// A directional light "eyespace light" in "global_env", appended to the observer so it moves
// with the camera; nothing when the scene has no "global_env" or there is no observer.
void addEyeSpaceLight(eScene* scene, eObserver* observer);
