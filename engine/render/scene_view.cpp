/*
 * Turns the observer's lens and pose into a projection, a look-at matrix and two sets of bounding
 * planes for the draw context. The planes are in view space with the camera looking down -z, and a
 * point is inside where normal times point plus distance is not negative. The orthographic and
 * perspective branches fill the side planes in the same order, so the context can treat both
 * alike.
 */
#include "engine/render/scene_view.h"

#include "engine/app/main_loop.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/screen_text.h"
#include "engine/scene/environment.h"
#include "engine/scene/observer.h"

#include <cmath>

void setupObserverView(eObserver* observer, eDrawContext& context) {
    float aspect = getViewportAspect();
    float zNear = observer->getNear();
    float zFar = observer->getFar();
    eMatrix4 projection;
    if (observer->isOrtho()) {
        float top = observer->getOrthoBox()[3];
        setOrthoProjection(projection, -top * aspect, top * aspect, -top, top, zNear, zFar);
    } else {
        setPerspectiveProjection(projection, observer->getFov(), aspect, zNear, zFar);
    }
    lastProjection = projection;

    const ePoint3& eye = observer->getPosition();
    const ePoint3& forward = observer->getViewDir();
    // World up is +z; looking straight up or down takes +y instead.
    ePoint3 up(0.0f, 0.0f, 1.0f);
    // Within about 2.6 degrees of vertical, +z is nearly parallel to the view direction and the
    // look-at's cross product would collapse. The test needs forward to be of unit length.
    if (std::fabs(forward.z) > 0.999f)
        up = ePoint3(0.0f, 1.0f, 0.0f);
    context.matrices.lookAt(eye, eye + forward * 1024.0f, up);

    // The order is bottom, top, left, right, then near and far; outer has the four sides only.
    ePlane frustum[6];
    ePlane outer[4];
    float h = float(getViewportHeight());
    float w = float(getViewportWidth());
    if (observer->isOrtho()) {
        float t = observer->getOrthoBox()[3];
        frustum[0] = ePlane(ePoint3(0, 1, 0), t);
        frustum[1] = ePlane(ePoint3(0, -1, 0), t);
        frustum[2] = ePlane(ePoint3(1, 0, 0), t * aspect);
        frustum[3] = ePlane(ePoint3(-1, 0, 0), t * aspect);
        // The outer planes lie 1500 pixels from the view's centre instead of at the window edge:
        // with a height of 600, gy is t * 1500 / 300, five times t.
        float gy = t * 1500.0f / (h * 0.5f);
        float gx = t * aspect * 1500.0f / (w * 0.5f);
        outer[0] = ePlane(ePoint3(0, 1, 0), gy);
        outer[1] = ePlane(ePoint3(0, -1, 0), gy);
        outer[2] = ePlane(ePoint3(1, 0, 0), gx);
        outer[3] = ePlane(ePoint3(-1, 0, 0), gx);
    } else {
        float hv = observer->getFov() * 0.017453292f * 0.5f;
        // The aspect scales the tangent, not the angle: at a field of view of 90 degrees and an
        // aspect of 2, tan(hv) is 1 and hh is atan(2), about 63.4 degrees.
        float hh = std::atan(aspect * std::tan(hv));
        auto sides = [](ePlane* planes, float v, float hz) {
            planes[0] = ePlane(ePoint3(0.0f, std::cos(v), -std::sin(v)), 0.0f);
            planes[1] = ePlane(ePoint3(0.0f, -std::cos(v), -std::sin(v)), 0.0f);
            planes[2] = ePlane(ePoint3(std::cos(hz), 0.0f, -std::sin(hz)), 0.0f);
            planes[3] = ePlane(ePoint3(-std::cos(hz), 0.0f, -std::sin(hz)), 0.0f);
        };
        sides(frustum, hv, hh);
        float gv = std::atan(std::tan(hv) * 1500.0f / (h * 0.5f));
        float gh = std::atan(std::tan(hh) * 1500.0f / (w * 0.5f));
        sides(outer, gv, gh);
    }
    frustum[4] = ePlane(ePoint3(0.0f, 0.0f, -1.0f), -zNear);
    frustum[5] = ePlane(ePoint3(0.0f, 0.0f, 1.0f), zFar);
    context.setViewPlanes(frustum, outer);
}

float transformWorldScaleOf(const eTransform* transform) {
    return transform->getWorldSRP().scale;
}

eString environmentNameOf(const eEnvironment* environment) {
    return environment->getName();
}
