/*
 * Drives one shader effect through handles: create loads or borrows an eFxEffect, binding turns
 * parameter names into handles, and begin pushes changed render state through them before a
 * technique starts. That state comes from the context's eRenderState, whose dirty bits are used up
 * here. Matrices derived from the model-view matrix wait as pending bits on the eFxEffect itself,
 * so effects on one slot share them. setTechnique and endPassIfOpen track an open pass in the same
 * context state. create must run before any setter or commit.
 */
#include "engine/render/effects/effect.h"

#include "engine/material/material.h"
#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "engine/render/device/dx_report.h"
#include "engine/render/effects/matrix_ops.h"
#include "engine/render/effects/render_context.h"
#include "io/file_system.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The environment matrix's rows from the model-view matrix: the direction from the eye to the
// model's origin and two axes across it.
eMatrix4 environmentRotation(const eMatrix4& worldView) {
    // Elements 12 to 14 hold the model's origin in view space, where the eye is at zero, so the
    // negated vector points from the origin to the eye. For an origin at (0, 0, 5), d becomes (0,
    // 0, -1), x becomes (1, 0, 0) and y becomes (0, -1, 0).
    ePoint3 d(-worldView.m[12], -worldView.m[13], -worldView.m[14]);
    d.normalize();
    ePoint3 x = d.cross(ePoint3(0.0f, 1.0f, 0.0f));
    x.normalize();
    ePoint3 y = d.cross(x);
    y.normalize();
    eMatrix4 r = eMatrix4::identity();
    const ePoint3 rows[3] = {x, y, d};
    for (int i = 0; i < 3; ++i) {
        r.m[4 * i] = rows[i].x;
        r.m[4 * i + 1] = rows[i].y;
        r.m[4 * i + 2] = rows[i].z;
        r.m[4 * i + 3] = 0.0f;
    }
    return r;
}

// An effect's own fault: no system call failed, so whatever errno the file layer or the driver
// left behind is no cause of it and must not be reported as one.
[[noreturn]] __attribute__((format(printf, 2, 3))) void effectError(eErrorSite caller, const char* format,
                                                                    ...) {
    errno = 0;
    // The site passed in is the lookup method that failed, not this helper, so the error is
    // recorded against that lookup.
    errorSourceFile = caller.file;
    errorSourceLine = caller.line;
    std::va_list args;
    va_start(args, format);
    eVErrorf(format, args);
}

void colorVector(const gfx::ColorValue& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

} // namespace

eEffect::eEffect(const char* fileName) : _fileName(fileName) {}

// Leaves the file name empty, which suits an effect that will be created on a shared slot, where
// no file is read.
eEffect::eEffect() = default;

// A borrowed effect is left alone, since only the owner frees the slot. After destroyDeviceObjects
// the slot pointer is null and this does nothing.
eEffect::~eEffect() {
    // Released without destroyDeviceObjects: the renderer never got that far (a fatal report
    // while it started, the process ending). The memory goes; the programs stay with the GL
    // context, which is not to be called from the destructors that run at exit.
    if (_ownsEffect && _effectSlot) {
        if (*_effectSlot)
            (*_effectSlot)->abandonPrograms();
        delete *_effectSlot;
        delete _effectSlot;
    }
}

// A borrower keeps the address of the owner's slot, not a copy of the effect pointer. The owner's
// destroyDeviceObjects frees that slot, so borrowers must not use getFx() after it.
void eEffect::create(eRenderContext& context, eFxEffect** sharedSlot) {
    _context = &context;
    if (sharedSlot) {
        _ownsEffect = 0;
        _effectSlot = sharedSlot;
    } else {
        std::string path = _fileName.c_str();
        // Whatever follows the last dot is replaced: "a.fx" gives "a.fxobj". A name without a dot
        // just gets the extension appended.
        std::size_t dot = path.find_last_of('.');
        path = (dot == std::string::npos ? path : path.substr(0, dot)) + ".fxobj";
        int size = 0;
        std::uint8_t* data = loadFile(path.c_str(), &size, 1);
        std::string error;
        std::unique_ptr<eFxEffect> fx =
            eFxEffect::create(context.device, path.c_str(), data, size, context.effectPool, &error);
        // Freed before the failure check, so the file buffer is released on the fatal path too.
        eFS::freeBuffer(data);
        // The slot is made only for an effect that exists: a report here leaves nothing behind.
        if (!fx)
            dxFatal(gfx::ERR_INVALID_CALL, "Could not create FX Effect.", error.c_str());
        // Programs are compiled and linked when first used; one that cannot be is the effect's
        // fault as much as a file that cannot be read.
        fx->setProgramFailureHandler([](const std::string& why) {
            // The handler captures nothing, so it does not depend on this object and needs only
            // the message it is given.
            dxFatal(gfx::ERR_INVALID_CALL, "Could not create FX Effect.", why.c_str());
        });
        _ownsEffect = 1;
        // The effect pointer sits in a heap slot of its own so that other effects can be created
        // on it through getEffectSlot. release() hands ownership from the unique_ptr to this slot.
        _effectSlot = new eFxEffect*(fx.release());
    }
    // Comes after both branches because the lookups go through the slot. The call is virtual, so a
    // subclass can bind handles of its own at this point.
    bindStandardParameters();
}

// The subclass releases its objects first, while the effect still exists. Slot and flag are then
// cleared for owner and borrower alike, which keeps the destructor from freeing the effect a
// second time.
void eEffect::destroyDeviceObjects() {
    releaseDeviceObjects();
    if (_ownsEffect && _effectSlot) {
        delete *_effectSlot;
        delete _effectSlot;
    }
    _effectSlot = nullptr;
    _ownsEffect = 0;
}

// Only the owner passes the reset on, so an effect shared by several objects gets it once and not
// once per object. onLostDevice follows the same rule.
void eEffect::onResetDevice() {
    if (_ownsEffect && getFx())
        getFx()->onResetDevice();
}

void eEffect::onLostDevice() {
    if (_ownsEffect && getFx())
        getFx()->onLostDevice();
}

// A null parent searches the top level of the effect. With no effect created the handle stays null
// and ends in the same fatal error, so a returned handle is never null.
FxHandle eEffect::getParameter(FxHandle parent, const char* name) {
    FxHandle handle = getFx() ? getFx()->getParameterByName(parent, name) : nullptr;
    if (!handle)
        effectError(eErrorSite::here(), "File '%s' - invalid '%s' parameter handle.", _fileName.c_str(),
                    name);
    return handle;
}

FxHandle eEffect::getElement(FxHandle array, int index) {
    FxHandle handle = getFx() ? getFx()->getParameterElement(array, index) : nullptr;
    if (!handle)
        effectError(eErrorSite::here(),
                    "File '%s' - invalid parameter element handle. Ckeck type and parameter range.",
                    _fileName.c_str());
    return handle;
}

// Unlike getParameter and getElement, this returns a null handle without reporting it, so a caller
// that needs the member has to check.
FxHandle eEffect::getMember(FxHandle parameter, int index) {
    return getFx() ? getFx()->getParameter(parameter, index) : nullptr;
}

FxHandle eEffect::getTechnique(const char* name) {
    FxHandle handle = getFx() ? getFx()->getTechniqueByName(name) : nullptr;
    if (!handle)
        effectError(eErrorSite::here(), "Technique '%s' not found in file '%s'.", name, _fileName.c_str());
    return handle;
}

// Each name looked up with getParameter must exist in every effect file that gets here, even if
// its techniques ignore it, because a missing one is fatal.
void eEffect::bindStandardParameters() {
    world = getParameter(nullptr, "g_mWorld");
    worldView = getParameter(nullptr, "g_mWorldView");
    envWorld = getParameter(nullptr, "g_mEnvWorld");
    proj = getParameter(nullptr, "g_mProj");
    invWorld = getParameter(nullptr, "g_mInvWorld");
    invWorldView = getParameter(nullptr, "g_mInvWorldView");
    view = getParameter(nullptr, "g_mView");
    FxHandle uv = getParameter(nullptr, "g_av4UVTransform");
    // The handle kept is that of the element's first member, and this is where setTransposedRows
    // later sends the stage's vectors. The bone rows below are bound in the same way.
    for (int i = 0; i < UV_STAGES; ++i)
        uvTransform[i] = getMember(getElement(uv, i), 0);
    lightingEnabled = getParameter(nullptr, "g_fLightingEnabled");
    diffuseClamp = getParameter(nullptr, "g_fDiffuseClamp");
    globalAmbient = getParameter(nullptr, "g_v4GlobalAmbient");
    FxHandle lightArray = getParameter(nullptr, "g_Light");
    for (int i = 0; i < 4; ++i) {
        FxHandle light = getElement(lightArray, i);
        lights[i][LIGHT_AMBIENT] = getParameter(light, "v4Ambient");
        lights[i][LIGHT_DIFFUSE] = getParameter(light, "v4Diffuse");
        lights[i][LIGHT_SPECULAR] = getParameter(light, "v4Specular");
        lights[i][LIGHT_MASK] = getParameter(light, "v4Mask");
        lights[i][LIGHT_POSITION] = getParameter(light, "v4Position");
        lights[i][LIGHT_INTENSITY] = getParameter(light, "fIntensity");
    }
    materialEmission = getParameter(nullptr, "g_v4MaterialEmission");
    materialAmbient = getParameter(nullptr, "g_v4MaterialAmbient");
    materialDiffuse = getParameter(nullptr, "g_v4MaterialDiffuse");
    materialSpecular = getParameter(nullptr, "g_v4MaterialSpecular");
    shininess = getParameter(nullptr, "g_fShininness");
    fogStart = getParameter(nullptr, "g_fFogStart");
    fogEnd = getParameter(nullptr, "g_fFogEnd");
    fogColor = getParameter(nullptr, "g_v4FogColor");
    fogEnabled = getParameter(nullptr, "g_fFogEnabled");
    FxHandle bones = getParameter(nullptr, "g_mBoneSpacesRows");
    for (int i = 0; i < MAX_BONE_ROWS; ++i)
        boneRows[i] = getMember(getElement(bones, i), 0);
    instanceColors = getParameter(nullptr, "g_v4InstancesColors");
    selected = getParameter(nullptr, "g_bIsSelected");
    isP = getParameter(nullptr, "g_bIsP");
    isI = getParameter(nullptr, "g_bIsI");
    selectionColor = getParameter(nullptr, "g_v3SelectionColor");
    blendFogEnabled = getParameter(nullptr, "g_bIsBlendFogEnabled");
}

// Sends only the groups whose dirty bit is set, plus any world matrices still pending from
// earlier. When adding a state group, give it a dirty bit and test it here, or its changes will
// not reach the shader.
void eEffect::commitStandardParameters() {
    eRenderState& state = _context->state;
    eFxEffect* fx = getFx();
    std::uint32_t dirty = state.dirty;
    if (dirty & eRenderState::DIRTY_PROJECTION)
        fx->setMatrix(proj, state.projection.m);
    if (dirty & eRenderState::DIRTY_WORLDVIEW) {
        fx->setMatrix(view, _context->viewMatrix().m);
        fx->setMatrix(worldView, state.worldView.m);
        // The derived matrices are only marked here; commitWorldMatrices works out those that the
        // current technique reads, which spares the products and inverses for the rest.
        fx->pendingBits |= PENDING_WORLD_MATRICES;
    }
    // Tested outside the dirty check because a bit can remain from an earlier draw whose technique
    // did not read that matrix.
    if (fx->pendingBits & PENDING_WORLD_MATRICES)
        commitWorldMatrices();
    if (dirty & eRenderState::DIRTY_TEXTURE_TRANSFORMS) {
        static const eMatrix4 IDENTITY = eMatrix4::identity();
        // A stage whose transform is off gets the identity, so values from an earlier transform do
        // not linger. Two vectors are sent per stage, enough to produce u and v.
        for (int i = 0; i < UV_STAGES; ++i)
            setTransposedRows(uvTransform[i],
                              state.textureTransformOn[i] ? state.textureTransforms[i] : IDENTITY, 2);
    }
    if (dirty & eRenderState::DIRTY_MATERIAL) {
        float v[4];
        colorVector(state.material.ambient, v);
        fx->setVector(materialAmbient, v);
        colorVector(state.material.emissive, v);
        fx->setVector(materialEmission, v);
        colorVector(state.material.diffuse, v);
        fx->setVector(materialDiffuse, v);
        colorVector(state.material.specular, v);
        fx->setVector(materialSpecular, v);
        fx->setFloat(shininess, state.material.power);
    }
    for (int i = 0; i < eRenderState::MAX_LIGHTS; ++i) {
        // The light bits must be consecutive, since light i is found by shifting the first one.
        // The lights table has four rows, so MAX_LIGHTS must not exceed 4.
        if (!(dirty & (eRenderState::DIRTY_LIGHT0 << i)))
            continue;
        const eLightRecord& record = state.lights[i];
        static const float ZERO[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        static const float ONE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (record.enabled) {
            float v[4];
            fx->setVector(lights[i][LIGHT_MASK], ONE);
            colorVector(record.light.ambient, v);
            fx->setVector(lights[i][LIGHT_AMBIENT], v);
            colorVector(record.light.specular, v);
            fx->setVector(lights[i][LIGHT_SPECULAR], v);
            colorVector(record.light.diffuse, v);
            fx->setVector(lights[i][LIGHT_DIFFUSE], v);
        } else {
            fx->setVector(lights[i][LIGHT_MASK], ZERO);
            fx->setVector(lights[i][LIGHT_AMBIENT], ZERO);
            fx->setVector(lights[i][LIGHT_SPECULAR], ZERO);
            fx->setVector(lights[i][LIGHT_DIFFUSE], ZERO);
        }
        fx->setFloat(lights[i][LIGHT_INTENSITY], 1.0f);
        if (record.enabled) {
            // A directional light sends its direction; a point light (and a spot light, taken as
            // one) its position.
            const gfx::Vector3& d = record.light.type == 3 ? record.light.direction : record.light.position;
            // The fourth component tells the two kinds apart. A directional light along (0, -1, 0)
            // sends (0, -1, 0, 0), and a point light at (2, 3, 4) sends (2, 3, 4, 1).
            float position[4] = {d.x, d.y, d.z, record.light.type == 3 ? 0.0f : 1.0f};
            fx->setVector(lights[i][LIGHT_POSITION], position);
        } else {
            fx->setVector(lights[i][LIGHT_POSITION], ONE);
        }
    }
    if (dirty & (eRenderState::DIRTY_LIGHTS | eRenderState::DIRTY_GLOBAL_AMBIENT)) {
        std::uint32_t a = state.globalAmbient;
        // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; the top byte
        // is ignored and alpha is sent as 1. For example, 0x00FF8000 gives about (1, 0.502, 0, 1).
        // The fog colour is unpacked in the same way.
        float v[4] = {float((a >> 16) & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
                      float(a & 0xFF) / 255.0f, 1.0f};
        fx->setVector(globalAmbient, v);
        fx->setFloat(diffuseClamp, 0.0f);
    }
    if (dirty & eRenderState::DIRTY_LIGHTING)
        fx->setFloat(lightingEnabled, state.lightingOn ? 1.0f : 0.0f);
    if (dirty & eRenderState::DIRTY_FOG) {
        fx->setFloat(fogEnabled, state.fogOn ? 1.0f : 0.0f);
        fx->setFloat(fogStart, state.fogStart);
        fx->setFloat(fogEnd, state.fogEnd);
        std::uint32_t c = state.fogColor;
        float v[4] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                      float(c & 0xFF) / 255.0f, 1.0f};
        fx->setVector(fogColor, v);
    }
    // The flags belong to the context, so the next effect to commit finds nothing to resend.
    // Effects on the same slot can rely on that because they share the parameter values just set.
    state.clearDirty();
    fx->commitChanges();
}

// Expects the technique to be set already, since that decides which matrices are sent now. With no
// current technique, every pending matrix counts as due.
void eEffect::commitWorldMatrices() {
    eFxEffect* fx = getFx();
    FxHandle technique = fx->getCurrentTechnique();
    // A matrix no pass of the technique reads stays pending, shared with every effect on these
    // values, until one that reads it is drawn with.
    auto due = [&](std::uint32_t bit, FxHandle parameter) {
        // Returning true also clears the bit, so a caller that gets true must send the matrix;
        // otherwise it stays stale until the model-view matrix next changes.
        if (!(fx->pendingBits & bit) || (technique && !fx->reads(technique, parameter)))
            return false;
        fx->pendingBits &= ~bit;
        return true;
    };
    const eMatrix4& w = _context->state.worldView;
    // Both answers are fetched before the test below. Calling due inside an || would skip the
    // second call whenever the first returned true, and the inverse would be left unsent.
    bool sendWorld = due(PENDING_WORLD, world);
    bool sendInverseWorld = due(PENDING_INVERSE_WORLD, invWorld);
    if (sendWorld || sendInverseWorld) {
        // The context holds only the combined model-view matrix, so multiplying by the inverse
        // view cancels the view part and leaves the world matrix. The product is made once and
        // serves both the world matrix and its inverse.
        eMatrix4 worldMatrix = product(w, _context->inverseView());
        if (sendWorld)
            fx->setMatrix(world, worldMatrix.m);
        if (sendInverseWorld) {
            eMatrix4 inverseWorld;
            matrixInverse(inverseWorld, worldMatrix);
            fx->setMatrix(invWorld, inverseWorld.m);
        }
    }
    if (due(PENDING_INVERSE_WORLD_VIEW, invWorldView))
        fx->setMatrix(invWorldView, _context->inverseWorldView().m);
    if (due(PENDING_ENVIRONMENT_WORLD, envWorld))
        fx->setMatrix(envWorld, product(w, environmentRotation(w)).m);
}

// This and the setters below use getFx() without a null check, so they may be called only between
// create and destroyDeviceObjects.
void eEffect::setBool(FxHandle parameter, bool value) {
    getFx()->setBool(parameter, value);
}

void eEffect::setInt(FxHandle parameter, int value) {
    getFx()->setInt(parameter, value);
}

void eEffect::setFloat(FxHandle parameter, float value) {
    getFx()->setFloat(parameter, value);
}

void eEffect::setVector(FxHandle parameter, const float* xyzw) {
    getFx()->setVector(parameter, xyzw);
}

void eEffect::setVectorArray(FxHandle parameter, const float* vectors, int count) {
    getFx()->setVectorArray(parameter, vectors, count);
}

void eEffect::setMatrix(FxHandle parameter, const eMatrix4& matrix) {
    getFx()->setMatrix(parameter, matrix.m);
}

void eEffect::setTransposedRows(FxHandle parameter, const eMatrix4& matrix, int count) {
    // The local buffer holds 12 floats, which is three vectors of four.
    if (count > 3)
        count = 3;
    float vectors[12];
    for (int k = 0; k < count; ++k)
        for (int row = 0; row < 4; ++row)
            vectors[4 * k + row] = matrix.m[4 * row + k];
    getFx()->setVectorArray(parameter, vectors, count);
}

void eEffect::setTexture(FxHandle parameter, eTexture* texture) {
    // A null texture is passed on as null, which clears the parameter instead of leaving the
    // previous texture set.
    getFx()->setTexture(parameter, texture ? textureOfLayer(*texture) : nullptr);
}

void eEffect::setSelected(bool value) {
    getFx()->setBool(selected, value);
}

void eEffect::setSelectionColor(float red, float green, float blue) {
    const float v[4] = {red, green, blue, 1.0f};
    getFx()->setVector(selectionColor, v);
}

// The lowest byte becomes the first component, the reverse of how the ambient and fog colours are
// unpacked. For example, 0xFF0000FF gives (1, 0, 0, 1).
void eEffect::setInstanceColors(const std::uint32_t* colors, int count) {
    eArray<float> vectors(count * 4, count * 4);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            vectors[4 * i + k] = float((colors[i] >> (8 * k)) & 0xFF) / 255.0f;
    getFx()->setVectorArray(instanceColors, vectors.items(), count);
}

// In auto-begin mode, asking again for the last technique leaves the open pass as it is and sends
// no parameters, so state changed since then needs its own commitStandardParameters. Without
// auto-begin, every call sets the technique and beginning it is left to the caller.
void eEffect::setTechnique(FxHandle technique) {
    eRenderState& state = _context->state;
    bool redundant = state.autoBegin && technique == state.lastTechnique;
    state.lastTechnique = technique;
    if (redundant) {
        ++_redundantTechniques;
    } else {
        // The old pass has to be closed before the technique changes, because endPass and end
        // belong to the technique that was begun.
        endPassIfOpen();
        getFx()->setTechnique(technique);
        _technique = technique;
        if (state.autoBegin) {
            int passes = 0;
            // Must follow setTechnique: begin commits the standard parameters, and
            // commitWorldMatrices asks the current technique which matrices it reads.
            begin(&passes);
            if (passes == 1) {
                state.passOpen = 1;
                getFx()->beginPass(0);
            } else {
                // A technique with several passes cannot be held open across draws, so it is ended
                // at once and the caller has to run begin, its passes and end itself.
                getFx()->end();
            }
        }
    }
    ++_totalTechniques;
}

// Clearing the flag makes a second call do nothing. Code that ends passes by hand should not also
// leave this flag set, or the pass would be ended twice.
void eEffect::endPassIfOpen() {
    eRenderState& state = _context->state;
    if (state.passOpen) {
        state.passOpen = 0;
        getFx()->endPass();
        getFx()->end();
    }
}

// Parameters go first so that the first pass already starts with current values. As no state is
// saved, whatever the passes set on the device remains after end.
void eEffect::begin(int* passes) {
    commitStandardParameters();
    getFx()->begin(passes, eFxEffect::DONOTSAVESTATE | eFxEffect::DONOTSAVESHADERSTATE |
                               eFxEffect::DONOTSAVESAMPLERSTATE);
}

void eEffect::beginPass(int pass) {
    getFx()->beginPass(pass);
}

void eEffect::endPass() {
    getFx()->endPass();
}

void eEffect::end() {
    getFx()->end();
}

// Handles are appended in the order of the description's parameters, and applyShaderData pairs the
// two lists by index. Bind one description once per effect, since a second set would land behind
// the first and break that pairing.
void eEffect::bindShaderParameters(const eShaderDesc& description) {
    for (const eShaderParam& param : description.parameters)
        _userParameters.push(getParameter(nullptr, param.name.c_str()));
}

void eEffect::applyShaderData(const eShaderData& data) {
    const eShaderDesc* description = data.description;
    if (!description)
        return;
    eFxEffect* fx = getFx();
    // Stops at the shorter list, so a parameter added to the description after binding has no
    // handle and is not sent.
    for (int i = 0; i < description->parameters.count() && i < _userParameters.count(); ++i) {
        const eShaderParam& param = description->parameters[i];
        // Values short of the description (it grew after they were made) are not sent.
        if (param.offset / 4 + eShaderDesc::wordsOf(param.type) > data.values.count())
            continue;
        // Offsets are in bytes while values are stored as 32-bit words, so byte offset 16 starts
        // at word 4.
        const std::uint32_t* word = data.values.items() + param.offset / 4;
        FxHandle handle = _userParameters[i];
        switch (param.type) {
        case eShaderDesc::PARAM_BOOL:
            // Only the first byte of the word decides a bool; the other three are ignored.
            fx->setBool(handle, (*reinterpret_cast<const std::uint8_t*>(word)) != 0);
            break;
        case eShaderDesc::PARAM_INT:
            fx->setInt(handle, std::int32_t(*word));
            break;
        case eShaderDesc::PARAM_FLOAT:
            fx->setFloat(handle, *reinterpret_cast<const float*>(word));
            break;
        case eShaderDesc::PARAM_FLOAT4:
        case eShaderDesc::PARAM_COLOR4F:
            fx->setVector(handle, reinterpret_cast<const float*>(word));
            break;
        default:
            // A parameter of another type is passed over without a report, so a new type needs a
            // case of its own here.
            break;
        }
    }
}

void eEffect::resetTechniqueStats() {
    _redundantTechniques = 0;
    _totalTechniques = 0;
}

void eEffect::printTechniqueStats() const {
    std::printf("eEffect::setTechnique: %i redundant from %i total.\n", _redundantTechniques,
                _totalTechniques);
}

void eEffect::setTechniqueTable(FxHandle* table, const char* name, const char* normalMappedName, int count) {
    eString plain(name);
    eString normal(normalMappedName);
    // An empty normal-mapped name is an ordinary case and falls back quietly; only a missing plain
    // name is reported.
    if (normal.isEmpty()) {
        normal = plain;
    } else if (plain.isEmpty()) {
        eContinuableErrorf("Normalmapped shader '%s' used without classic shader.", normal.c_str());
        plain = normal;
    }
    const int half = TECHNIQUE_TABLE_SIZE / 2;
    if (count <= 0) {
        for (int i = 0; i < half; ++i) {
            table[i] = getTechnique(plain.c_str());
            table[half + i] = getTechnique(normal.c_str());
        }
        return;
    }
    // The cap keeps the highest index, half + count, at 9, the last entry of the table.
    count = std::min(count, MAX_TABLE_TEXTURES);
    for (int i = 1; i <= count; ++i) {
        table[i] = getTechnique(eString::format("%s%i", plain.c_str(), i).c_str());
        table[half + i] = getTechnique(eString::format("%s%i", normal.c_str(), i).c_str());
    }
    // With names "A" and "B" and a count of 2, entries 0 to 4 become A1, A1, A2, A2, A2 and
    // entries 5 to 9 become B1, B1, B2, B2, B2. A draw can therefore index by layer count without
    // checking how many techniques exist.
    for (int i = count + 1; i < half; ++i) {
        table[i] = table[count];
        table[half + i] = table[half + count];
    }
    table[0] = table[1];
    table[half] = table[half + 1];
}

// The cast relies on staticEffect having been made as an eEffect. The result is also null after
// the factory's forgetEffects, so callers must check it.
eEffect* effectOfShaderData(const eShaderData& data) {
    return data.description ? static_cast<eEffect*>(data.description->staticEffect) : nullptr;
}

// A null material and a material without shader data both give null.
eEffect* effectOfMaterial(const eMaterial* material) {
    return material && material->shaderData ? effectOfShaderData(*material->shaderData) : nullptr;
}
