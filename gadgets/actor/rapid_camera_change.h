// The camera-cut test shared by the cutscene player and the camera gadget that hides cuts lives
// with that gadget; the cutscene player reaches it through this name.
#pragma once

#include "gadgets/camera/fix_rapid_camera.h"
