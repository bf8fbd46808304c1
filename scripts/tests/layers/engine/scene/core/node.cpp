#include "engine/scene/core/node.h"

#include "engine/scene/nodes/camera.h" // refused: the core knows no node kind
