// Shared set-up of the image and save fuzz targets: fatal reports throw quietly, dialogs take
// their unattended answers at once, and console warnings are muted.
#pragma once

#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <iostream>

inline void quietFuzzing() {
    installErrorfThrower();
    setErrorfThrows(true);
    setErrorfQuiet(true);
    setUnattended(true);
    std::cout.setstate(std::ios::failbit);
    std::cerr.setstate(std::ios::failbit);
}
