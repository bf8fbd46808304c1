/*
 * Paints, brushes away and refills a dirt texture, and traces rays to find where on a mesh to
 * brush. begin makes a private editable layer and either registers for the pre-upload callback or
 * runs that step itself. The step adds the layer to the material once and recomputes the refill
 * colours each time. modifyTexture and updateDirt then work on the same layer bitmap, one brushing
 * its alpha and the other restoring pixels from the colour bitmap. The tracer is a separate gadget
 * whose texture coordinates a script can pass to modifyTexture.
 */
#include "game/rules/layer_texture_modifier.h"

#include "data/global_settings.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/tex_coord_tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/rules/dirt_pixels.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eLayerTextureModifier, Gadget, eCreate<eLayerTextureModifier>,
                     eLayerTextureModifier::meta);
E_TABLE_CLASS_RECORD(eTextCordTracer, Gadget, eCreate<eTextCordTracer>, eTextCordTracer::meta);

namespace {

using M = eLayerTextureModifier;
using T = eTextCordTracer;

void declareModifier(eEnumMsg* e) {
    enumNativeMethod<M>(e, "getModifiedBitmap", &M::getModifiedBitmap, scriptTypeWord(&eBitmap::typeInfo),
                        {});
    e->enumStringProp("textureName", propertyOffset(&M::textureName), "");
    e->enumStringProp("meshToMap", propertyOffset(&M::meshToMap), "");
    enumNativeMethod<M>(e, "modifyTexture", &M::modifyTexture, ST_FLOAT, {ST_PT2F});
    enumNativeMethod<M>(e, "getAlphaPercent", &M::getAlphaPercent, ST_FLOAT, {});
    enumNativeMethod<M>(e, "clearAlpha", &M::clearAlpha, ST_VOID, {});
    e->enumFloatProp("power", propertyOffset(&M::power), 6.0f);
    e->enumFloatProp("range", propertyOffset(&M::range), 5.0f);
    enumNativeMethod<M>(e, "enableMap", &M::enableMap, ST_VOID, {ST_BOOL});
    enumNativeMethod<M>(e, "updateDirt", &M::updateDirt, ST_VOID, {});
}

void declareTracer(eEnumMsg* e) {
    e->enumStringProp("meshName", propertyOffset(&T::meshName), "");
    enumNativeMethod<T>(e, "perform", &T::perform, ST_VOID, {ST_PT3F, ST_PT3F});
    enumNativeMethod<T>(e, "getTextCord", &T::getTextCord, ST_PT2F, {});
    enumNativeMethod<T>(e, "getCollisionPoint", &T::getCollisionPoint, ST_PT3F, {});
    enumNativeMethod<T>(e, "calcRotationFromNormal", &T::calcRotationFromNormal, ST_QUATF, {});
    enumNativeMethod<T>(e, "wasCollision", &T::wasCollision, ST_BOOL, {});
}

float clampedChannel(float value) {
    return std::clamp(value, 0.0f, 255.0f);
}

float luma(float r, float g, float b) {
    // The weights add up to 1, so a grey keeps its own value as its brightness.
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// A private RGBA8 copy of a bitmap (deep, whatever the source's format).
eRef<eBitmap> rgbaCopy(eBitmap* source) {
    eCloner cloner(1);
    eRef<eBitmap> copy(static_cast<eBitmap*>(cloner.clone(source)));
    if (copy->getFormat() != eBitmap::RGBA8)
        copy->convertTo(eBitmap::RGBA8);
    return copy;
}

// Returns null for a missing node, a node that is not geometry, or a material without layers, so
// the caller needs only one test.
eTexture* firstLayerOf(eNode* node) {
    if (!node || !node->isKindOf(&eGeometry::typeInfo))
        return nullptr;
    eMaterial* material = static_cast<eGeometry*>(node)->getMaterial();
    if (!material || material->layers.isEmpty())
        return nullptr;
    return material->layers[0].get();
}

} // namespace

eLayerTextureModifier::eLayerTextureModifier() = default;

eLayerTextureModifier::~eLayerTextureModifier() {
    // Covers a gadget destroyed without end having run; end clears the flag, so the callback is
    // not removed twice.
    if (_callbackAdded)
        customisationLink().removePreUploadCallback(owner(), this);
}

int eLayerTextureModifier::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareModifier(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eLayerTextureModifier::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eRef<eBitmap> shared = loadSharedBitmap(textureName.c_str());
    // Block-compressed pixels cannot be painted one by one.
    if (shared->getFormat() == eBitmap::DXT1)
        errorf("bitmap '%s' is DXT1: the dirt layer needs an uncompressed bitmap.",
               shared->getName().c_str());
    // The source may be the shared bitmap itself, so it is only read from here on. The layer is
    // always a separate copy, because the edits would otherwise show up for every other user of
    // the shared bitmap.
    _source = shared->getFormat() == eBitmap::RGBA8 ? shared : rgbaCopy(shared.get());
    _layer = rgbaCopy(_source.get());
    _texture = new eTexture(_layer.get());
    _texture->flags |= eTexture::NO_MIPMAPS;
    // The same size as the source, and so as the layer, which lets the refill match pixels by
    // position.
    _colours = new eBitmap(_source->getWidth(), _source->getHeight(), eBitmap::RGBA8);
    _installed = false;

    eScene* scene = eScene::current();
    // The actor's own subtree is searched first, so its body is preferred to another of the same
    // name elsewhere in the scene.
    _body = owner ? findNode(owner, eString(BODY_NODE)) : nullptr;
    if (!_body && scene)
        _body = findNode(scene, eString(BODY_NODE));
    if (!_body)
        errorf("Need eCustomizator...");

    _meshes.clear();
    if (owner)
        collectNodesByNameStartsWith(_meshes, owner, meshToMap, &eTriMesh::typeInfo);
    if (_meshes.isEmpty())
        errorf("mesh '%s' not found.", meshToMap.c_str());
    // Checked for every mesh up front, because install later uses the first mesh's material
    // without testing it.
    for (eNode* mesh : _meshes) {
        eMaterial* material = static_cast<eTriMesh*>(mesh)->getMaterial();
        if (!material)
            errorf("no material at mesh '%s'.", mesh->getName().c_str());
        if (material->layers.isEmpty())
            errorf("material has no maps (at local mesh '%s').", mesh->getName().c_str());
    }
    // Edits are sent to the device by the texture manager's refresh of dirty dynamic bitmaps.
    _layer->makeDynamic();

    _callbackAdded = customisationLink().addPreUploadCallback(owner, this);
    // Without a callback nobody else will trigger the first paint, so the step runs here and the
    // layer is uploaded directly.
    if (!_callbackAdded) {
        preUploadTextures();
        _layer->upload();
    }
    return result;
}

void eLayerTextureModifier::end(Actor* owner, State* state) {
    if (_callbackAdded)
        customisationLink().removePreUploadCallback(owner, this);
    _callbackAdded = false;
    Gadget::end(owner, state);
}

void eLayerTextureModifier::restart() {
    Gadget::restart();
    _refillPosition = 0;
    _dirtLevel = 0.0f;
    // A full timer makes the next updateDirt cover the whole layer in one call instead of
    // spreading it over a sweep.
    _refillTime = REFILL_FRAMES;
}

void eLayerTextureModifier::install() {
    _installed = true;
    eMaterial* material = static_cast<eTriMesh*>(_meshes[0])->getMaterial();
    const bool rimLit = material->shaderData && material->shaderData->description &&
                        strEqualNoCase(material->shaderData->description->name.c_str(), "EnvRimLighting");
    const int n = material->layers.count();
    // With this shader the last layer has to stay last, so the dirt goes in just before it: layers
    // A, B become A, dirt, B. In all other cases the dirt is appended. n is read before the resize
    // and so still names the old count.
    if (rimLit && n >= 2) {
        material->setNumTextures(n + 1);
        material->layers[n] = material->layers[n - 1];
        material->layers[n - 1] = _texture;
    } else {
        material->setNumTextures(n + 1);
        material->layers[n] = _texture;
    }
    for (eNode* node : _meshes) {
        auto* mesh = static_cast<eTriMesh*>(node);
        if (!mesh->geoSet)
            continue;
        // The geometry set is cloned before it is changed, so other meshes that share it keep
        // their texture coordinates.
        eCloner cloner(1);
        eRef<eGeoSet> set(static_cast<eGeoSet*>(cloner.clone(mesh->geoSet.get())));
        const int sets = set->numTexCoordArrays;
        // The dirt layer reuses the mesh's first mapping: a copy of set 0 is added as a new last
        // set, so one set becomes two and two become three. Meshes with any other number of sets,
        // or with an empty set 0, keep what they have.
        if ((sets == 1 || sets == 2) && set->texCoords[0]) {
            eCloner copier(1);
            eRef<eGeoArray<ePoint2>> copy(
                static_cast<eGeoArray<ePoint2>*>(copier.clone(set->texCoords[0].get())));
            set->setNumTexCoordArrays(sets + 1);
            set->texCoords[sets] = copy;
        }
        mesh->setGeoSet(set.get());
        mesh->prepareForDrawing();
    }
}

void eLayerTextureModifier::preUploadTextures() {
    if (!_layer)
        return;
    // The callback can come repeatedly. The layer must be added only once, while the colours are
    // rebuilt each time because the body's texture may have changed.
    if (!_installed)
        install();
    if (theGlobalSettings.debugFX)
        eLogf("eLayerTextureModifier::preUploadTextures(): \"%s\"\n",
              owner() ? owner()->getName().c_str() : "");
    rebuildColours();
}

// Splits a into brightness and two colour differences, changes only the brightness, and converts
// back, so the tint is kept apart from clamping. If the two brightnesses differ by less than 60, a
// is shifted by 60: down over a body brighter than 128, up otherwise. Grey 100 over grey 120 gives
// about 160; grey 180 over grey 200 gives about 120.
std::uint32_t eLayerTextureModifier::contrast(std::uint32_t a, std::uint32_t b) {
    const float ra = float(a & 0xFF), ga = float((a >> 8) & 0xFF), ba = float((a >> 16) & 0xFF);
    const float ya = luma(ra, ga, ba);
    const float yb = luma(float(b & 0xFF), float((b >> 8) & 0xFF), float((b >> 16) & 0xFF));
    const float v = (ra - ya) * 0.877f;
    const float u = (ba - ya) * 0.492f;
    float y = ya;
    if (std::fabs(ya - yb) < 60.0f)
        y = clampedChannel(yb > 128.0f ? ya - 60.0f : ya + 60.0f);
    // Each channel is clamped before the cast, since a negative float has no defined unsigned
    // value and anything above 255 would spill into the next channel when packed.
    const auto r = std::uint32_t(clampedChannel(y + 1.14f * v));
    const auto g = std::uint32_t(clampedChannel(y - 0.395f * u - 0.581f * v));
    const auto b2 = std::uint32_t(clampedChannel(y + 2.032f * u));
    return r | (g << 8) | (b2 << 16);
}

void eLayerTextureModifier::rebuildColours() {
    eTexture* layer = firstLayerOf(_body);
    if (!layer || !layer->bitmap)
        errorf("node '%s' has no texture to take the body colours from.", BODY_NODE);
    // Works on a copy, so the resize below does not touch the bitmap the body is drawn with.
    eRef<eBitmap> body = rgbaCopy(layer->bitmap.get());
    const int w = _layer->getWidth();
    const int h = _layer->getHeight();
    if (body->getWidth() != w || body->getHeight() != h)
        body->resize(w, h);
    // Colours come from the untouched source rather than the layer, so brushing and earlier
    // rebuilds do not build up in them.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            _colours->setPixel(
                x, y, contrast(_source->getPixel(x, y, false, false), body->getPixel(x, y, false, false)));
    // As after a restart, the next updateDirt repaints the whole layer, now with the new colours.
    _refillTime = REFILL_FRAMES;
    _refillPosition = 0;
}

float eLayerTextureModifier::modifyTexture(ePoint2 uv) {
    // range and power are read on every stroke, so a script can change the brush between calls.
    return brushAlpha(_layer.get(), uv.x, uv.y, range, power);
}

float eLayerTextureModifier::getAlphaPercent() {
    return alphaCoverage(_layer.get());
}

void eLayerTextureModifier::clearAlpha() {
    std::cout << colorRed << " Clear alpha on texture " << textureName.c_str() << colorEndl;
    clearAlphaOf(_layer.get());
}

void eLayerTextureModifier::updateDirt() {
    if (!_layer || !_colours)
        return;
    const float step = owner() ? owner()->animation()->frameStep() : 0.0f;
    _refillTime += step;
    const int w = _layer->getWidth();
    const int h = _layer->getHeight();
    if (theGlobalSettings.debugFX)
        eLogf("DIRT LEVEL%g w = %i h = %i\n", double(_dirtLevel), w, h);
    // Counted in 64 bits, so the product of width and height cannot overflow.
    const std::int64_t n = std::int64_t(w) * h;
    // The timer sets how far the sweep should have come, and only the stretch since the last
    // position is refilled. For a 256 x 256 layer at 15 of 30 frames the end is pixel 32768. The
    // end is capped at the pixel count, and a finished sweep returns the position to 0.
    const double share = double(n) * double(_refillTime) / double(REFILL_FRAMES);
    const std::int64_t end = share >= double(n) ? n : share > 0.0 ? std::int64_t(share) : 0;
    refillPixels(_layer.get(), _colours.get(), _refillPosition, end);
    _refillPosition = end >= n ? 0 : std::int32_t(end);
    _layer->markAllDirty();
    if (_refillTime >= REFILL_FRAMES) {
        if (_dirtLevel < 0.99f)
            _dirtLevel += 0.01f;
        // The remainder is carried into the next sweep, so 30.5 leaves 0.5 and uneven frame steps
        // do not slow the cycle.
        _refillTime = std::fmod(_refillTime, REFILL_FRAMES);
    }
}

eTextCordTracer::eTextCordTracer() = default;

eTextCordTracer::~eTextCordTracer() = default;

int eTextCordTracer::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declareTracer(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eTextCordTracer::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _mesh = nullptr;
    if (!meshName.isEmpty()) {
        eScene* scene = eScene::current();
        // With an empty mesh name this lookup is skipped and _mesh stays null; perform then never
        // reports a collision.
        _mesh = scene ? findNodeByNameStartsWith(scene, meshName, &eTriMesh::typeInfo) : nullptr;
        if (!_mesh)
            errorf("Mesh %s not found !", meshName.c_str());
    }
    return result;
}

void eTextCordTracer::perform(ePoint3 from, ePoint3 to) {
    eTexCoordTracer tracer(0);
    const float length = (from - to).length();
    eALBox* box = owner() ? owner()->getALBox() : nullptr;
    const float distance = box ? tracer.traceDistance(box, from, to) : length;
    // The fraction of the ray covered before the hit. A ray of zero length, or an owner without a
    // collision box, gives 1 and counts as a miss. So does a hit in the last thousandth of the
    // ray: 99.95 of 100 is 0.9995.
    const float f = length > 0.0f ? distance / length : 1.0f;
    _collision = false;
    if (f < 0.999f) {
        // Something other than the wanted mesh was hit first. The point, texture coordinates and
        // normal keep their earlier values, so callers should check wasCollision before using
        // them.
        if (!tracer.hitNode || tracer.hitNode != _mesh)
            return;
        _collision = true;
        const ePoint2 uv = tracer.textureSetCount > 0 ? tracer.texCoords[0] : ePoint2(0.0f, 0.0f);
        // Wraps tiled coordinates into one repeat, so 1.25 becomes 0.25 and -0.25 becomes 0.75.
        _texCoord = ePoint2(uv.x - std::floor(uv.x), uv.y - std::floor(uv.y));
        _point = from + (to - from) * f;
        _normal = tracer.normal;
        return;
    }
    // On a miss the normal points back along the ray, so an effect oriented by it faces the ray's
    // start. The point and texture coordinates are left as they were.
    _normal = (from - to).normalized();
}

eQuat eTextCordTracer::rotationFromNormal(const ePoint3& n) {
    constexpr float UNITS_PER_RADIAN = 10430.378f;
    // Taking the absolute y keeps the yaw within a quarter turn either way. Only ratios of the
    // components matter, so the normal need not have unit length. For (0, 0, 1) the yaw is 0 and
    // the pitch is 16384, a quarter turn about x.
    const auto yaw = std::int32_t(-std::atan2(n.x, std::fabs(n.y)) * UNITS_PER_RADIAN);
    const std::int32_t pitch = 16384 - std::int32_t(std::atan2(n.y, n.z) * -UNITS_PER_RADIAN);
    eQuat q1 = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), yaw);
    eQuat q2 = eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), pitch);
    q1.normalize();
    q2.normalize();
    return q1 * q2;
}
