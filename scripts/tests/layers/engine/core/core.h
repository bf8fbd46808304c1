#pragma once

#include "base/thing.h"
