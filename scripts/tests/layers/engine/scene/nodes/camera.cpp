#include "engine/scene/nodes/camera.h"
