// One lightning bolt: a ribbon mesh named "Shaft" bent by eShaftElectricityModyfier between a
// start node and an end node or point, with a copy of the electricity effect at its end. A bolt
// lives for a set number of frames, fading; once its life is out it hides, and five frames later
// its end effect hides too and the bolt is free again (life FREE). A bolt whose ends are more than
// MAX_REACH apart is hidden rather than drawn. Main thread only.
#pragma once

#include "gadgets/actor/shaft_link.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "particle/electricity.h"

class eGroup;
class eMaterial;
class eNode;
class eTransform;
class eTriMesh;

// The shaft's arc: point 0 at the end, the last point at the start, bent sideways by the fractal
// noise (evaluated directly) under a sine envelope, in two crossed ribbons widest at the start.
class eShaftElectricityModyfier : public eElectricityModyfier {
public:
    void apply(eGeoSet* geoSet) override;

    float intensity = 1.0f;
    bool noiseOn = false;
    float noiseFrequency = 0.5f;
};

class eOneShaft : public eShaftStrip {
public:
    static constexpr float FREE = -1000.0f;
    static constexpr float MAX_REACH = 2000.0f;
    static constexpr float FADE_FRAMES = 5.0f;
    static constexpr float BOX_MARGIN = 64.0f;

    eOneShaft();
    ~eOneShaft() override;

    // Builds the mesh, its modifier (radius 30, width 30, two ribbons) and the end effect's copy
    // (effect may be null) under group.
    void setUp(eMaterial* material, eNode* effect, int segments, eGroup* group);
    // Hidden and free, its arc collapsed to the origin.
    void reset();
    void setLife(float frames);
    void setStart(eNode* node);
    // The end effect hangs under node at its origin, a little smaller.
    void endAtNode(eNode* node);
    // The end effect stands at point in the group, smaller still.
    void endAtPoint(const ePoint3& point);
    void update(float dt) override;

    void setSource(eNode* node) override { setStart(node); }
    void setTarget(eNode* node) override { endAtNode(node); }
    void setLifeTime(float frames) override { setLife(frames); }
    void setArcValue(float value) override;

    bool isFree() const noexcept { return life <= FREE; }

    eRef<eTriMesh> mesh;
    eRef<eShaftElectricityModyfier> modifier;
    // The ends are held so that a node removed from the scene is never reached freed.
    eRef<eNode> startNode;
    eRef<eNode> endNode;
    ePoint3 endPoint{0.0f, 0.0f, 0.0f};
    float life = 0.0f;
    float lifeMax = 0.0f;
    eRef<eTransform> endXform;
    eRef<eNode> electricityCopy;
    eGroup* group = nullptr;
    float glow = 0.9f;

private:
    void restartCopy();
};

// The world position of a node: that of its nearest transform (itself included), else the origin.
ePoint3 shaftWorldPosition(const eNode* node);

// Lets the actor gadgets make bolts.
void installShaftLink();
// Lets the transform explosion make its sixteen strips.
void installExplosionShaftLink();
