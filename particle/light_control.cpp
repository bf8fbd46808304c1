/*
 * Runs a day cycle by scaling six named lights with their own multiplier curves and publishing the
 * resulting ambient as a global tint. At begin the curves are taken off the lights and kept in
 * records beside the unscaled colours, so begin has to run before update. On each update dayTime
 * turns the shared day clock into a curve time, the lights are rescaled, and the tint is built
 * from the scaled values. The daylight queries evaluate the master ambient curve themselves,
 * measured against its value at time 0.
 */
#include "particle/light_control.h"

#include "engine/anim/animate.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/render/draw_context.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/light.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/option_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eLightControl, Gadget, eCreate<eLightControl>, eLightControl::meta);

// Set by the "-day" option in meta; it outranks both the debug key and the clock in dayTime.
bool dayLightFixed = false;
float dayClockSeconds = 0.0f;

namespace {

constexpr const char* GREEN = "\x1b[32m";
constexpr const char* RED = "\x1b[31m";
constexpr const char* WHITE = "\x1b[37m";
constexpr const char* DEFAULT_COLOUR = "\x1b[0m";

// Indexed by Record, in step with records and lightNames: begin resolves entry i into records[i]
// and meta exposes entry i as lightNames[i], so a reordering here must follow the enum.
constexpr const char* RECORD_PROPERTIES[eLightControl::RECORD_COUNT] = {
    "masterAmbientName",         "groundAmbientName", "masterProxyDiffuseName",
    "secondaryProxyDiffuseName", "skyAmbient1Name",   "skyAmbient2Name"};

// The order update scales the lights in.
constexpr eLightControl::Record UPDATE_ORDER[] = {
    eLightControl::MASTER_PROXY_DIFFUSE, eLightControl::SECONDARY_PROXY_DIFFUSE,
    eLightControl::MASTER_AMBIENT,       eLightControl::GROUND_AMBIENT,
    eLightControl::SKY_AMBIENT_1,        eLightControl::SKY_AMBIENT_2};

void resetPublished() {
    setGlobalLightTint(eLightTint{});
}

// The fourth component is scaled along with the colour.
ePoint4 scaled4(const ePoint4& c, float m) {
    return ePoint4(c.x * m, c.y * m, c.z * m, c.w * m);
}

bool isRepeating(std::int32_t mode) {
    return mode == OUT_OF_RANGE_LOOP || mode == OUT_OF_RANGE_CYCLE || mode == OUT_OF_RANGE_PING_PONG ||
           mode == OUT_OF_RANGE_RELATIVE_REPEAT;
}

} // namespace

// Slope of the cubic Hermite segment under t, taken with respect to the segment's 0..1 parameter
// and not divided by its length. With values 0 and 4, zero tangents and t halfway, the result is
// 1.5 * 4 = 6. Fewer than two keys give 0. Keys must be in ascending time order for the search to
// work.
float keyCurveRate(const eFloatLeafCtrl& ctrl, float t) {
    const eArray<eFloatKey>& keys = ctrl.keys();
    const int n = keys.count();
    if (n < 2)
        return 0.0f;
    const float first = keys[0].time;
    const float last = keys[n - 1].time;
    const float span = last - first;
    if (t < first || t > last) {
        const std::int32_t mode = t < first ? ctrl.outOfRangeBefore() : ctrl.outOfRangeAfter();
        if (mode == OUT_OF_RANGE_HOLD)
            return 0.0f;
        if (isRepeating(mode) && span > 0.0f) {
            // fmod keeps the sign of its first argument, so a time before the first key needs one
            // more span. With keys from 0 to 100, t = 250 becomes 50, while t = -30 stays -30 and
            // is then raised to 70.
            t = first + std::fmod(t - first, span);
            if (t < first)
                t += span;
        } else {
            t = std::clamp(t, first, last);
        }
    }
    if (t >= last)
        return keys[n - 1].outTangent;
    // The segment [i, i+1] holding t.
    int lo = 0;
    int hi = n - 1;
    // Keeps keys[lo].time <= t < keys[hi].time; t >= last has already returned, so the loop ends
    // with lo and hi as neighbours around t.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (keys[mid].time <= t)
            lo = mid;
        else
            hi = mid;
    }
    const eFloatKey& a = keys[lo];
    const eFloatKey& b = keys[lo + 1];
    const float length = b.time - a.time;
    const float u = length > 0.0f ? (t - a.time) / length : 0.0f;
    return (6.0f * u * u - 6.0f * u) * a.value + (3.0f * u * u - 4.0f * u + 1.0f) * a.outTangent +
           (6.0f * u - 6.0f * u * u) * b.value + (3.0f * u * u - 2.0f * u) * b.inTangent;
}

// Curve time, not wrapped: staying inside the keys is left to the curve's out-of-range mode. With
// targetPeriod 9000 and sourcePeriod 1000, clock 0 gives 500, the middle of the cycle, and 300
// seconds later it gives 1500, one full cycle on.
float eLightControl::dayTime() const {
    if (dayLightFixed)
        return sourcePeriod * 0.5f;
    if (isDebugKeyToggled('y')) {
        eScene* scene = eScene::current();
        return scene ? scene->animation()->outerTime() : 0.0f;
    }
    return (dayClockSeconds * 30.0f / targetPeriod + 0.5f) * sourcePeriod;
}

// An empty path, a failed search or a node that is not a light all give null, which callers accept
// as "light not used".
eLight* eLightControl::resolveLight(const char* property, const eString& path) {
    eLight* light = nullptr;
    if (!path.isEmpty()) {
        eRefCounter* found = NodeRefLinker::findNodes(eScene::current(), owner(), name() + "." + property,
                                                      path, &eLight::typeInfo, nullptr, false, nullptr);
        if (found && found->isKindOf(&eLight::typeInfo))
            light = static_cast<eLight*>(found);
    }
    if (verbose)
        std::printf("%s%s%s: %s%s%s\n", GREEN, name().c_str(), property, WHITE,
                    light ? light->getFullName().c_str() : "<null>", DEFAULT_COLOUR);
    return light;
}

Actor* eLightControl::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    resetPublished();
    for (int i = 0; i < RECORD_COUNT; ++i) {
        LightRecord& record = records[i];
        record = LightRecord{};
        record.light = resolveLight(RECORD_PROPERTIES[i], lightNames[i]);
        if (!record.light)
            continue;
        // Must be read before the light's controller is cleared below. A light named in two
        // records gives its controller to the first one only; the second has no multiplier and
        // update skips it.
        record.multiplier = record.light->getVisCtrl();
        // Only the light control evaluates the multiplier from now on.
        record.light->setVisCtrl(nullptr);
        // The unscaled colours are kept because update multiplies from them every time; scaling
        // the light's current colour would compound from frame to frame.
        record.baseAmbient = record.light->ambient;
        record.baseDiffuse = record.light->diffuse;
    }
    treesAddLight = resolveLight("treesLightAddName", treesLightAddName);
    // This light keeps its controller, unless one of the records above has already taken it, in
    // which case the alpha is used.
    if (treesAddLight)
        treesAddInitial = treesAddLight->getVisCtrl() ? treesAddLight->getVisCtrl()->evaluate(0.0f)
                                                      : treesAddLight->getAlpha();
    treesMulLight = resolveLight("treesLightMulName", treesLightMulName);

    const LightRecord& master = records[MASTER_AMBIENT];
    if (master.light) {
        if (!master.multiplier)
            errorf("no animated multiplier in masterAmbient");
        masterInitial = master.multiplier->evaluate(0.0f);
        // Zero is refused as well as positive values, since update and getDaylight divide by this
        // number and rely on its sign.
        if (masterInitial >= 0.0f)
            errorf("negative multiplier required at the begining of animation in object masterProxyAmb (got "
                   "%.2f).",
                   masterInitial);
        if (!master.multiplier->isKindOf(&eFloatLeafCtrl::typeInfo))
            errorf("no eLeafCtrl<eFloatKey> multiplier in masterAmbient (got %s)",
                   master.multiplier->getTypeInfo()->name());
    }
    if (verbose)
        reportAnimatedLights();
    return owner;
}

// Called after begin has detached the records' controllers, so it lists just the lights that are
// still animated by their own.
void eLightControl::reportAnimatedLights() {
    eScene* scene = eScene::current();
    if (!scene)
        return;
    eArray<eNode*> lights;
    collectNodesByNameStartsWith(lights, scene, eString(), &eLight::typeInfo);
    bool first = true;
    for (eNode* node : lights) {
        if (!static_cast<eLight*>(node)->getVisCtrl())
            continue;
        if (first)
            std::printf("%sFollowing light(s) has animated multipliers: %s\n", RED, DEFAULT_COLOUR);
        first = false;
        std::printf("         %s%s%s\n", GREEN, node->getScenePath().c_str(), DEFAULT_COLOUR);
    }
}

void eLightControl::end(Actor* owner, State* state) {
    resetPublished();
    Gadget::end(owner, state);
}

void eLightControl::update(eAnimate* animation) {
    const float t = dayTime();
    for (Record r : UPDATE_ORDER) {
        LightRecord& record = records[r];
        if (!record.light || !record.multiplier)
            continue;
        const float m = record.multiplier->evaluate(t);
        record.current = m;
        record.light->ambient = scaled4(record.baseAmbient, m);
        record.light->diffuse = scaled4(record.baseDiffuse, m);
    }
    // The scene animation is put at the same time as the multipliers, so both stay in step.
    if (animation)
        animation->setFrame(t);

    // Starts from the current tint so that fields not assigned below keep their values.
    eLightTint published = globalLightTint();
    ePoint3 ambient(0.0f, 0.0f, 0.0f);
    // Reads the ambients just scaled above, so this must follow the loop. A light without a
    // multiplier still adds its own unscaled ambient.
    for (Record r : {GROUND_AMBIENT, MASTER_AMBIENT})
        if (eLight* light = records[r].light)
            ambient = ambient + ePoint3(light->ambient.x, light->ambient.y, light->ambient.z);
    published.ambient = ambient;
    // Truncated toward zero and not clamped: 0.5 gives 127, and a negative multiplier can make the
    // value negative.
    published.ambientBytes[0] = std::int32_t(ambient.x * 255.0f);
    published.ambientBytes[1] = std::int32_t(ambient.y * 255.0f);
    published.ambientBytes[2] = std::int32_t(ambient.z * 255.0f);
    // 1 at the start of the curve, 0 where the multiplier crosses zero, negative beyond: an
    // initial -0.5 and a current 0.25 give -0.5.
    if (records[MASTER_AMBIENT].light)
        published.factor = records[MASTER_AMBIENT].current / masterInitial;
    // Red is in bits 16 to 23 and blue in the low byte, so 0xFF000066 becomes (0, 0, 0.4); the top
    // byte is dropped and the fourth component is 0.
    published.color =
        ePoint4(float((fogColorNight >> 16) & 0xFF) / 255.0f, float((fogColorNight >> 8) & 0xFF) / 255.0f,
                float(fogColorNight & 0xFF) / 255.0f, 0.0f);
    setGlobalLightTint(published);
}

// 0 when the multiplier equals its initial value, 1 where it is zero, and above 1 when positive:
// initial -0.5 and current 0.25 give 1.5. It evaluates the curve afresh, so it does not depend on
// update having run. Without a usable master curve it reports 1.
float eLightControl::getDaylight() {
    const LightRecord& master = records[MASTER_AMBIENT];
    if (!master.light)
        return 1.0f;
    if (!master.multiplier || masterInitial == 0.0f)
        return 1.0f;
    return 1.0f - master.multiplier->evaluate(dayTime()) / masterInitial;
}

// Slope of the raw multiplier, not divided by masterInitial. As that value is negative, a positive
// slope means getDaylight is rising. The type check guards the cast, and any other controller
// gives 0.
float eLightControl::getDaylightRate() {
    const LightRecord& master = records[MASTER_AMBIENT];
    if (!master.light || !master.multiplier || !master.multiplier->isKindOf(&eFloatLeafCtrl::typeInfo))
        return 0.0f;
    return keyCurveRate(*static_cast<eFloatLeafCtrl*>(master.multiplier.get()), dayTime());
}

int eLightControl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("verbose", propertyOffset(&eLightControl::verbose), false);
        e->enumStringProp("treesLightAddName", propertyOffset(&eLightControl::treesLightAddName), "");
        e->enumStringProp("treesLightMulName", propertyOffset(&eLightControl::treesLightMulName), "");
        e->enumColorProp("fogColorNight", propertyOffset(&eLightControl::fogColorNight), 0xFF000066);
        e->enumFloatProp("targetPeriod", propertyOffset(&eLightControl::targetPeriod), 9000.0f);
        e->enumFloatProp("sourcePeriod", propertyOffset(&eLightControl::sourcePeriod), 1000.0f);
        const int names = propertyOffset(&eLightControl::lightNames);
        // Steps through lightNames by element size, which works because it is a contiguous array
        // of eString.
        for (int i = 0; i < RECORD_COUNT; ++i)
            e->enumStringProp(RECORD_PROPERTIES[i], names + i * int(sizeof(eString)), "");
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (name == "parseOption") {
        eString option;
        // Only "-day" is consumed here; other options fall through to the Gadget handler.
        if (optionText(msg, option) && option == "-day") {
            dayLightFixed = true;
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}
