#include "engine/core/device/gpu.h"

#include "gpu.h"
