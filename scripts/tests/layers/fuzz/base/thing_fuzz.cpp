#include "top/api.h"

#include "app/program.h"
#include "testing/capture.h"
