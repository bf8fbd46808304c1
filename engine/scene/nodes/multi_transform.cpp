/*
 * Draws one mesh many times from a list of packed transforms, sent in batches to an installed
 * drawer. computeBound turns the child's bound into a prototype sphere and a bound over the
 * instances; draw then unpacks each entry, culls it, fades it, sways it and passes it on. prepare
 * computes the bound and freezes it, so it belongs after the instances are set. Without a drawer,
 * or with a child count other than one, nothing is drawn.
 */
#include "engine/scene/nodes/multi_transform.h"

#include "engine/material/material.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/archive.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/boxes.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eMultiTransform, eGroup, eCreate<eMultiTransform>, eMultiTransform::meta);

namespace {

// Not owned; null until setMultiTransformDrawer is called, so it is tested before use.
eMultiTransformDrawer* theDrawer = nullptr;

// Sixteen four-byte floats: the size of one list element given to serializeCount.
constexpr int MATRIX_BYTES = 64;

// Every triangle mesh of a subtree.
template <class Visit>
class MeshWalk final : public eTraverseAction {
public:
    explicit MeshWalk(Visit visit) : _visit(visit) {}
    int visit(eNode* node) override {
        if (node->isKindOf(&eTriMesh::typeInfo))
            _visit(static_cast<eTriMesh*>(node));
        return 0;
    }

private:
    Visit _visit;
};

template <class Visit>
void forEachMesh(eNode* root, Visit visit) {
    MeshWalk<Visit> walk(visit);
    root->traverse(walk);
}

void serializeFloats(Archive& archive, float* first, int count) {
    for (int i = 0; i < count; ++i)
        archive.serialize(first[i]);
}

// Matrices of old archives: read and handed on one by one.
template <class Use>
void readMatrixList(Archive& archive, Use use) {
    std::int32_t count = 0;
    archive.serializeCount(count, MATRIX_BYTES);
    for (int i = 0; i < count; ++i) {
        eMatrix4 matrix;
        serializeFloats(archive, matrix.m, 16);
        use(matrix);
    }
}

// 2s² below one half, then 1 - 2(1 - s)².
float easeInOut(float s) {
    // The halves meet at 0.5: s 0.25 gives 0.125 and 0.75 gives 0.875, while 0 and 1 stay as they
    // are.
    return s < 0.5f ? 2.0f * s * s : 1.0f - 2.0f * (1.0f - s) * (1.0f - s);
}

float swayWave(float angle) {
    // The sum repeats every full turn of the angle, and its size cannot exceed 1.35.
    return std::sin(angle) + 0.25f * std::sin(2.0f * angle) + 0.1f * std::sin(4.0f * angle);
}

float rowLength(const eMatrix4& matrix, int row) {
    const float* r = matrix[row];
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
}

} // namespace

void setMultiTransformDrawer(eMultiTransformDrawer* drawer) {
    theDrawer = drawer;
}

// Finds, for opaque and for blended meshes apart, the single material they share. A slot ends null
// when its meshes differ, when a material has more than one layer, or when there is no such mesh.
eUniqueMaterials collectUniqueMaterials(eNode* node) {
    eUniqueMaterials found;
    bool opaqueAmbiguous = false;
    bool blendedAmbiguous = false;
    forEachMesh(node, [&](eTriMesh* mesh) {
        eMaterial* material = mesh->getMaterial();
        if (!material)
            return;
        bool blended = material->isTransparent();
        eMaterial*& slot = blended ? found.blended : found.opaque;
        bool& ambiguous = blended ? blendedAmbiguous : opaqueAmbiguous;
        if ((slot && slot != material) || material->layers.count() > 1)
            ambiguous = true;
        slot = material;
    });
    // Cleared only after the walk: a slot emptied during it would be filled by the next mesh, so
    // materials A, B, B would end with B looking unique.
    if (opaqueAmbiguous)
        found.opaque = nullptr;
    if (blendedAmbiguous)
        found.blended = nullptr;
    return found;
}

// The material members are left out, so a clone needs prepare and findMaterials run on it as well.
eMultiTransform::eMultiTransform(const eMultiTransform& source, eCloner& cloner)
    : eGroup(source, cloner), _instances(source._instances), _protoSphere(source._protoSphere),
      _instanceRadius(source._instanceRadius), _fadeStart(source._fadeStart), _fadeRange(source._fadeRange),
      _swayFactor(source._swayFactor), _texGenOrigin(source._texGenOrigin), _texGenU(source._texGenU),
      _texGenV(source._texGenV) {}

eMultiTransform::~eMultiTransform() = default;

void eMultiTransform::serialize(Archive& archive) {
    eGroup::serialize(archive);
    if (archive.version() < PACKED_VERSION) {
        // Old archives hold a matrix list here that is read only to get past it. Writing in that
        // layout puts a zero count in its place.
        if (archive.isReading()) {
            readMatrixList(archive, [](const eMatrix4&) {});
        } else {
            std::int32_t none = 0;
            archive.serialize(none);
        }
    }
    // Points are passed by the address of their first float, so their components must lie next to
    // each other in memory.
    serializeFloats(archive, &_protoSphere.centre.x, 3);
    archive.serialize(_protoSphere.radius);
    archive.serialize(_instanceRadius);
    archive.serializeRef(_material);
    archive.serialize(_fadeStart);
    archive.serialize(_fadeRange);
    archive.serialize(_swayFactor);
    serializeFloats(archive, &_texGenOrigin.x, 4);
    serializeFloats(archive, &_texGenU.x, 4);
    serializeFloats(archive, &_texGenV.x, 4);
    if (archive.version() >= PACKED_VERSION) {
        std::int32_t count = std::int32_t(_instances.size());
        archive.serializeCount(count, int(sizeof(ePackedTransform)));
        if (archive.isReading())
            _instances.assign(std::size_t(count), ePackedTransform{});
        // The transforms go through as raw bytes, which makes the size and layout of
        // ePackedTransform part of the file format.
        if (count > 0)
            archive.serializeBytes(_instances.data(), count * int(sizeof(ePackedTransform)));
        return;
    }
    if (archive.isReading()) {
        _instances.clear();
        readMatrixList(archive, [this](const eMatrix4& matrix) {
            _instances.push_back(ePackedTransform::pack(matrix));
        });
        return;
    }
    // Written for an old reader: the instances as matrices.
    std::int32_t count = std::int32_t(_instances.size());
    archive.serialize(count);
    for (ePackedTransform& packed : _instances) {
        eMatrix4 matrix = packed.unpack();
        serializeFloats(archive, matrix.m, 16);
    }
}

void eMultiTransform::setInstanceCount(int count) {
    // Added entries start as the identity, kept ones are untouched, and a negative count empties
    // the list.
    _instances.resize(std::size_t(std::max(count, 0)), ePackedTransform::identity());
    markBoundDirty();
}

void eMultiTransform::setInstance(int index, const eMatrix4& matrix) {
    if (index < 0 || index >= int(_instances.size()))
        eErrorf("eMultiTransform '%s': instance %i set, but the node has %i.", getName().c_str(), index,
                int(_instances.size()));
    markBoundDirty();
    _instances[std::size_t(index)] = ePackedTransform::pack(matrix);
}

eMatrix4 eMultiTransform::getInstance(int index) const {
    if (index < 0 || index >= int(_instances.size()))
        eErrorf("eMultiTransform '%s': instance %i read, but the node has %i.", getName().c_str(), index,
                int(_instances.size()));
    return _instances[std::size_t(index)].unpack();
}

void eMultiTransform::setFade(float start, float range) noexcept {
    _fadeStart = start;
    _fadeRange = range;
}

void eMultiTransform::setTexGen(const ePoint4& origin, const ePoint4& u, const ePoint4& v) noexcept {
    _texGenOrigin = origin;
    _texGenU = u;
    _texGenV = v;
}

void eMultiTransform::prepare() {
    forEachMesh(this, [](eTriMesh* mesh) {
        if (eGeoSet* set = mesh->getGeoSet())
            set->flags |= eGeoSet::INSTANCED;
    });
    // A bound frozen by an earlier call is released and marked dirty, so that the block below
    // computes it anew from the present instances.
    if (hasFlags(STATIC_BOUND)) {
        setStaticBound(false);
        markBoundDirty();
    }
    if (hasFlags(BOUND_DIRTY)) {
        computeBound();
        setFlags(BOUND_DIRTY, false);
    }
    // Copied before the static flag changes, so the sphere put back is the one just computed.
    eSphere frozen = _bound;
    setStaticBound(true);
    setBoundSphere(frozen.centre, frozen.radius);
    // A new material is made on each call and replaces the one held before, including one read
    // from an archive.
    _material = new eMaterial();
    _material->materialState = new eMaterialState();
    _material->materialState->setA3D(true);
    _material->prepare();
}

void eMultiTransform::findMaterials() {
    eUniqueMaterials found = collectUniqueMaterials(this);
    _opaqueMaterial = found.opaque;
    _blendedMaterial = found.blended;
}

void eMultiTransform::registerObject() {
    eNode::registerObject();
    // The effect is assigned only here, so the drawer has to be installed before the node is
    // registered.
    if (childCount() > 0 && child(0)->isKindOf(&eTriMesh::typeInfo) && theDrawer)
        theDrawer->assignEffect(static_cast<eTriMesh*>(child(0)));
}

void eMultiTransform::computeBound() {
    eGroup::computeBound();
    // A negative radius means an empty bound; the prototype sphere and instance radius then keep
    // their former values.
    if (_bound.radius < 0.0f)
        return;
    _protoSphere = _bound;
    float largestScale = 0.0f;
    // The box starts inverted, the usual mark of an empty one. With no instances its centre works
    // out as the origin.
    eBox3 box(ePoint3(1.0f, 1.0f, 1.0f), ePoint3(-1.0f, -1.0f, -1.0f));
    // Kept for a second pass: the merged sphere's centre is known only once the box has taken in
    // every instance.
    std::vector<eSphere> spheres;
    spheres.reserve(_instances.size());
    for (const ePackedTransform& packed : _instances) {
        eMatrix4 m = packed.unpack();
        // The longest of the first three rows stands for the scale, so rows of length 1, 1 and 2
        // double the radius.
        float s = std::max({rowLength(m, 0), rowLength(m, 1), rowLength(m, 2)});
        largestScale = std::max(largestScale, s);
        eSphere sphere(m.transformPoint(_protoSphere.centre), _protoSphere.radius * s);
        box.mergeSphere(sphere);
        spheres.push_back(sphere);
    }
    // The box's centre stays; without instances the bound is empty.
    eSphere merged((box.minimum + box.maximum) * 0.5f, spheres.empty() ? -1.0f : 0.0f);
    for (const eSphere& sphere : spheres)
        merged.merge(sphere);
    _bound = merged;
    _instanceRadius = _protoSphere.centre.length() * largestScale + _protoSphere.radius;
}

void eMultiTransform::draw(eSceneDraw& context) {
    if (!(drawSwitches() & DRAW_SWITCH_MULTI_TRANSFORMS) || childCount() != 1 || _instances.empty() ||
        !theDrawer)
        return;
    if (!child(0)->isKindOf(&eTriMesh::typeInfo))
        return;
    auto* mesh = static_cast<eTriMesh*>(child(0));
    const float start = _fadeStart * theDrawer->fadeStartScale();
    const float far = start + _fadeRange;

    // The texture-generation vectors double as the node's ground extent. With the origin at 0, u
    // (100, 0) and v (0, 100), the centre is (50, 50) and the radius about 70.7; the node is
    // skipped when the eye is farther from that centre, in x and y, than the radius plus far.
    const float halfX = 0.5f * (_texGenU.x + _texGenV.x);
    const float halfY = 0.5f * (_texGenU.y + _texGenV.y);
    if (context.observer) {
        const ePoint3& eye = context.observer->getPosition();
        float dx = eye.x - (_texGenOrigin.x + halfX);
        float dy = eye.y - (_texGenOrigin.y + halfY);
        if (std::sqrt(dx * dx + dy * dy) > std::sqrt(halfX * halfX + halfY * halfY) + far)
            return;
    }
    // When begin refuses, end is not called; once it accepts, there is no early return before end.
    if (!theDrawer->begin(context, *this, mesh))
        return;

    const bool wholeNodeInside = context.cullState == eSceneDraw::INSIDE;
    const float w = _swayFactor;
    // Factors 1 and 0.5 both give about 0.0785, as the second is doubled, but the amplitude grows
    // from 0.11 to 0.22. For factor 0 the amplitude only avoids a division by zero, since the sway
    // below is skipped.
    float frequency = w * 3.0f * 3.1415927f / 120.0f;
    if (w < 0.9f)
        frequency *= 2.0f;
    const float amplitude = w != 0.0f ? 0.11111111f / w : 1.0f;
    const float phase = frequency * context.time;
    const eMatrix4 top = context.getTopMatrix();

    int batch = 0;
    for (const ePackedTransform& packed : _instances) {
        ePoint3 p = packed.unpackPosition();
        ePoint3 v = top.transformPoint(p);
        // In view space the camera looks along negative z, so the negated value is the distance
        // ahead of it.
        float depth = -v.z;
        if (depth >= far)
            continue;
        if (!wholeNodeInside) {
            bool outside = false;
            for (int plane = 0; plane < 4 && !outside; ++plane) {
                const ePlane& side = context.frustumPlanes[plane];
                // One plane is enough to drop an instance: with a radius of 5, a signed distance
                // of -6 is out and -4 stays.
                outside = side.normal.dot(v) + side.d < -_instanceRadius;
            }
            if (outside)
                continue;
        }
        eMatrix4 m = packed.unpack();
        if (depth > start)
            m[2][2] *= easeInOut(std::min((far - depth) / _fadeRange, 1.0f));
        if (w != 0.0f) {
            // These entries are replaced, not added to, so any tilt stored there is lost while
            // swaying. The position enters the angle so that instances standing apart move out of
            // step.
            m[2][0] = amplitude * swayWave(0.0109375f * p.x - phase);
            m[2][1] = amplitude * swayWave(0.0109375f * p.y - phase);
        }
        theDrawer->setInstance(batch, top * m);
        // A full batch is drawn at once and its slots are filled again from 0; the rest goes out
        // after the loop.
        if (++batch == BATCH_SIZE) {
            theDrawer->drawBatch(mesh, batch);
            batch = 0;
        }
    }
    if (batch > 0)
        theDrawer->drawBatch(mesh, batch);
    theDrawer->end(context);
}

int eMultiTransform::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "parseOption" && msg->isKindOf(&eRefMsg::typeInfo)) {
        eRefCounter* option = static_cast<eRefMsg*>(msg)->object();
        if (option && option->isKindOf(&eString2::typeInfo) &&
            static_cast<eString2*>(option)->getValue() == "-nomx") {
            // This is the switch draw tests first, and it is not tied to one node, so the option
            // stops all nodes of this class from drawing.
            setDrawSwitch(DRAW_SWITCH_MULTI_TRANSFORMS, false);
            return 1;
        }
    }
    return eGroup::meta(object, msg);
}
