// Per-track controller slots of a node tree: an animated node holds, in its SRP slot (transforms)
// and its visibility slot, a multi-controller with one child per track of its actor, so that
// playing track k makes every node follow child k. installNodeTrack plugs one track's controllers
// in; fillTrackGaps gives the tracks that do not move a node its rest pose. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"

class eNode;

// Track `track` of `trackCount` for the node: srp into a transform's SRP slot, visibility into the
// node's visibility slot (either may be null: that slot is left alone). A slot holding another
// controller keeps it as every other track's child. An IK limb's solver stays in the slot and the
// tracks go into the controller it wraps.
void installNodeTrack(eNode* node, int track, int trackCount, eSRPCtrl* srp, eFloatCtrl* visibility);
// Every empty child of the multi-controllers under node (node included; actors below it are left
// to their own tracks) gets one shared constant controller: a transform's local SRP, a node's fade;
// inside an IK limb, the pose its slave keeps and an untwisted chain (0). A sound emitter's track
// sounds are extended to trackCount through the sound library's link, the gaps sharing one silent
// controller.
void fillTrackGaps(eNode* node, int trackCount);
