/*
 * Turns scale, rotation and position into a 4x4 matrix with getMatrix4 and back with fromMatrix4,
 * and expects the same values again. One test feeds a hand-made matrix whose first row is almost
 * zero, where no rotation can be recovered. The last one runs the self test from
 * srp_matrix_check.h with its printed output captured, once for silence on success and once for
 * the text of a failure.
 */
#include "engine/scene/core/srp_matrix_check.h"
#include "lang/math/srp.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Angles are 16-bit fractions of a full turn: 0x4000 is 90 degrees, 0x8000 is 180 and 0xC000 is
// 270. The mirrored case expects the scale to come back as -1, so the sign has to survive the
// matrix too.
TEST(SRPMatrix, ConvertsBackWhatGetMatrix4Made) {
    const ePoint3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // 0x1234 is 4660 of 65536 steps, about 25.6 degrees, about a unit axis that lies on none of
    // the coordinate axes.
    const eQuat tilted = eQuat::fromAxisAngle16(ePoint3(0.6f, 0.0f, 0.8f), 0x1234);
    struct Case {
        const char* what;
        float scale;
        eQuat rotation;
        ePoint3 position;
    } cases[] = {
        {"mirrored", -1.0f, eQuat::identity(), ePoint3(0, 0, 0)},
        {"half turn about z", 1.0f, eQuat::fromAxisAngle16(z, 0x8000), ePoint3(0, 0, 0)},
        // Quarter turns are not their own inverses: a transposed rotation comes back turned the
        // other way.
        {"quarter turn about z", 1.0f, eQuat::fromAxisAngle16(z, 0x4000), ePoint3(1, 2, 3)},
        {"quarter turn about x", 3.0f, eQuat::fromAxisAngle16(x, 0x4000), ePoint3(0, 0, 0)},
        {"quarter turn about y", 0.5f, eQuat::fromAxisAngle16(y, 0x4000), ePoint3(0, 0, 0)},
        {"three quarters about x", 1.0f, eQuat::fromAxisAngle16(x, 0xC000), ePoint3(0, 0, 0)},
        {"tilted", 2.0f, tilted, ePoint3(-4, 5, 6)},
    };
    for (const Case& c : cases) {
        eSRP out = eSRP::fromMatrix4(eSRP(c.scale, c.rotation, c.position).getMatrix4());
        EXPECT_NEAR(out.scale, c.scale, 1e-3f) << c.what;
        // q and -q are one rotation; compare the sign-free way.
        float dot = out.rotation.x * c.rotation.x + out.rotation.y * c.rotation.y +
                    out.rotation.z * c.rotation.z + out.rotation.w * c.rotation.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << c.what;
        EXPECT_NEAR(out.position.x, c.position.x, 1e-5f) << c.what;
        EXPECT_NEAR(out.position.z, c.position.z, 1e-5f) << c.what;
    }
    // The comparison above accepts q and -q alike. This one pins the sign for a half turn: z must
    // be +1, not -1.
    eSRP half =
        eSRP::fromMatrix4(eSRP(1.0f, eQuat::fromAxisAngle16(z, 0x8000), ePoint3(0, 0, 0)).getMatrix4());
    EXPECT_NEAR(half.rotation.z, 1.0f, 1e-6f);
    EXPECT_NEAR(half.rotation.w, 0.0f, 1e-6f);
}

// The scale comes out as the 1e-7 of the first row although m[5] is 0.5. The rotation must be
// exactly the identity, hence EXPECT_EQ and not a tolerance.
TEST(SRPMatrix, ATinyFirstRowGivesTheIdentityRotation) {
    eMatrix4 m = eMatrix4::identity();
    m.m[0] = 1e-7f;
    m.m[5] = 0.5f;
    eSRP out = eSRP::fromMatrix4(m);
    EXPECT_NEAR(out.scale, 1e-7f, 1e-9f);
    EXPECT_EQ(out.rotation.w, 1.0f);
    EXPECT_EQ(out.rotation.x, 0.0f);
}

TEST(SRPMatrix, TheSelfTestPassesAndReportsAFailure) {
    QuietFatalReports quiet;
    std::string printed = stdoutOf([] { testSRPMatrix4(); });
    EXPECT_EQ(printed, "");
    std::string failed;
    // The result is carried out in a string, because the lambda's own return value is not passed
    // on by the capture.
    printed = stdoutOf(
        [&] { failed = testSRPMatrix4Single(1.0f, eQuat(0, 0, 0, 1), ePoint3(0, 0, 0)) ? "" : "x"; });
    EXPECT_EQ(failed, "");
    // A zero scale wipes the quarter turn out of the matrix, so the way back cannot find it and
    // the check has to return false.
    printed = stdoutOf([&] {
        EXPECT_FALSE(
            testSRPMatrix4Single(0.0f, eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 0x4000), ePoint3(0, 0, 0)))
            << "a rotation under a zero scale does not come back";
    });
    // rfind with position 0 matches at the start alone, so the report must begin with this text.
    EXPECT_EQ(printed.rfind("test_eSRP_eMatrix4_single(): FAILED\n in: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("\nout: "), std::string::npos) << printed;
    EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n");
}

} // namespace
