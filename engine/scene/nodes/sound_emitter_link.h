// What the scene graph knows of sound emitters, whose classes live in the sound library above it:
// a node is one when its class derives from the table's "eSndEmiter" row (true whether or not the
// sound library bound that row); and the sound library's link, installed when it binds its
// classes, which loads the samples of an emitter the proxy pass reaches (until then nothing is
// loaded). Main thread only.
#pragma once

class eNode;

class eSoundEmitterLink {
public:
    virtual ~eSoundEmitterLink();

    // Loads the emitter's samples; nothing here.
    virtual void uploadSamples(eNode* emitter);
    // The folder whose "_sound" holds the samples its sound tracks name; nothing here.
    virtual void setFolder(eNode* emitter, const char* folder);
    // Extends the emitter's per-track sound controllers to trackCount and gives every empty one the
    // same new empty controller; nothing here.
    virtual void fillTrackGaps(eNode* emitter, int trackCount);
};

// The installed link, or the one that loads nothing.
eSoundEmitterLink& soundEmitterLink();
// Not owned; null goes back to the link that loads nothing.
void setSoundEmitterLink(eSoundEmitterLink* link);

bool isSoundEmitter(const eNode* node);
// Gives every emitter of a subtree (the root included) the folder of its track samples.
void setSoundEmitterFolders(eNode* root, const char* folder);
// The first emitter of a subtree in pre-order (the root included), or null.
eNode* findSoundEmitter(eNode* root);
