/*
 * Feeds tunable fields to the renderer along two paths. begin sets starting values, looks up the
 * effect parameters and finds the light; from then on update calls apply every time to push the
 * blur values and debug switches, and afterwards re-aims the light. The fog fields and
 * _blurrAmount take the other path: only postEdit hands them to the draw context and the shader
 * factory, so assigning them does nothing here until postEdit runs.
 */
#include "engine/render/tune_fx_post_process.h"

#include "engine/app/application.h"
#include "engine/material/shader_factory.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/fx_post_process.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/light.h"
#include "lang/math/geometry.h"
#include "platform/debug_keys.h"
#include "script/vocabulary/enum_msg.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eTuneFXPostProcess, Gadget, eCreate<eTuneFXPostProcess>, eTuneFXPostProcess::meta);

namespace {

constexpr std::uint32_t DRAW_SWITCH_SCATTER = 0x40000;
// How far behind its parent the light's target stands.
constexpr float TARGET_DISTANCE = 300.0f;

// blurSize and blurStrength are missing from this table because meta announces them by offset
// instead.
const ePropertyPlacement TUNE_FX_FIELDS[] = {
    E_PLACE_FIELD(eTuneFXPostProcess, _isFogColorOverridden),
    E_PLACE_FIELD(eTuneFXPostProcess, _isBlendFog),
    E_PLACE_FIELD(eTuneFXPostProcess, _fogColorOverride),
    E_PLACE_FIELD(eTuneFXPostProcess, _specularAngleDegrees),
    E_PLACE_FIELD(eTuneFXPostProcess, _useFrontSpecular),
    E_PLACE_FIELD(eTuneFXPostProcess, _motionBlurStrength),
    E_PLACE_FIELD(eTuneFXPostProcess, _blurrAmount),
};

const eClassBinding TUNE_FX_BINDINGS[] = {
    {eRegistrationOf<eTuneFXPostProcess>(), TUNE_FX_FIELDS},
};

// Truncates instead of rounding: 0.5 gives 127. Channels are expected within 0..1; the mask keeps
// a larger value out of the neighbouring channels but wraps it, so 2.0 becomes 510 and then 254.
std::uint32_t colorByte(float channel) {
    return std::uint32_t(channel * 255.0f) & 0xFF;
}

} // namespace

std::span<const eClassBinding> tuneFXClassBindings() {
    return TUNE_FX_BINDINGS;
}

// Overwrites earlier values of the fields it assigns; _isBlendFog, blurSize and blurStrength keep
// what they had.
Actor* eTuneFXPostProcess::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _isFogColorOverridden = 0;
    _fogColorOverride = ePoint3(68.0f / 255.0f, 72.0f / 255.0f, 125.0f / 255.0f);
    _useFrontSpecular = 1;
    _specularAngleDegrees = 20.0f;
    _blurrAmount = 0.0f;

    // The handles are looked up once and kept, which spares apply a search by name on every call.
    eFXStaticMesh* effect = DXRDR->getStaticEffect();
    scatterHandle = effect->getParameter(nullptr, "g_scatterIsEnabledInGame");
    isIHandle = effect->getParameter(nullptr, "g_bIsI");
    isPHandle = effect->getParameter(nullptr, "g_bIsP");

    light = nullptr;
    if (eScene* scene = eScene::current()) {
        auto* found = static_cast<eDirectionalLight*>(
            findNodeByNameAndType(scene, eString("Direct02spec"), &eDirectionalLight::typeInfo));
        // A light without a target is not kept, since moving the target is how update aims it.
        if (found && found->getTarget()) {
            light = found;
            savedTargetPosition = found->getTarget()->getWorldSRP().position;
        }
    }
    _motionBlurStrength = 1.0f;
    return result;
}

void eTuneFXPostProcess::apply() {
    // scatterHandle is null until begin has run, so an earlier apply leaves the switches alone. It
    // stands for all three handles, which begin fills together.
    if (eFXStaticMesh* effect = DXRDR->getStaticEffect(); effect && scatterHandle) {
        effect->setBool(scatterHandle, (drawSwitches() & DRAW_SWITCH_SCATTER) != 0);
        effect->setBool(isIHandle, isDebugKeyToggled('I'));
        effect->setBool(isPHandle, isDebugKeyToggled('P'));
    }
    if (eFXPostProcess* post = DXRDR->getPostEffect()) {
        post->blurSize = blurSize;
        post->blurStrength = blurStrength;
        post->motionBlurAmount = _motionBlurStrength;
    }
}

void eTuneFXPostProcess::update(eAnimate*) {
    apply();
    if (!light)
        return;
    eTransform* target = light->getTarget();
    if (!target)
        return;
    // Working on a copy of the whole local SRP keeps the target's scale and rotation; only the
    // position is replaced.
    eSRP local = target->getLocalSRP();
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (_useFrontSpecular && observer) {
        ePoint3 d = observer->getForward();
        // The factor is pi / 180: the 20 degrees set by begin become about 0.349 radians.
        setElevation(d, _specularAngleDegrees * 0.017453292519943295f);
        eTransform* frame = light->getParentTransform();
        ePoint3 base = frame ? frame->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
        local.position = base - d * TARGET_DISTANCE;
    } else {
        // Also taken when there is no observer, not just when the option is off.
        local.position = savedTargetPosition;
    }
    target->setSRP(local);
    target->markBoundDirty();
}

// Despite the constant answer, a call has an effect: it pushes the settings again.
bool eTuneFXPostProcess::queryFalse() {
    apply();
    return false;
}

bool eTuneFXPostProcess::postEdit() {
    std::printf("postEdit: _isBlendFog=%i, _isFogColorOverridden=%i, _fogColorOverride=%f, %f, %f\n",
                int(_isBlendFog), int(_isFogColorOverridden), double(_fogColorOverride.x),
                double(_fogColorOverride.y), double(_fogColorOverride.z));
    if (eDrawContext* context = eDrawContext::getCurrent()) {
        context->setFogColorOverride(_isFogColorOverridden != 0);
        // Packed as opaque ARGB, x being red: (1, 0, 0) gives 0xFFFF0000. The colour is passed
        // even while the override is off.
        context->setOverrideFogColor(0xFF000000u | colorByte(_fogColorOverride.x) << 16 |
                                     colorByte(_fogColorOverride.y) << 8 | colorByte(_fogColorOverride.z));
        context->setRenderStateFog(_isBlendFog != 0);
    }
    if (eShaderFactory::instance)
        eShaderFactory::instance->setBlurAmount(_blurrAmount);
    return false;
}

// The defaults 1.0 and 1.5 repeat the initialisers in the class and must change with them. The
// message goes on to Gadget in every case, so the inherited properties are announced too.
int eTuneFXPostProcess::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFloatProp("blurStrength", propertyOffset(&eTuneFXPostProcess::blurStrength), 1.0f);
        visitor->enumFloatProp("blurSize", propertyOffset(&eTuneFXPostProcess::blurSize), 1.5f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
