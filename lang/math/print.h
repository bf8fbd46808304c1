// Text forms of the math values on an output stream, each float in the stream's
// current float format: "(x, y, z)" and the like.
#pragma once

#include "lang/math/box.h"
#include "lang/math/matrix4.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/rotation.h"
#include "lang/math/srp.h"

#include <ostream>

std::ostream& printPoint2(std::ostream& os, const ePoint2& p);
std::ostream& printPoint3(std::ostream& os, const ePoint3& p);
std::ostream& printPoint4(std::ostream& os, const ePoint4& p);
std::ostream& printQuat(std::ostream& os, const eQuat& q);
// The minimum then the maximum, with nothing between.
std::ostream& printBox3(std::ostream& os, const eBox3& box);
// Four rows, each followed by a line feed and a flush.
std::ostream& printMatrix4(std::ostream& os, const eMatrix4& m);
// "(" axis ", " angle in degrees ")"
std::ostream& printRotation(std::ostream& os, const eRotation& r);
// "[ " scale ", " rotation ", " rotation as axis and angle ", " position " ]"
std::ostream& printSRP(std::ostream& os, const eSRP& srp);
