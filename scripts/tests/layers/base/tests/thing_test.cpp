#include "base/internal/secret.h"
#include "base/thing.h"
#include "testing/capture.h"
#include "top/api.h" // refused
