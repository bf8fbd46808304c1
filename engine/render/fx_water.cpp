/*
 * Supplies water drawing with a copy of the frame and a normal map. Binding creates the scene
 * texture, the vertex declaration and the normal map, and each commit puts the scene texture on
 * its stage. The scene texture lives in video memory, so it is dropped when the device is lost and
 * made again after the reset, while the normal map only gives up its device texture and uploads it
 * again.
 */
#include "engine/render/fx_water.h"

#include "engine/material/bitmap.h"
#include "engine/material/material_settings.h"
#include "engine/material/texture.h"
#include "engine/render/effects/render_context.h"
#include "engine/window/window.h"
#include "io/image_file.h"

using namespace gfx;

// The order is the one setParameters expects for its values, since both arrays are walked with one
// index.
const char* const eFXWater::PARAMETER_NAMES[PARAMETER_COUNT] = {
    "g_fTime", "g_fDeformationPower", "g_fDeformationSpeed", "g_fBlendingSpeed", "g_fBlendMax", "g_fBlendMin",
};

namespace {

// The elements are packed without gaps. The last starts at 64 and takes 12 bytes, so a water
// vertex needs a stride of 76.
constexpr VertexElement WATER_DECL[] = {
    {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
    {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
    {0, 24, DECLTYPE_COLOR, 0, DECLUSAGE_COLOR, 0},
    {0, 28, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0},
    {0, 36, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 1},
    {0, 44, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 2},
    {0, 52, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
    {0, 64, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0},
    DECL_END,
};

} // namespace

eFXWater::eFXWater() : eEffect("shaders\\Common.fx") {}

eFXWater::~eFXWater() = default;

void eFXWater::bindStandardParameters() {
    eEffect::bindStandardParameters();
    _waterTechnique = getTechnique("tqWaterEffect");
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        _parameters[i] = getParameter(nullptr, PARAMETER_NAMES[i]);
    createSceneTexture();
    _context->device->createVertexDeclaration(WATER_DECL, &_declaration);
    eRef<eBitmap> bitmap(materialSettings().useBuiltBitmaps ? new eBitmap(ddsLoad(NORMAL_MAP_FILE, true))
                                                            : new eBitmap(tgaLoad(NORMAL_MAP_FILE)));
    bitmap->makeDynamic();
    _normalMap = new eTexture(bitmap);
}

void eFXWater::commitStandardParameters() {
    eEffect::commitStandardParameters();
    _context->device->setTexture(SCENE_STAGE, _sceneTexture);
}

void eFXWater::onLostDevice() {
    eEffect::onLostDevice();
    if (_normalMap && _normalMap->bitmap)
        _normalMap->bitmap->releaseTexture();
    // A render target in the default pool must be released before the device can be reset.
    releaseAndNull(_sceneTexture);
}

void eFXWater::onResetDevice() {
    eEffect::onResetDevice();
    if (_normalMap && _normalMap->bitmap)
        _normalMap->bitmap->upload();
    // Reads the back buffer size afresh, so a reset to another resolution gets a texture that
    // fits.
    createSceneTexture();
}

void eFXWater::releaseDeviceObjects() {
    releaseAndNull(_sceneTexture);
    _normalMap = nullptr;
    releaseAndNull(_declaration);
}

void eFXWater::createSceneTexture() {
    // Releasing first avoids a leak when called again and leaves the pointer null until a new
    // texture exists, which copyScene checks.
    releaseAndNull(_sceneTexture);
    _context->device->createTexture(displayRecord().backBufferWidth, displayRecord().backBufferHeight, 1,
                                    USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &_sceneTexture);
}

void eFXWater::begin() {
    _context->device->setVertexDeclaration(_declaration);
    setTechnique(_waterTechnique);
}

void eFXWater::copyScene() {
    if (!_sceneTexture)
        return;
    // The target drawn into now, whether the back buffer or the post-process colour buffer: the
    // colour buffer alone holds nothing of this frame while post-processing is off.
    eGfxSurface* source = nullptr;
    if (failed(_context->device->getRenderTarget(0, &source)) || !source)
        return;
    eGfxSurface* dest = _sceneTexture->getSurfaceLevel(0);
    _context->device->stretchRect(source, dest, TEXF_NONE);
    // Both getSurfaceLevel and getRenderTarget hand out a reference, so each surface is released
    // here.
    dest->release();
    source->release();
}

void eFXWater::resetParameters() {
    for (FxHandle parameter : _parameters)
        if (parameter)
            setFloat(parameter, 0.0f);
}

void eFXWater::setParameters(const float (&values)[PARAMETER_COUNT]) {
    for (int i = 0; i < PARAMETER_COUNT; ++i)
        if (_parameters[i])
            setFloat(_parameters[i], values[i]);
}

eRef<eTexture> eFXWater::getNormalMap() const {
    return _normalMap;
}
