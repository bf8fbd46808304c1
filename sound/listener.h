// Where the emitters hear from. The cameras install a listener source at start-up (the camera of
// the player view being processed, else the game camera, with their listener queries); while
// none is installed, or it has no camera, the fallback serves: the application's observer, which
// the shell installs. The stereo switch lives here too: off, every sound is centred. Main thread.
#pragma once

class eNode;
class eObserver;
class eTransform;

class eListenerSource {
public:
    virtual ~eListenerSource();
    // The camera of the view being processed; null when there is none.
    virtual eObserver* camera();
    // Whether the camera is its own listener (a plain observer is not).
    virtual bool isOwnListener(eObserver* camera);
    // The node the camera listens from (the game camera: the node it follows); null for none.
    virtual eNode* listenerNode(eObserver* camera);
};

// Not owned; null removes it.
void setListenerSource(eListenerSource* source);
using eListenerFallback = eObserver* (*)();
void setListenerFallback(eListenerFallback fallback);

// The camera itself when forceCamera is set or it is its own listener, else its listener node
// (the camera when it has none or that node is no transform); null without any camera.
eTransform* soundListener(bool forceCamera);

// On by default.
bool isStereoOn();
void setStereoOn(bool on);
