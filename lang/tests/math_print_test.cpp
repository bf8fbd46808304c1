/*
 * Pins the exact text that the print functions write to a stream, including number format,
 * separators and line ends.
 */
#include "lang/math/print.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Taking the printer as a parameter lets one helper serve each value type, and a new stream per
// call keeps format state from carrying over.
template <typename Print, typename Value>
std::string text(Print print, const Value& value) {
    std::ostringstream os;
    print(os, value);
    return os.str();
}

TEST(MathPrint, PointsQuaternionsAndBoxes) {
    EXPECT_EQ(text(printPoint2, ePoint2(1, -2.5f)), "(1, -2.5)");
    // A stream shows six significant digits by default, so 1e7 switches to exponent form.
    EXPECT_EQ(text(printPoint3, ePoint3(0.1f, 2, 1e7f)), "(0.1, 2, 1e+07)");
    EXPECT_EQ(text(printPoint4, ePoint4(1, 2, 3, 4)), "(1, 2, 3, 4)");
    EXPECT_EQ(text(printQuat, eQuat(0, 0, 0, 1)), "(0, 0, 0, 1)");
    EXPECT_EQ(text(printBox3, eBox3(ePoint3(0, 0, 0), ePoint3(1, 2, 3))), "(0, 0, 0)(1, 2, 3)");
}

TEST(MathPrint, MatrixRowsEachEndTheLine) {
    EXPECT_EQ(text(printMatrix4, eMatrix4::identity()),
              "(1, 0, 0, 0)\n(0, 1, 0, 0)\n(0, 0, 1, 0)\n(0, 0, 0, 1)\n");
}

TEST(MathPrint, RotationsInDegreesAndTransforms) {
    // 16,384 units are 90 degrees, so a full turn is 65,536.
    EXPECT_EQ(text(printRotation, eRotation(ePoint3(0, 0, 1), 16384)), "((0, 0, 1), 90)");
    EXPECT_EQ(text(printSRP, eSRP::identity()), "[ 1, (0, 0, 0, 1), ((0, 0, 1), 0), (0, 0, 0) ]");
    // The half turn reads back as 32,766 units: just short of 180 degrees.
    EXPECT_EQ(text(printSRP, eSRP(2, eQuat(1, 0, 0, 0), ePoint3(1, 2, 3))),
              "[ 2, (1, 0, 0, 0), ((1, 0, 0), 179.989), (1, 2, 3) ]");
}

} // namespace
