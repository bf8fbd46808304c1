/*
 * Turns a screen position into a world point by undoing view and projection for two depths and
 * following the line between them to a plane. pickPlane() gathers the current matrices and picture
 * size and leaves the arithmetic to pickPlaneWith(). The draw-switch functions are separate and
 * all end in the two-argument setDrawSwitch().
 */
#include "engine/render/pick_plane.h"

#include "engine/app/main_loop.h"
#include "engine/app/render_link.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"

#include <cmath>

namespace {

ePoint3 unproject(const eMatrix4& inverse, float x, float y, float z) {
    ePoint4 p = inverse.transform(ePoint4(x, y, z, 1.0f));
    // The division by w undoes the perspective; a w this close to zero gives the origin instead of
    // a huge or infinite point.
    if (std::fabs(p.w) < 1e-19f)
        return ePoint3(0.0f, 0.0f, 0.0f);
    return ePoint3(p.x / p.w, p.y / p.w, p.z / p.w);
}

float dot(const ePoint3& a, const ePoint3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

bool pickPlaneWith(ePoint3& point, float screenX, float screenY, const PickPlane& plane, const eMatrix4& view,
                   const eMatrix4& projection, int width, int height) {
    const float* last = projection[3];
    if (last[0] * last[0] + last[1] * last[1] + last[2] * last[2] + last[3] * last[3] == 0.0f)
        return false;
    eMatrix4 combined = projection * view;
    eMatrix4 inverse;
    combined.inverse(inverse);
    const float x = 2.0f * screenX / float(width) - 1.0f;
    // Screen y grows downward and clip y upward, hence the sign: with height 480, row 0 gives 1
    // and row 480 gives -1.
    const float y = -(2.0f * screenY / float(height) - 1.0f);
    ePoint3 nearPoint = unproject(inverse, x, y, 0.0f);
    ePoint3 farPoint = unproject(inverse, x, y, 1.0f);
    ePoint3 direction(farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z);
    float length = std::sqrt(dot(direction, direction));
    if (length > 0.0f)
        direction = ePoint3(direction.x / length, direction.y / length, direction.z / length);
    const float g = dot(plane.zAxis, direction);
    // Also catches a ray of zero length, whose g is 0, before the division below.
    if (std::fabs(g) < 1e-6f) {
        point = ePoint3(0.0f, 0.0f, 0.0f);
        return false;
    }
    ePoint3 offset(nearPoint.x - plane.origin.x, nearPoint.y - plane.origin.y, nearPoint.z - plane.origin.z);
    // The normal's length cancels out here. From (0, 0, 5) looking down at the plane z = 0, g is
    // -1 and c is -5, so the point is 5 units along the ray. A positive c, a plane behind the near
    // point, still counts as a hit.
    const float c = dot(plane.zAxis, offset) / g;
    point =
        ePoint3(nearPoint.x - direction.x * c, nearPoint.y - direction.y * c, nearPoint.z - direction.z * c);
    return true;
}

bool pickPlane(ePoint3& point, float screenX, float screenY, const PickPlane& plane) {
    eDrawContext* context = eDrawContext::getCurrent();
    const eMatrix4 view = context ? context->matrices.bottom().matrix : eMatrix4::identity();
    return pickPlaneWith(point, screenX, screenY, plane, view, DXRDR->state.projection, getViewportWidth(),
                         getViewportHeight());
}

void setDrawSwitch(int bit, bool on) {
    // A bit outside the 32-bit word is ignored without an error.
    if (bit < 0 || bit > 31)
        return;
    if (on)
        setRenderDebugBit(bit);
    else
        clearRenderDebugBit(bit);
}

void setDrawSwitch(int bit) {
    setDrawSwitch(bit, true);
}

void clearDrawSwitch(int bit) {
    setDrawSwitch(bit, false);
}
