#include "testing/capture.h"
#include "top/api.h"

#include "app/program.h"
