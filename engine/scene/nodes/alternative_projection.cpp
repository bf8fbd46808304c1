/*
 * Draws a group's children with clip distances and a field of view lent to the current observer,
 * then puts the observer's own values back and loads the projection again. The depthless variant
 * wraps that same draw between two changes of depth state. Depth calls go through a replaceable
 * link that starts as a do-nothing object, so the drawing code needs no null check.
 */
#include "engine/scene/nodes/alternative_projection.h"

#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eAlternativeProjection, eGroup, eCreate<eAlternativeProjection>, eGroup::meta);
E_TABLE_CLASS_RECORD(eDepthless, eAlternativeProjection, eCreate<eDepthless>, eGroup::meta);

namespace {

constexpr int COMPARE_LESSEQUAL = 4;
constexpr int COMPARE_ALWAYS = 8;

eDepthStateLink nothingLink;
eDepthStateLink* installedLink = &nothingLink;

// The observer's projection with the given clip distances and field of view, loaded as its view
// set-up loads it.
void applyProjection(eObserver& observer, eSceneDraw& context, float zNear, float zFar, float fov) {
    if (fov != 0.0f && !observer.isOrtho())
        observer.setFov(fov);
    observer.setNearFar(zNear, zFar);
    const float shaped = context.viewportAspect() * context.viewAspectScale();
    // The half height comes from the observer and the half width follows from the shape: a top of
    // 300 with a shape of 1.5 gives -450 to 450 across.
    const float top = observer.getOrthoTop();
    if (observer.isOrtho())
        context.setOrthographicProjection(-top * shaped, top * shaped, -top, top, observer.getNear(),
                                          observer.getFar());
    else
        context.setPerspectiveProjection(observer.getFov(), shaped, observer.getNear(), observer.getFar());
}

} // namespace

eDepthStateLink::~eDepthStateLink() = default;
void eDepthStateLink::setDepthState(bool, bool, int) {}
void eDepthStateLink::clearDepthBuffer() {}

eDepthStateLink& depthStateLink() {
    return *installedLink;
}

void setDepthStateLink(eDepthStateLink* link) {
    installedLink = link ? link : &nothingLink;
}

eAlternativeProjection::eAlternativeProjection(const eAlternativeProjection& source, eCloner& cloner)
    : eGroup(source, cloner), fov(source.fov), zFar(source.zFar), zNear(source.zNear),
      clearDepth(source.clearDepth) {}

void eAlternativeProjection::draw(eSceneDraw& context) {
    eObserver* observer = context.observer;
    if (!observer) {
        eGroup::draw(context);
        return;
    }
    // Saved before anything changes, because applyProjection writes into the observer itself. A
    // nested group saves the outer group's values here, so the projections unwind in order.
    const float oldNear = observer->getNear();
    const float oldFar = observer->getFar();
    const float oldFov = observer->getFov();
    if (clearDepth)
        depthStateLink().clearDepthBuffer();
    // Only the near distance and the field of view can be kept with 0; the far distance is
    // replaced every time.
    applyProjection(*observer, context, zNear != 0.0f ? zNear : oldNear, zFar, fov);
    ++context.alternativeProjections;
    eGroup::draw(context);
    --context.alternativeProjections;
    applyProjection(*observer, context, oldNear, oldFar, oldFov);
}

void eDepthless::draw(eSceneDraw& context) {
    context.setMaterial(nullptr, 0);
    depthStateLink().setDepthState(false, false, COMPARE_ALWAYS);
    eAlternativeProjection::draw(context);
    context.setMaterial(nullptr, 0);
    depthStateLink().setDepthState(true, true, COMPARE_LESSEQUAL);
}
