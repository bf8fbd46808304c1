#include "particle/angle_table.h"

#include <cmath>
#include <numbers>

namespace {

float theTable[E_ANGLE_TABLE_SIZE];

int wrapTenths(int tenths) noexcept {
    int t = tenths % 3600;
    return t < 0 ? t + 3600 : t;
}

} // namespace

void fillAngleTable() {
    for (int i = 0; i < E_ANGLE_TABLE_SIZE; ++i)
        theTable[i] = float(std::sin(double(i) / 10.0 * std::numbers::pi / 180.0));
}

// Filled at the first read, once even if two threads read first: a run that never draws an effect
// (a script tool's) pays neither the sines nor the table's pages.
const float* angleTable() noexcept {
    static const bool filled = (fillAngleTable(), true);
    (void)filled;
    return theTable;
}

float angleSin(int tenths) noexcept {
    return angleTable()[wrapTenths(tenths)];
}

float angleCos(int tenths) noexcept {
    return angleTable()[wrapTenths(tenths) + 900];
}
