/*
 * Blends two stored vertex shapes into a geometry set's current positions and normals. apply asks
 * the index controller for two targets and a weight, falls back on the blink timer when it gets no
 * answer, and writes only once the targets are known to fit the vertex count. The timer and its
 * last-seen frame and time live in the modifier, so several meshes drawn with it in one frame
 * advance it once.
 */
#include "engine/scene/nodes/morpher_mod.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "lang/archive.h"
#include "lang/random.h"
#include "lang/registration.h"

#include <algorithm>
#include <cmath>
#include <vector>

E_TABLE_CLASS_RECORD(eMorpherTarget, eRefCounter, eCreate<eMorpherTarget>, noMsgHandler);
E_TABLE_CLASS_RECORD(eMorpherMod, eModifier, eCreate<eMorpherMod>, noMsgHandler);

namespace {

std::int32_t liveMorphers = 0;

constexpr float PI = 3.14159265358979f;
constexpr float BLINK_LENGTH = 5.0f;

bool sameArrays(const e3fXArray* a, const e3fXArray* b) {
    // Two nulls are equal; a null and an array are not, even when the array is empty.
    if (!a || !b)
        return a == b;
    if (a->count != b->count)
        return false;
    for (int i = 0; i < a->count; ++i) {
        const ePoint4& p = a->data[i];
        const ePoint4& q = b->data[i];
        if (std::fabs(p.x - q.x) > 1e-6f || std::fabs(p.y - q.y) > 1e-6f || std::fabs(p.z - q.z) > 1e-6f ||
            std::fabs(p.w - q.w) > 1e-6f)
            return false;
    }
    return true;
}

int countOf(const e3fXArray* array) {
    // Null counts as no elements, so a target lacking an array mismatches any set that has
    // vertices.
    return array ? array->count : 0;
}

// w exactly 0 copies a and exactly 1 copies b, so a face at rest shows its first target bit for bit.
void blendInto(e3fXArray* destination, const e3fXArray* a, const e3fXArray* b, float w, int n) {
    if (w == 0.0f) {
        std::copy(a->data, a->data + n, destination->data);
    } else if (w == 1.0f) {
        std::copy(b->data, b->data + n, destination->data);
    } else {
        // Linear per component: from 2 to 6 at w 0.25 gives 3. w is not clamped here, so a weight
        // outside 0 to 1 extrapolates.
        for (int i = 0; i < n; ++i) {
            const ePoint4& p = a->data[i];
            const ePoint4& q = b->data[i];
            destination->data[i] = ePoint4(p.x + (q.x - p.x) * w, p.y + (q.y - p.y) * w,
                                           p.z + (q.z - p.z) * w, p.w + (q.w - p.w) * w);
        }
    }
}

} // namespace

void eMorpherTarget::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializeRef(normals);
    archive.serializeRef(positions);
}

bool eMorpherTarget::equals(eRefCounter* other) {
    if (!other || !other->isKindOf(&typeInfo))
        return false;
    auto* target = static_cast<eMorpherTarget*>(other);
    return sameArrays(normals, target->normals) && sameArrays(positions, target->positions);
}

std::int32_t eMorpherMod::instanceCount() noexcept {
    return liveMorphers;
}

eMorpherMod::eMorpherMod() {
    ++liveMorphers;
}

eMorpherMod::eMorpherMod(const eMorpherMod& source, eCloner& cloner) : eModifier(source, cloner) {
    ++liveMorphers;
    _targets.reserve(source._targets.count());
    for (const eRef<eMorpherTarget>& target : source._targets)
        _targets.pushRef(target);
}

eMorpherMod::~eMorpherMod() {
    --liveMorphers;
}

void eMorpherMod::serialize(Archive& archive) {
    eModifier::serialize(archive);
    archive.serializeArray(_targets);
    eMultiBlockIndexCtrl* ctrl = _indexCtrl;
    archive.serializeTypedPointer(ctrl);
    if (archive.isReading()) {
        _indexCtrl = ctrl;
        // The blink interval and timer are not stored. Resetting the last-seen values lets the
        // first draw after loading count as a new frame.
        lastDrawFrame = -1;
        lastSceneTime = -1.0f;
    }
}

int eMorpherMod::mismatchedTarget(int vertices) const {
    for (int i = 0; i < _targets.count(); ++i) {
        const eMorpherTarget* target = _targets[i];
        if (!target || countOf(target->positions) != vertices || countOf(target->normals) != vertices)
            return i;
    }
    return -1;
}

bool eMorpherMod::blinkWeight(float& weight) {
    eScene* scene = eScene::current();
    if (!scene)
        return false;
    const std::int32_t drawFrame = modifierDrawFrame();
    // The frame test stops a second mesh in the same frame from advancing the timer again; the
    // time test holds the timer while scene time stands still.
    if (drawFrame != lastDrawFrame && scene->time != lastSceneTime) {
        lastDrawFrame = drawFrame;
        blinkTimer += scene->step;
    }
    lastSceneTime = scene->time;
    // With an interval of 60, a timer of 62.5 gives d 2.5 and the pulse's peak, weight 1. Past 65
    // a new interval is drawn and the timer restarts from 0.
    const float d = blinkTimer - blinkInterval;
    weight = 0.0f;
    if (d > BLINK_LENGTH) {
        blinkInterval = 30.0f + 30.0f * randomRange(0.0f, 1.0f);
        blinkTimer = 0.0f;
    } else if (d >= 0.0f) {
        // Near d 5 rounding can put the sine slightly below zero, which the clamp removes.
        weight = std::clamp(std::sin(d * PI / BLINK_LENGTH), 0.0f, 1.0f);
    }
    return true;
}

void eMorpherMod::apply(eGeoSet* geoSet) {
    std::int32_t a = 0, b = 1;
    float w = 0.0f;
    if (_indexCtrl && _indexCtrl->lookup(a, b, w)) {
        // While the controller answers, the timer is held at 0, so a full interval passes before
        // the first blink once it stops.
        blinkTimer = 0.0f;
    } else {
        a = 0;
        b = 1;
        if (!blinkWeight(w))
            return;
    }
    // Meshes are checked when read; what code builds, or a controller naming a target the
    // morpher lacks, leaves the set as it is.
    const int n = geoSet ? geoSet->numVertices : 0;
    // All targets are checked, not just a and b, so one that does not fit stops the whole morph.
    // Blinking needs two targets, since b is 1.
    if (!geoSet || a < 0 || b < 0 || a >= _targets.count() || b >= _targets.count() ||
        mismatchedTarget(n) >= 0)
        return;
    e3fXArray* positions = geoSet->points[geoSet->currentCopy & 1];
    e3fXArray* normals = geoSet->normals[geoSet->currentCopy & 1];
    if (positions && positions->count >= n)
        blendInto(positions, _targets[a]->positions, _targets[b]->positions, w, n);
    if (normals && normals->count >= n)
        blendInto(normals, _targets[a]->normals, _targets[b]->normals, w, n);
}

// The target arrays themselves are reordered, and cloned morphers share those targets, so the new
// order reaches the clones too.
void eMorpherMod::remapVertices(eGeoArray<ushort>* indexList) {
    if (!indexList)
        return;
    // Targets may share arrays: each is reordered once.
    std::vector<e3fXArray*> done;
    for (const eRef<eMorpherTarget>& target : _targets) {
        if (!target)
            continue;
        for (e3fXArray* array : {target->positions.get(), target->normals.get()}) {
            if (!array || std::find(done.begin(), done.end(), array) != done.end())
                continue;
            array->remap(*indexList);
            done.push_back(array);
        }
    }
}
