#pragma once

#include "fuzz/base/helper.h" // refused

#include "engine/core/device/gpu.h"
