#include "engine/core/core.h"

#include "engine/core/device/gpu.h" // refused
