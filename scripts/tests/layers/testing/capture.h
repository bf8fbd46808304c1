#pragma once

#include "top/api.h"
