/*
 * Writes math values as bracketed text, with the larger forms assembled from the point and
 * quaternion printers. Each function returns the stream it was given, so calls can be chained.
 */
#include "lang/math/print.h"

std::ostream& printPoint2(std::ostream& os, const ePoint2& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}

std::ostream& printPoint3(std::ostream& os, const ePoint3& p) {
    return os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

std::ostream& printPoint4(std::ostream& os, const ePoint4& p) {
    return os << "(" << p.x << ", " << p.y << ", " << p.z << ", " << p.w << ")";
}

std::ostream& printQuat(std::ostream& os, const eQuat& q) {
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

std::ostream& printBox3(std::ostream& os, const eBox3& box) {
    printPoint3(os, box.minimum);
    return printPoint3(os, box.maximum);
}

std::ostream& printMatrix4(std::ostream& os, const eMatrix4& m) {
    for (int r = 0; r < 4; ++r) {
        printPoint4(os, ePoint4(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]));
        // The flush pushes out each row at once, at the cost of four flushes per matrix.
        os << '\n' << std::flush;
    }
    return os;
}

std::ostream& printRotation(std::ostream& os, const eRotation& r) {
    os << "(";
    printPoint3(os, r.axis);
    // A full turn is 65536 units, so an angle of 16384 prints as 90. The cast comes first to keep
    // the arithmetic in float.
    return os << ", " << static_cast<float>(r.angle) * 360.0f / 65536.0f << ")";
}

std::ostream& printSRP(std::ostream& os, const eSRP& srp) {
    os << "[ " << srp.scale << ", ";
    printQuat(os, srp.rotation);
    os << ", ";
    // The same rotation is printed a second time, converted to axis and angle.
    printRotation(os, eRotation::fromQuat(srp.rotation));
    os << ", ";
    printPoint3(os, srp.position);
    return os << " ]";
}
