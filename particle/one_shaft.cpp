/*
 * Builds and runs single lightning bolts, each a mesh whose vertices a modifier computes from two
 * corner points. setUp has to come first; a caller then gives a life, a start and an end, and
 * update counts the life down and passes the corners and brightness to the modifier. apply turns
 * those into two crossed ribbons. The link object lets other code create bolts through the
 * eShaftStrip interface alone.
 */
#include "particle/one_shaft.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"
#include "lang/math/box.h"

#include <cmath>

namespace {

constexpr float TWO_PI = 6.28318530718f;
constexpr float ARC_RADIUS = 30.0f;
constexpr float ARC_WIDTH = 30.0f;
constexpr int RIBBONS = 2;
constexpr float NODE_END_SCALE = 0.4f;
constexpr float POINT_END_SCALE = 0.1f;

class ParticleShaftLink : public eShaftLink {
public:
    eRef<eShaftStrip> makeShaft(eMaterial* material, eNode* effect, int segments, eGroup* group) override {
        eRef<eOneShaft> shaft(new eOneShaft);
        shaft->setUp(material, effect, segments, group);
        return eRef<eShaftStrip>(shaft.get());
    }
};

ParticleShaftLink theParticleShaftLink;

} // namespace

ePoint3 shaftWorldPosition(const eNode* node) {
    for (const eNode* n = node; n; n = n->getParent())
        if (n->isKindOf(&eTransform::typeInfo))
            return static_cast<const eTransform*>(n)->getWorldSRP().position;
    return ePoint3(0.0f, 0.0f, 0.0f);
}

void installShaftLink() {
    // The link is a static object, so the pointer handed over does not depend on any caller's
    // lifetime.
    setShaftLink(&theParticleShaftLink);
}

// ---- eShaftElectricityModyfier ----

void eShaftElectricityModyfier::apply(eGeoSet* geoSet) {
    const int n = segments;
    // Fewer than two points leave no span to spread them over.
    if (n < 2 || !geoSet)
        return;
    // Each ribbon needs two vertices per point, so 4 * n in all; a smaller buffer is left
    // untouched.
    e3fXArray* out = geoSet->points[geoSet->currentCopy].get();
    eGeoArray<ePoint4>* colors = geoSet->colors.get();
    if (!out || out->count < 2 * n * RIBBONS)
        return;
    eScene* scene = eScene::current();
    const float clock = (scene ? scene->time : 0.0f) + phase;
    const float f = noiseOn ? noiseFrequency : 0.5f;
    for (int k = 0; k < n; ++k) {
        // t places the point on the straight line, while t2 runs one step ahead and drives the
        // bend and width. With 11 points, k = 4 gives t = 0.4 and t2 = 0.5, so the bend peaks one
        // point before the middle.
        const float t = float(k) / float(n - 1);
        const float t2 = float(k + 1) / float(n - 1);
        ePoint3 point(maxCorner.x * (1.0f - t) + minCorner.x * t, maxCorner.y * (1.0f - t) + minCorner.y * t,
                      maxCorner.z * (1.0f - t) + minCorner.z * t);
        // The first and last points are not bent, so the arc stays fixed to both ends.
        if (k != 0 && k != n - 1) {
            // The angle is rounded down to a 65536th of a turn before the sine is taken.
            const float angle = std::floor(3.14f * t2 / (TWO_PI / 65536.0f)) * (TWO_PI / 65536.0f);
            const float s = std::sin(angle);
            const float r = radius * s;
            const float n1 = fractalNoise(f * (clock + float(k + 1)));
            // The same noise is read 734 time units further on, so that the two axes do not move
            // in step.
            const float n2 = fractalNoise(f * (clock + 734.0f) + f * float(k + 1));
            // Besides the noise, both cases push the arc towards positive z by half the radius
            // times the squared sine, at most 15 for radius 30.
            if (noiseOn)
                point = ePoint3(point.x + r * n1, point.y + r * n2, point.z + 0.5f * r * s);
            else
                point = ePoint3(point.x, point.y + r * n2, point.z + r * n1 + 0.5f * r * s);
        }
        // This is a half-width. With 11 points it grows from 0.37 of width at the end to 1.07 at
        // the start.
        const float w = width * (0.3f + 0.7f * t2);
        e3fXArray& v = *out;
        // The first ribbon spreads along z in vertices 0 to 2n - 1, the second along x from 2n on.
        // For n = 4, point 1 fills vertices 2, 3, 10 and 11.
        v[2 * k] = ePoint4(point.x, point.y, point.z + w, 1.0f);
        v[2 * k + 1] = ePoint4(point.x, point.y, point.z - w, 1.0f);
        v[2 * n + 2 * k] = ePoint4(point.x + w, point.y, point.z, 1.0f);
        v[2 * n + 2 * k + 1] = ePoint4(point.x - w, point.y, point.z, 1.0f);
        if (colors && colors->count >= 2 * n * RIBBONS)
            for (int i : {2 * k, 2 * k + 1, 2 * n + 2 * k, 2 * n + 2 * k + 1})
                (*colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, intensity);
    }
}

// ---- eOneShaft ----

eOneShaft::eOneShaft() = default;

eOneShaft::~eOneShaft() {
    // The effect copy, its transform, the modifier and the mesh go in that order.
    electricityCopy = nullptr;
    // endAtNode may have hung it under some other node, so it is detached from whichever parent it
    // has now.
    if (endXform)
        endXform->detach();
    endXform = nullptr;
    modifier = nullptr;
    if (mesh)
        mesh->detach();
    mesh = nullptr;
}

void eOneShaft::setUp(eMaterial* material, eNode* effect, int segments, eGroup* shaftsGroup) {
    group = shaftsGroup;
    modifier = new eShaftElectricityModyfier;
    mesh = new eTriMesh;
    mesh->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
    mesh->setVisible(false);
    // The box is locked and set by hand, so update has to renew it whenever the ends move.
    mesh->setFlags(eNode::LOCAL_BOX_LOCKED, true);
    mesh->setALBox(nullptr);
    mesh->setName(eString("Shaft"));
    mesh->setFlags(eNode::UPDATE, false);
    const ePoint3 grow(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN);
    mesh->setLocalBox(eBox3(ePoint3(-1.0f, -1.0f, -1.0f) - grow, ePoint3(1.0f, 1.0f, 1.0f) + grow));
    if (material)
        mesh->setMaterial(material);
    if (group)
        group->attachChild(mesh.get(), -1);
    modifier->setUp(mesh.get(), segments, nullptr, ARC_RADIUS, ARC_WIDTH, ePoint3(1.0f, 1.0f, 1.0f),
                    ePoint3(1.0f, 1.0f, 1.0f), RIBBONS);
    modifier->noiseFrequency = 0.5f;
    modifier->noiseOn = false;
    glow = 0.9f;
    // Zero is not FREE: a new bolt counts as free only after reset, or once update has run its
    // life out.
    life = 0.0f;

    endXform = new eTransform(eString("shaftEnd"));
    endXform->setFlags(eNode::UPDATE, false);
    if (effect) {
        eCloner cloner;
        eObject* copy = cloner.clone(effect);
        if (copy && copy->isKindOf(&eNode::typeInfo)) {
            electricityCopy = static_cast<eNode*>(copy);
            beginScene(electricityCopy.get());
            electricityCopy->setFlags(eNode::TRANSIENT, true);
            endXform->attachChild(electricityCopy.get(), -1);
        }
    }
    if (group)
        group->attachChild(endXform.get(), -1);
}

void eOneShaft::reset() {
    if (mesh) {
        mesh->setVisible(false);
        mesh->setFlags(eNode::UPDATE, false);
    }
    if (endXform)
        endXform->setFlags(eNode::UPDATE, false);
    if (modifier) {
        modifier->minCorner = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
        modifier->maxCorner = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    life = FREE;
}

// lifeMax keeps the starting value, against which update measures the fade. The mesh stays hidden
// until update has placed the ends.
void eOneShaft::setLife(float frames) {
    life = frames;
    lifeMax = frames;
    if (mesh)
        mesh->setFlags(eNode::UPDATE, true);
}

void eOneShaft::setStart(eNode* node) {
    startNode = node;
}

void eOneShaft::restartCopy() {
    if (electricityCopy)
        electricityCopy->restoreInitialState(nullptr);
}

void eOneShaft::endAtNode(eNode* node) {
    endNode = node;
    if (!endXform)
        return;
    // A node that cannot hold children, or none at all, leaves the effect in the shaft's own
    // group.
    eGroup* parent = node && node->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(node) : group;
    // Held here so that detaching cannot free the transform before it is attached again.
    eRef<eTransform> keep = endXform;
    endXform->detach();
    if (parent)
        parent->attachChild(endXform.get(), -1);
    endXform->setSRP(eSRP(NODE_END_SCALE, eQuat::identity(), ePoint3(0.0f, 0.0f, 0.0f)));
    endXform->setFlags(eNode::UPDATE, true);
    endXform->setVisible(true);
    restartCopy();
}

void eOneShaft::endAtPoint(const ePoint3& point) {
    endPoint = point;
    if (endXform) {
        eRef<eTransform> keep = endXform;
        endXform->detach();
        if (group)
            group->attachChild(endXform.get(), -1);
        // The point is a local position here but a world position in update, so the effect meets
        // the arc only if the group adds no transform of its own.
        endXform->setSRP(eSRP(POINT_END_SCALE, eQuat::identity(), point));
        endXform->setFlags(eNode::UPDATE, true);
        endXform->setVisible(true);
        restartCopy();
    }
    // update prefers endNode to endPoint, so an earlier node must be cleared for the point to
    // count.
    endNode = nullptr;
}

// Takes effect at the next apply and outlasts reset, which leaves the radius alone.
void eOneShaft::setArcValue(float value) {
    if (modifier)
        modifier->radius = value;
}

void eOneShaft::update(float dt) {
    const float before = life;
    life -= dt;
    // The life before this step is tested, so the update that uses it up still draws the bolt
    // once, at its faintest.
    if (!(before > 0.0f) || !startNode) {
        if (mesh)
            mesh->setVisible(false);
        // With dt 1 and a life of 0, the sixth further update goes below -5 and frees the bolt. A
        // free bolt is put back to FREE every time, so its life does not drift.
        if (life < -FADE_FRAMES) {
            if (endXform) {
                endXform->setFlags(eNode::UPDATE, false);
                endXform->setVisible(false);
            }
            life = FREE;
        }
        return;
    }
    if (life < 0.0f)
        life = 0.0f;
    if (!mesh || !modifier)
        return;
    // With glow 0.9 the brightness falls from 1 to 0.1: at half life it is 0.5 * 0.9 + 0.1 = 0.55.
    modifier->intensity = lifeMax > 0.0f ? life / lifeMax * glow + (1.0f - glow) : 1.0f - glow;
    const ePoint3 start = shaftWorldPosition(startNode.get());
    const ePoint3 end = endNode ? shaftWorldPosition(endNode.get()) : endPoint;
    if ((start - end).length() <= MAX_REACH) {
        mesh->setVisible(true);
        modifier->minCorner = ePoint4(start.x, start.y, start.z, 1.0f);
        modifier->maxCorner = ePoint4(end.x, end.y, end.z, 1.0f);
        // The box covers the straight line plus a margin that leaves room for the bend and the
        // ribbon width.
        eBox3 box(start, start);
        box.extend(end);
        const ePoint3 grow(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN);
        mesh->setLocalBox(eBox3(box.minimum - grow, box.maximum + grow));
    } else {
        // Life goes on running while the ends are too far apart, so the bolt shows again if they
        // come back within reach in time.
        mesh->setVisible(false);
        modifier->minCorner = ePoint4(start.x, start.y, start.z, 1.0f);
        modifier->maxCorner = modifier->minCorner;
    }
}
