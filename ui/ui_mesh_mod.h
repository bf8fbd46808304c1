// Gauges drawn as meshes: modifiers that rewrite the positions, colours and texture coordinates of
// small quad, fan and ring meshes before each draw, from a percentage, an angle and colours. Most
// rewrite only while their dirty flag is set and clear it, so a parameter change costs one
// rewrite on the next draw. buildGeometry makes a set of the shape the modifier writes; a set
// without the arrays or vertices a modifier writes is left alone. Main thread only.
#pragma once

#include "engine/scene/nodes/modifier.h"
#include "lang/math/point.h"
#include "lang/ref.h"

#include <cstdint>

class eGeoSet;

class eUIModifierBase : public eModifier {
    E_CLASS(eUIModifierBase)

    eUIModifierBase() = default;
    eUIModifierBase(const eUIModifierBase& source, eCloner& cloner) : eModifier(source, cloner) {}

    // A new set of the shape this modifier writes.
    virtual eRef<eGeoSet> buildGeometry() = 0;
};

// A horizontal bar filled to a percentage of its width; its left edge keeps colour A, its right
// edge moves from A towards B as it fills.
class eBarMeshModyfier : public eUIModifierBase {
    E_CLASS(eBarMeshModyfier)

    eRef<eGeoSet> buildGeometry() override;
    void apply(eGeoSet* geoSet) override;
    virtual void writeColors(eGeoSet* geoSet);

    void setColorA(float r, float g, float b, float a) noexcept { _colorA = ePoint4(r, g, b, a); }
    void setColorB(float r, float g, float b, float a) noexcept { _colorB = ePoint4(r, g, b, a); }
    // The previous value.
    int setAnchored(int anchored) noexcept;
    // Marks the bar for one rewrite on the next draw.
    void setPercentage(float percentage) noexcept {
        _percentage = percentage;
        _dirty = true;
    }
    void setSize(float width, float height) noexcept {
        _width = width;
        _height = height;
        _dirty = true;
    }
    bool isDirty() const noexcept { return _dirty; }

protected:
    // The bar's top-left corner: the origin when anchored, else the bar is centred on it.
    ePoint2 origin() const noexcept;

    bool _dirty = true;
    float _width = 128.0f;
    float _height = 48.0f;
    std::int32_t _anchored = 0;
    float _percentage = 0.0f;
    ePoint4 _colorA{1.0f, 0.0f, 0.0f, 1.0f};
    ePoint4 _colorB{0.0f, 1.0f, 0.0f, 1.0f};
};

// A bar that fills upwards from its origin's row (or rightwards when horizontal) to percentage /
// maximum of its height (width). A maximum of 0 draws it empty.
class eVerticalBarModifier : public eBarMeshModyfier {
    E_CLASS(eVerticalBarModifier)

    void apply(eGeoSet* geoSet) override;

    void setHorizontal(bool horizontal) noexcept { _horizontal = horizontal; }
    void setMaximum(float maximum) noexcept { _maximum = maximum; }

private:
    bool _horizontal = false;
    float _maximum = 0.0f;
};

// A ring sector from the start angle to the current angle between two radii, rewritten on every
// draw. Angles are degrees, 0 along +y, growing towards +x.
class eCircularMeshModifier : public eBarMeshModyfier {
    E_CLASS(eCircularMeshModifier)

    static constexpr int SEGMENTS = 16;

    eRef<eGeoSet> buildGeometry() override;
    void apply(eGeoSet* geoSet) override;

    void setRadii(float second, float first) noexcept {
        _secondRadius = second;
        _firstRadius = first;
    }
    void setAngleRange(float start, float end) noexcept {
        _startAngle = start;
        _endAngle = end;
    }
    void setAngle(float angle) noexcept { _currentAngle = angle; }
    void setPrint(bool print) noexcept { _print = print; }
    // The first-radius vertex at the current angle, as of the last draw.
    ePoint3 getEndPoint() const noexcept { return ePoint3(_endPoint.x, _endPoint.y, _endPoint.z); }
    int segments() const noexcept { return _segments; }

private:
    std::int32_t _segments = 0;
    float _secondRadius = 0.0f;
    float _firstRadius = 0.0f;
    float _startAngle = 0.0f;
    float _endAngle = 0.0f;
    float _currentAngle = 0.0f;
    ePoint4 _endPoint{0.0f, 0.0f, 0.0f, 0.0f};
    bool _print = false;
};

// A quad that shows the part of its picture below the cut (a fraction of its height).
class eTrivialMeshModifier : public eUIModifierBase {
    E_CLASS(eTrivialMeshModifier)

    eRef<eGeoSet> buildGeometry() override;
    // Nothing while the cut is 0.98 or more.
    void apply(eGeoSet* geoSet) override;

    void setCut(float cut) noexcept {
        _cut = cut;
        _dirty = true;
    }
    void setSize(float width, float height) noexcept {
        _width = width;
        _height = height;
    }
    bool isDirty() const noexcept { return _dirty; }

private:
    bool _dirty = true;
    float _width = 128.0f;
    float _height = 48.0f;
    float _cut = 1.0f;
};

// A bar centred on its position that shows the left part of its picture, unstretched.
class eTexturedBarModifier : public eUIModifierBase {
    E_CLASS(eTexturedBarModifier)

    eTexturedBarModifier() = default;
    // The parameters; the copy is not frozen.
    eTexturedBarModifier(const eTexturedBarModifier& source, eCloner& cloner);
    eObject* clone(eCloner& cloner) override { return new eTexturedBarModifier(*this, cloner); }

    eRef<eGeoSet> buildGeometry() override;
    // Nothing while frozen.
    void apply(eGeoSet* geoSet) override;

    void setPercentage(float percentage) noexcept {
        _percentage = percentage;
        _dirty = true;
    }
    void setPosition(float x, float y, float z) noexcept { _position = ePoint3(x, y, z); }
    void setSize(float width, float height) noexcept {
        _width = width;
        _height = height;
    }
    void setFrozen(bool frozen) noexcept { _frozen = frozen ? 1 : 0; }
    bool isFrozen() const noexcept { return _frozen != 0; }
    bool isDirty() const noexcept { return _dirty; }
    float percentage() const noexcept { return _percentage; }

private:
    void fill(eGeoSet* geoSet) const;

    bool _dirty = true;
    ePoint3 _position{0.0f, 0.0f, 0.0f};
    float _width = 128.0f;
    float _height = 48.0f;
    float _percentage = 100.0f;
    std::int32_t _frozen = 0;
};

// A pie of triangles from the origin, swept by the angle (degrees) from +y towards -x; its colour
// moves from A to B (through hue, saturation and value) as the angle goes to 360.
class eFanMeshModyfier : public eModifier {
    E_CLASS(eFanMeshModyfier)

    void apply(eGeoSet* geoSet) override;
    virtual void writeColors(eGeoSet* geoSet);

    void setAngle(float angle) noexcept {
        _angle = angle;
        _dirty = true;
    }
    void setColorA(float r, float g, float b, float alpha) noexcept {
        _colorA = ePoint3(r, g, b);
        _alphaA = alpha;
        _dirty = true;
    }
    void setColorB(float r, float g, float b, float alpha) noexcept {
        _colorB = ePoint3(r, g, b);
        _alphaB = alpha;
        _dirty = true;
    }
    void setSegments(int segments) noexcept { _segments = segments; }
    void setRadius(float radius) noexcept { _radius = radius; }
    bool isDirty() const noexcept { return _dirty; }

private:
    std::int32_t _segments = 32;
    float _angle = 0.0f;
    float _radius = 51.2f;
    ePoint3 _colorA{0.0f, 1.0f, 0.1f};
    float _alphaA = 1.0f;
    ePoint3 _colorB{1.0f, 0.0f, 0.0f};
    float _alphaB = 1.0f;
    bool _dirty = true;
};
