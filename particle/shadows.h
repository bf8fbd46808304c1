// The nodes of the stencil shadow pass: eSimpleShadow draws a built volume twice into the stencil
// (front faces counting up, back faces down, where the volume lies behind the visible surface),
// eShadowVolume builds its volume from a mesh each frame, and eShadowCtrl is the pair of markers
// around the pass: the begin marker sets the pass's states, the end marker puts them back and
// darkens every pixel whose stencil is not zero, when a volume was drawn. Markers out of order
// are fatal. Main thread only; the pass state is process-wide (shadowBuffer).
#pragma once

#include "engine/scene/core/node.h"
#include "engine/scene/geometry/volume_data.h"
#include "lang/math/matrix4.h"
#include "lang/ref.h"
#include "particle/shadow_volume.h"

#include <vector>

class eGeoSet;
class eMaterial;
class eModifier;
class eTriMesh;

class eSimpleShadow : public eNode {
    E_CLASS(eSimpleShadow)

    eSimpleShadow();

    // Counts the volume as drawn, then draws it into the stencil between beginVolume and
    // endVolume.
    void draw(eSceneDraw& context) override;
    // Centred at the origin, radius 1,000,000: never culled.
    void computeBound() override;

    // One triangle strip through the points, taken alternately from both ends of the list (from
    // the back first unless reversed).
    virtual void drawConvexPolygon(const ePoint3* points, int count, bool reversed);
    // Fills the shadow buffer.
    virtual void buildVolume(eSceneDraw& context) = 0;
    virtual void beginVolume(eSceneDraw& context);
    virtual void endVolume(eSceneDraw& context);
};

class eShadowVolume : public eSimpleShadow {
    E_CLASS(eShadowVolume)

    // An empty volume.
    eShadowVolume();
    // The volume of a mesh node: the node's set (made its own when shared) with its adjacency; the
    // node only feeds the volume and is hidden.
    explicit eShadowVolume(eTriMesh* mesh);

    void computeBound() override;
    // The camera-space extrusion of the mesh from the shared light, clipped to the view.
    void buildVolume(eSceneDraw& context) override;
    // meshToView from the mesh's world transform and the view; the identity on the matrix stack.
    void beginVolume(eSceneDraw& context) override;
    void endVolume(eSceneDraw& context) override;

    eRef<eGeoSet> shadowMesh;
    eRef<eTriMesh> meshNode;
    eMatrix4 meshToView = eMatrix4::identity();
    std::vector<eVolumeTri> volumeData;
    eRef<eModifier> meshModifier;
    // Its last extrusion, reused while nothing it was made from moves.
    eShadowVolumeCache extrusion;
};

class eShadowCtrl : public eNode {
    E_CLASS(eShadowCtrl)

    // An end marker without a material.
    eShadowCtrl();
    // begin: "bgnShadowPass" with its own material; otherwise "endShadowPass". Both draw in pass 1.
    explicit eShadowCtrl(bool begin);

    void draw(eSceneDraw& context) override;
    void computeBound() override;

    bool isBegin() const noexcept { return _begin; }

private:
    void drawBegin(eSceneDraw& context);
    void drawEnd(eSceneDraw& context);

    bool _begin = false;
    eRef<eMaterial> _material;
};
