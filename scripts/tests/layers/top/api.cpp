#include "top/api.h"

#include "base/internal/secret.h" // refused

#include "engine/core/device/gpu.h"
#include "testing/capture.h" // refused
