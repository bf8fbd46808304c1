// Where the sound emitters hear from, as the cameras see it: the camera of the player view being
// processed when several players share the screen, else the game camera (the application's
// observer when it is one). A game camera driven by its controller is its own listener; on a
// placed camera it reports the actor its controller follows. Without a game camera the sound
// library falls back to the application's observer. Installed once at start-up; main thread only.
#pragma once

#include "sound/listener.h"

class eCameraListenerSource : public eListenerSource {
public:
    eObserver* camera() override;
    bool isOwnListener(eObserver* camera) override;
    eNode* listenerNode(eObserver* camera) override;
};

void installCameraListener();
