// eBezierSplineNode: the scene node that carries a level's splines (the first one answers every
// query; the bounds take them all) in node space or, through the parent transform's world
// transform, in world space. ePathConstrainCtrl places an object on such a node at the spline
// parameter a float controller gives. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/anim/spline3d.h"
#include "engine/scene/core/node.h"
#include "lang/array.h"
#include "lang/ref.h"

class eBezierSplineNode : public eNode {
    E_CLASS(eBezierSplineNode)

    static constexpr std::uint32_t SPLINE_NODE_FLAG = 0x40000000;

    eBezierSplineNode();
    explicit eBezierSplineNode(const eString& name, eGroup* parent = nullptr);
    // The node's copy sharing the splines.
    eBezierSplineNode(const eBezierSplineNode& source, eCloner& cloner);

    // The node's form, then the spline count and one reference per spline.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eBezierSplineNode(*this, cloner); }
    void dump(std::ostream& os, int indent) override;
    // While the current scene's spline debug drawing is on: each spline as a line through seven
    // points per segment, and each named knot as its 1-based number, its name and a sphere.
    void draw(eSceneDraw& context) override;
    // The sphere around the union of every spline's knots.
    void computeBound() override;

    // Without a spline (or one with too few knots) the node's origin and no tangent.
    ePoint3 getLocalPoint(float t);
    ePoint3 getLocalTangent(float t);
    ePoint3 getWorldPoint(float t);
    ePoint3 getWorldTangent(float t);
    // The name of the knot passed between the two parameters, empty when none was.
    eString getNaviPoint(float previousT, float currentT);
    // The parameter whose point lies `distance` (straight, or in the X-Y plane) from the point at
    // t, forward or backward by the sign; the point goes to `point` when found.
    float integrate(float t, float distance, ePoint3& point, float tolerance, bool horizontal);
    // The parameter nearest the world point, by bisection.
    float findParameter(const ePoint3& target, float tolerance, bool alongTangent);

    eArray<eRef<eSpline3D>>& splines() noexcept { return _splines; }
    // The first spline, warning once per run when a node has none.
    eSpline3D* spline();

private:
    eArray<eRef<eSpline3D>> _splines;
};

class ePathConstrainCtrl : public eCtrl<ePoint3> {
    E_CLASS(ePathConstrainCtrl)

    ePathConstrainCtrl() noexcept = default;
    ePathConstrainCtrl(eBezierSplineNode* path, eCtrl<float>* percent) : _path(path), _percent(percent) {}

    // The references path and percent.
    void serialize(Archive& archive) override;
    void dump(std::ostream& os, int indent) override;
    bool isAnimated() override { return true; }

    // The path's local point at the percent's value (NaN, with a warning once per run, counts as 0).
    ePoint3 evaluate(float frame) override;
    using eCtrl<ePoint3>::evaluate;

    eBezierSplineNode* getPath() const noexcept { return _path; }
    eCtrl<float>* percent() const noexcept { return _percent; }

private:
    eRef<eBezierSplineNode> _path;
    eRef<eCtrl<float>> _percent;
};
