/*
 * Runs a fixed list of transforms through the conversion and judges each by itself.
 * testSRPMatrix4Single prints a mismatch and returns false; testSRPMatrix4 gathers the answers and
 * raises one error after the last case, when the output already shows each transform that failed.
 */
#include "engine/scene/core/srp_matrix_check.h"

#include "lang/math/print.h"
#include "lang/math/srp.h"
#include "platform/fatal_error.h"

#include <cmath>
#include <iostream>

namespace {

// The report names its source and no line.
constexpr eErrorSite SRP_MATRIX_FAILED{"engine\\eSRP_eMatrix4", 0};

// Compares component by component, so a quaternion and its negation count as different although
// they are the same turn.
bool closeTo(const eQuat& a, const eQuat& b, float eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps &&
           std::fabs(a.w - b.w) <= eps;
}

bool closeTo(const ePoint3& a, const ePoint3& b, float eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

} // namespace

bool testSRPMatrix4Single(float scale, const eQuat& rotation, const ePoint3& position) {
    eSRP in(scale, rotation, position);
    eSRP out = eSRP::fromMatrix4(in.getMatrix4());
    // A NaN in the result makes these comparisons false and so counts as a mismatch.
    if (std::fabs(out.scale - scale) <= 0.001f && closeTo(out.rotation, rotation, 1e-6f) &&
        closeTo(out.position, position, 1e-6f))
        return true;
    std::cout << "test_eSRP_eMatrix4_single(): FAILED"
              << "\n";
    std::cout << " in: ";
    printSRP(std::cout, in) << "\n";
    std::cout << "out: ";
    printSRP(std::cout, out) << "\n";
    std::cout << std::endl;
    return false;
}

void testSRPMatrix4() {
    const ePoint3 zAxis(0.0f, 0.0f, 1.0f);
    const ePoint3 origin(0.0f, 0.0f, 0.0f);
    bool passed = true;
    // &= does not short-circuit: the later cases still run after a failure.
    passed &= testSRPMatrix4Single(1.0f, eQuat::identity(), origin);
    // The minus sign must come back in the scale, not as a turn.
    passed &= testSRPMatrix4Single(-1.0f, eQuat::identity(), origin);
    passed &= testSRPMatrix4Single(2.0f, eQuat::identity(), origin);
    passed &= testSRPMatrix4Single(1.0f, eQuat::fromAxisAngle16(zAxis, 0x8000), origin);
    passed &= testSRPMatrix4Single(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 100.0f));
    // A quarter turn is not its own inverse: a transposed rotation fails here.
    passed &= testSRPMatrix4Single(1.0f, eQuat::fromAxisAngle16(zAxis, 0x4000), origin);
    if (!passed)
        eErrorfAt(SRP_MATRIX_FAILED, "FAILED...");
}
