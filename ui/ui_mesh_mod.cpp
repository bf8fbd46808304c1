/*
 * Turns gauge values such as a percentage, an angle or a cut into the vertices of small meshes. A
 * set is built once with its arrays sized and a strip laid over them, and later draws overwrite
 * those arrays in place. Before writing, each modifier fetches the arrays through helpers that
 * return null when the set is absent or too small, so a set of the wrong shape is skipped instead
 * of overrun. Except for the ring, which recomputes on every draw, a dirty flag gates the rewrite.
 */
#include "ui/ui_mesh_mod.h"

#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/procedural_quads.h"
#include "lang/random.h"

#include <cmath>
#include <iostream>

namespace {

constexpr float DEGREES_TO_RADIANS = 0.01745329f;
constexpr int QUAD = 4;

// The set's current positions when it holds at least n of them, else null.
e3fXArray* positionsOf(eGeoSet* set, int n) {
    if (!set)
        return nullptr;
    // Writes go to the copy the set names as current, which need not be copy 0.
    e3fXArray* points = set->points[set->currentCopy].get();
    return points && points->count >= n ? points : nullptr;
}

eGeoArray<ePoint4>* colorsOf(eGeoSet* set, int n) {
    eGeoArray<ePoint4>* colors = set ? set->colors.get() : nullptr;
    return colors && colors->count >= n ? colors : nullptr;
}

eGeoArray<ePoint2>* texCoordsOf(eGeoSet* set, int n) {
    eGeoArray<ePoint2>* coords = set ? set->texCoords[0].get() : nullptr;
    return coords && coords->count >= n ? coords : nullptr;
}

// One strip over n vertices at the origin, with the arrays asked for.
eRef<eGeoSet> newStripSet(int n, std::uint32_t arrays) {
    eRef<eGeoSet> set(new eGeoSet);
    set->setNumTexCoordArrays((arrays & eGeoSet::TEXCOORDS) ? 1 : 0);
    set->addArrays(arrays);
    set->setNumVertices(n);
    for (int i = 0; i < n; ++i)
        (*set->points[0])[i] = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
    // The strip array holds lengths, not indices: its single entry n makes all the vertices one
    // strip. The length is a ushort, so n must not exceed 65535.
    set->strips = new eGeoArray<ushort>(1);
    (*set->strips)[0] = ushort(n);
    return set;
}

// Corners come in strip order, two on one row and then two on the other, so the strip's triangles
// are 0-1-2 and 1-2-3. Listing them around the outline would fold the quad over itself.
void writeQuad(e3fXArray& points, const ePoint2* corners, float z = 0.0f) {
    for (int i = 0; i < QUAD; ++i)
        points[i] = ePoint4(corners[i].x, corners[i].y, z, 1.0f);
}

} // namespace

// Bar

int eBarMeshModyfier::setAnchored(int anchored) noexcept {
    const int previous = _anchored;
    _anchored = anchored;
    return previous;
}

ePoint2 eBarMeshModyfier::origin() const noexcept {
    return _anchored ? ePoint2(0.0f, 0.0f) : ePoint2(-_width * 0.5f, -_height * 0.5f);
}

// The four vertices still lie at the origin when the set is returned. Raising the dirty flag makes
// the first apply write the real corners and colours.
eRef<eGeoSet> eBarMeshModyfier::buildGeometry() {
    eRef<eGeoSet> set = newStripSet(QUAD, eGeoSet::POSITIONS | eGeoSet::COLORS);
    set->rebuildAABBTree();
    _dirty = true;
    return set;
}

void eBarMeshModyfier::apply(eGeoSet* geoSet) {
    e3fXArray* points = positionsOf(geoSet, QUAD);
    if (!_dirty || !points)
        return;
    const ePoint2 o = origin();
    // At 25 percent of a width of 128, f is 32; a centred bar then runs from x = -64 to -32. The
    // percentage is not clamped, so 150 would draw past the full width.
    const float f = _percentage * _width / 100.0f;
    const ePoint2 corners[QUAD] = {o, ePoint2(o.x + f, o.y), ePoint2(o.x, o.y + _height),
                                   ePoint2(o.x + f, o.y + _height)};
    writeQuad(*points, corners);
    writeColors(geoSet);
    _dirty = false;
}

void eBarMeshModyfier::writeColors(eGeoSet* geoSet) {
    eGeoArray<ePoint4>* colors = colorsOf(geoSet, QUAD);
    if (!colors)
        return;
    // The right edge's colour is mixed by the same percentage: at 25, red to green gives (0.75,
    // 0.25, 0, 1). The left edge stays A, and the vertex colours are blended between the two
    // edges.
    const float m = _percentage / 100.0f;
    const ePoint4& a = _colorA;
    const ePoint4& b = _colorB;
    const ePoint4 mix((1.0f - m) * a.x + m * b.x, (1.0f - m) * a.y + m * b.y, (1.0f - m) * a.z + m * b.z,
                      (1.0f - m) * a.w + m * b.w);
    const ePoint4 order[QUAD] = {a, mix, a, mix};
    for (int i = 0; i < QUAD; ++i)
        (*colors)[i] = order[i];
}

// Vertical bar

void eVerticalBarModifier::apply(eGeoSet* geoSet) {
    e3fXArray* points = positionsOf(geoSet, QUAD);
    if (!_dirty || !points)
        return;
    const ePoint2 o = origin();
    // Nothing to fill against: the bar stays empty rather than dividing by zero.
    const float share = _maximum != 0.0f ? _percentage / _maximum : 0.0f;
    if (_horizontal) {
        const float b = share * _width;
        const ePoint2 corners[QUAD] = {o, ePoint2(o.x + b, o.y), ePoint2(o.x, o.y + _height),
                                       ePoint2(o.x + b, o.y + _height)};
        writeQuad(*points, corners);
    } else {
        // With percentage 30, maximum 120 and height 48, the share is 0.25 and c is 12, so the
        // quad covers the rows from o.y - 12 to o.y.
        const float c = share * _height;
        const ePoint2 corners[QUAD] = {ePoint2(o.x, o.y - c), ePoint2(o.x + _width, o.y - c), o,
                                       ePoint2(o.x + _width, o.y)};
        writeQuad(*points, corners);
    }
    // The colour mix is inherited and still divides the percentage by 100, whatever the maximum
    // is.
    writeColors(geoSet);
    _dirty = false;
}

// Ring sector

eRef<eGeoSet> eCircularMeshModifier::buildGeometry() {
    _segments = SEGMENTS;
    // Each of the SEGMENTS + 1 spokes has one vertex per radius, which makes 34 vertices for 16
    // segments.
    const int n = 2 * SEGMENTS + 2;
    eRef<eGeoSet> set = newStripSet(n, eGeoSet::POSITIONS | eGeoSet::TEXCOORDS | eGeoSet::COLORS);
    for (int i = 0; i < n; ++i)
        (*set->colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    set->rebuildAABBTree();
    _dirty = true;
    return set;
}

void eCircularMeshModifier::apply(eGeoSet* geoSet) {
    const int n = 2 * _segments + 2;
    e3fXArray* points = positionsOf(geoSet, n);
    // The segment count is 0 until buildGeometry has run, so this check also keeps the step below
    // from dividing by zero.
    if (_segments <= 0 || !points)
        return;
    e3fXArray& p = *points;
    const float step = (_currentAngle - _startAngle) / float(_segments);
    for (int c = 0; c <= _segments; ++c) {
        // Sine gives x and cosine gives y, so 0 degrees points along +y and 90 along +x. Sweeping
        // from 0 to 90 in 16 segments steps by 5.625 degrees.
        const float theta = (_startAngle + step * float(c)) * DEGREES_TO_RADIANS;
        const float s = std::sin(theta);
        const float co = std::cos(theta);
        p[2 * c] = ePoint4(s * _firstRadius, co * _firstRadius, 0.0f, 1.0f);
        p[2 * c + 1] = ePoint4(s * _secondRadius, co * _secondRadius, 0.0f, 1.0f);
    }
    // The last even index is the first-radius vertex of the final spoke, p[32] for 16 segments.
    _endPoint = p[2 * _segments];
    if (_print) {
        // The stream is shared with the whole program, so its precision is put back after the line
        // is printed.
        const std::streamsize precision = std::cout.precision(3);
        std::cout << "first vertex: (" << p[0].x << "," << p[0].y << "), last vertex: (" << p[n - 1].x << ","
                  << p[n - 1].y << "), angles: " << _startAngle << ", " << _currentAngle << ", " << _endAngle
                  << "\n";
        std::cout.precision(precision);
    }
    eGeoArray<ePoint2>* coords = texCoordsOf(geoSet, n);
    if (!coords)
        return;
    // An empty angle range has no share to show: u stays 0.
    const float range = _endAngle - _startAngle;
    // The filled share of the range scales u, so a partly filled ring shows only the start of its
    // picture instead of squeezing all of it in. Both vertices of a spoke get the same u.
    const float d = range != 0.0f ? (_currentAngle - _startAngle) / range : 0.0f;
    const float e = float(2 * _segments + 1);
    (*coords)[0] = ePoint2(0.0f, 0.0f);
    (*coords)[1] = ePoint2(0.0f, 1.0f);
    for (int i = 2; i < n; ++i)
        (*coords)[i] = i % 2 == 0 ? ePoint2(d * float(i) / e, 0.0f) : ePoint2(d * float(i - 1) / e, 1.0f);
}

// Trivial bar

eRef<eGeoSet> eTrivialMeshModifier::buildGeometry() {
    return createQuadGeoSet(_width, _height, ePoint4(0.0f, 0.0f, 0.0f, 0.0f), true);
}

void eTrivialMeshModifier::apply(eGeoSet* geoSet) {
    e3fXArray* points = positionsOf(geoSet, QUAD);
    eGeoArray<ePoint2>* coords = texCoordsOf(geoSet, QUAD);
    if (!_dirty || _cut >= 0.98f || !points || !coords)
        return;
    // A cut of 0.25 on a height of 48 puts the top edge at y = 12 and v at 0.25. Moving both
    // together keeps the picture in place while its upper part disappears.
    const float top = _height * _cut;
    const ePoint2 corners[QUAD] = {ePoint2(0.0f, top), ePoint2(_width, top), ePoint2(0.0f, _height),
                                   ePoint2(_width, _height)};
    writeQuad(*points, corners);
    const ePoint2 uv[QUAD] = {ePoint2(0.0f, _cut), ePoint2(1.0f, _cut), ePoint2(0.0f, 1.0f),
                              ePoint2(1.0f, 1.0f)};
    for (int i = 0; i < QUAD; ++i)
        (*coords)[i] = uv[i];
    _dirty = false;
}

// Textured bar

eTexturedBarModifier::eTexturedBarModifier(const eTexturedBarModifier& source, eCloner& cloner)
    : eUIModifierBase(source, cloner), _dirty(source._dirty), _position(source._position),
      _width(source._width), _height(source._height), _percentage(source._percentage), _frozen(0) {}

eRef<eGeoSet> eTexturedBarModifier::buildGeometry() {
    eRef<eGeoSet> set = newStripSet(QUAD, eGeoSet::POSITIONS | eGeoSet::TEXCOORDS | eGeoSet::COLORS);
    set->rebuildAABBTree();
    // Filled here directly, so the set has its proper shape even when the modifier is frozen and
    // apply does nothing.
    fill(set.get());
    for (int i = 0; i < QUAD; ++i)
        (*set->colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    _dirty = true;
    return set;
}

void eTexturedBarModifier::apply(eGeoSet* geoSet) {
    // A frozen bar keeps its dirty flag, so a percentage set meanwhile appears on the first draw
    // after it is released.
    if (!_dirty || _frozen)
        return;
    fill(geoSet);
    _dirty = false;
}

void eTexturedBarModifier::fill(eGeoSet* geoSet) const {
    e3fXArray* points = positionsOf(geoSet, QUAD);
    eGeoArray<ePoint2>* coords = texCoordsOf(geoSet, QUAD);
    if (!points || !coords)
        return;
    const float p = _percentage / 100.0f;
    const float left = _position.x - _width * 0.5f;
    const float top = _position.y - _height * 0.5f;
    // The left edge stays put and only the right one moves. At 25 percent of 128 around x = 0 the
    // quad spans -64 to -32 with u from 0 to 0.25, so the picture is cut, not squeezed.
    const float right = left + _width * p;
    const ePoint2 corners[QUAD] = {ePoint2(left, top + _height), ePoint2(right, top + _height),
                                   ePoint2(left, top), ePoint2(right, top)};
    writeQuad(*points, corners, _position.z);
    const ePoint2 uv[QUAD] = {ePoint2(0.0f, 0.0f), ePoint2(p, 0.0f), ePoint2(0.0f, 1.0f), ePoint2(p, 1.0f)};
    for (int i = 0; i < QUAD; ++i)
        (*coords)[i] = uv[i];
}

// Fan

void eFanMeshModyfier::apply(eGeoSet* geoSet) {
    const int n = 3 * _segments;
    e3fXArray* points = positionsOf(geoSet, n);
    if (!_dirty || _segments <= 0 || !points)
        return;
    writeColors(geoSet);
    const double step = double(_angle) / double(_segments);
    auto at = [&](int k) {
        // Adding half a turn and negating the cosine gives x = -sin and y = cos of the swept
        // angle: k = 0 lies at +y and 90 degrees at -x.
        const float a = float(step * double(k) * double(DEGREES_TO_RADIANS) + M_PI);
        return ePoint4(std::sin(a) * _radius, -std::cos(a) * _radius, 0.0f, 1.0f);
    };
    e3fXArray& p = *points;
    for (int i = 0; i < _segments; ++i) {
        p[3 * i] = ePoint4(0.0f, 0.0f, 0.0f, 1.0f);
        // The later spoke comes before the earlier one in each triangle; swapping them would
        // reverse the winding.
        p[3 * i + 1] = at(i + 1);
        p[3 * i + 2] = at(i);
    }
    _dirty = false;
}

void eFanMeshModyfier::writeColors(eGeoSet* geoSet) {
    const int n = 3 * _segments;
    eGeoArray<ePoint4>* colors = colorsOf(geoSet, n);
    if (!colors)
        return;
    // At 90 degrees x is 0.25, so the whole fan takes one colour a quarter of the way from A to B,
    // with alpha mixed linearly.
    const float x = _angle / 360.0f;
    const float alpha = (1.0f - x) * _alphaA + x * _alphaB;
    const ePoint3 c = lerpColorHSV(_colorA, _colorB, x);
    for (int i = 0; i < n; ++i)
        (*colors)[i] = ePoint4(c.x, c.y, c.z, alpha);
}
