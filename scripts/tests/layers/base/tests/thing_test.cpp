#include "base/internal/secret.h"
#include "base/thing.h"
#include "top/api.h" // refused

#include "testing/capture.h"
