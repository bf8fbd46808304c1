/*
 * Puts a named shader on the meshes of an actor and publishes the shader's parameters as
 * properties of the one adapter. begin leads to apply, which looks the shader up, then calls
 * applyShader to create the shared value block and hand it to the materials, and then
 * publishParameters to record addresses inside that block. That order is required, since the
 * addresses are taken from shaderData. Separately, initClass builds class-wide textures once: a
 * computed rim picture and two debug textures whose mip levels are recoloured in memory.
 */
#include "engine/model/shader_adapter.h"

#include "engine/material/material.h"
#include "engine/material/shader_factory.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "io/image_file.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <cstring>

E_TABLE_CLASS_RECORD(eShaderAdapter, Gadget, eCreate<eShaderAdapter>, eShaderAdapter::meta);

namespace {

constexpr const char* CHECKER_FILE = "textures\\singleChecker64.dds";
constexpr int DDS_HEADER_BYTES = 128;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_RGB = 0x40;

struct ClassData {
    bool made = false;
    eRef<eTexture> rim;
    eRef<eTexture> debug[2];
};
ClassData classData;

// Copies the bytes because the address need not be aligned for a 32-bit read.
std::uint32_t readWord(const std::uint8_t* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// The byte of a 32-bit pixel a channel mask selects, or -1 when it is not one whole byte.
int byteOfMask(std::uint32_t mask) {
    // 0x00FF0000 gives 2. A zero mask matches nothing, which is how a picture without an alpha
    // mask comes to be refused.
    for (int i = 0; i < 4; ++i)
        if (mask == 0xFFu << (8 * i))
            return i;
    return -1;
}

std::int32_t propertyTypeOf(std::int32_t parameterType) {
    switch (parameterType) {
    case eShaderDesc::PARAM_BOOL:
        return PROPERTY_BOOL;
    case eShaderDesc::PARAM_INT:
        return PROPERTY_INT;
    case eShaderDesc::PARAM_FLOAT:
        return PROPERTY_FLOAT;
    case eShaderDesc::PARAM_FLOAT4:
        return PROPERTY_FLOAT4;
    // The four-component colour is published under the three-component property type; parameter
    // types not listed here become PROPERTY_VOID.
    case eShaderDesc::PARAM_COLOR4F:
        return PROPERTY_COLOR3F;
    default:
        return PROPERTY_VOID;
    }
}

eRef<eTexture> makeDebugTexture(bool checker) {
    if (!fileExists(CHECKER_FILE)) {
        eWarningf("eShaderAdapter: '%s' not found; no mip-level debug texture.", CHECKER_FILE);
        return nullptr;
    }
    ImageData image = ddsLoad(CHECKER_FILE, false);
    eString problem;
    // The file image is recoloured before the bitmap takes it over, so the texture is built from
    // the new levels.
    if (!eShaderAdapter::rewriteCheckerMips(image.fileImage.get(), image.fileImageSize, checker, problem)) {
        eWarningf("eShaderAdapter: '%s' %s; no mip-level debug texture.", CHECKER_FILE, problem.c_str());
        return nullptr;
    }
    eRef<eTexture> texture(new eTexture(new eBitmap(std::move(image))));
    texture->setRepeat(true);
    return texture;
}

} // namespace

eShaderAdapter::eShaderAdapter() {
    // The instance's record descends from the class record, and getTypeInfo answers with it, so
    // parameters published here belong to this adapter alone.
    _instanceType.derive(&typeInfo);
}

eShaderAdapter::~eShaderAdapter() = default;

Actor* eShaderAdapter::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    apply();
    return owner;
}

void eShaderAdapter::apply() {
    if (shaderOverride.isEmpty())
        return;
    eShaderDesc* description =
        eShaderFactory::instance ? eShaderFactory::instance->find(shaderOverride.c_str()) : nullptr;
    if (!description) {
        eWarningf("Shader '%s' not found in actor '%s'.", shaderOverride.c_str(),
                  owner() ? owner()->getName().c_str() : "");
        return;
    }
    // Checked before anything changes, so a refused shader leaves the actor as it was.
    if (description->parameters.count() > eDynamicTypeInfo::MAX_PROPERTIES)
        errorf("Shader '%s' has %i parameters; an adapter publishes at most %i.", description->name.c_str(),
               description->parameters.count(), eDynamicTypeInfo::MAX_PROPERTIES);
    applyShader(description);
    publishParameters(description);
}

void eShaderAdapter::applyShader(eShaderDesc* description) {
    // Null for other shaders, which skips the layer step in the loop below.
    eTexture* rim = shaderOverride == "EnvRimLighting" ? rimTexture() : nullptr;
    shaderData = new eShaderData(description);
    if (!owner())
        return;
    eArray<eNode*> meshes;
    collectNodesByNameStartsWith(meshes, owner(), eString(""), &eTriMesh::typeInfo);
    for (int i = 0; i < meshes.count(); ++i) {
        auto* mesh = static_cast<eTriMesh*>(meshes[i]);
        eMaterial* material = mesh->getMaterial();
        if (!material)
            continue;
        // A material with other holders is cloned so that they keep their look. The local
        // reference ends with this block, so the raw pointer used afterwards relies on the one the
        // mesh took.
        if (material->refCount() > 1) {
            eCloner cloner;
            eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
            mesh->setMaterial(copy);
            material = copy;
        }
        material->setShaderData(shaderData);
        bool skinned = mesh->getModifier() && mesh->getModifier()->isKindOf(&ePhyTriMesh::typeInfo);
        // A shader lacking the effect for this kind of mesh leaves the mesh's present effect in
        // place.
        if (eRefCounter* effect = skinned ? description->skinnedEffect : description->staticEffect)
            mesh->effect = effect;
        if (rim) {
            // Tested before the rim is pushed, because afterwards the count would be above zero
            // for every material.
            if (material->layers.count() > 0)
                material->flags |= eMaterial::LIGHT_MAP;
            material->layers.pushRef(rim);
        }
    }
}

void eShaderAdapter::publishParameters(eShaderDesc* description) {
    const int count = description->parameters.count();
    // Repeated from apply because this method is public and can be called without it.
    if (count > eDynamicTypeInfo::MAX_PROPERTIES)
        errorf("Shader '%s' has %i parameters; an adapter publishes at most %i.", description->name.c_str(),
               count, eDynamicTypeInfo::MAX_PROPERTIES);
    _instanceType.setPropertyCount(count);
    // An empty block has no element 0 to take the address of, so it counts as no block.
    std::uint32_t* values =
        shaderData ? shaderData->values.count() ? &shaderData->values[0] : nullptr : nullptr;
    for (int i = 0; i < count; ++i) {
        const eShaderParam& parameter = description->parameters[i];
        const int words = eShaderDesc::wordsOf(parameter.type);
        // A parameter whose value lies outside the block is published without a place.
        const bool inside =
            values && parameter.offset >= 0 && words > 0 &&
            std::int64_t(parameter.offset) + words * 4 <= std::int64_t(shaderData->values.count()) * 4;
        // Points straight into shaderData's values, so replacing that block requires publishing
        // again.
        void* address = inside ? reinterpret_cast<char*>(values) + parameter.offset : nullptr;
        _instanceType.defineExternalProperty(
            i, parameter.name, inside ? propertyTypeOf(parameter.type) : PROPERTY_VOID, address);
    }
}

void eShaderAdapter::initClass() {
    if (classData.made)
        return;
    // Set before the textures are made, so a debug texture that could not be made stays null and
    // its warning is not repeated on later calls.
    classData.made = true;
    classData.rim = new eTexture(makeRimBitmap());
    classData.rim->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    classData.debug[0] = makeDebugTexture(true);
    classData.debug[1] = makeDebugTexture(false);
}

eTexture* eShaderAdapter::rimTexture() {
    initClass();
    return classData.rim;
}

eTexture* eShaderAdapter::debugTexture(int index) {
    initClass();
    // The mask brings any index to 0 (checker) or 1 (solid); the result may be null.
    return classData.debug[index & 1];
}

eRef<eBitmap> eShaderAdapter::makeRimBitmap() {
    eRef<eBitmap> bitmap(new eBitmap(RIM_SIZE, RIM_SIZE, eBitmap::RGBA8));
    const float half = RIM_SIZE / 2;
    for (int y = 0; y < RIM_SIZE; ++y)
        for (int x = 0; x < RIM_SIZE; ++x) {
            float a = (float(y) - half) / half;
            float c = (float(x) - half) / half;
            // Treats the picture as a unit sphere seen from the front: sqrt(r) is the height of
            // the surface, and t grows from 0 in the middle to 1 at the edge. Outside the disc r
            // is negative, so t is 1 and the pixel white.
            float r = 1.0f - c * c - a * a;
            float t = 1.0f - (r > 0.0f ? std::sqrt(r) : 0.0f);
            float g = 0.0f;
            if (t >= 1.0f)
                g = 1.0f;
            else if (t > 0.3f) {
                // Two parabolas meeting at s = 0.5 give a ramp without a kink. At x = 120, y = 64,
                // c is 0.875, t about 0.516, s about 0.308 and g about 0.19, so the grey is 48.
                float s = (t - 0.3f) / 0.7f;
                g = s < 0.5f ? 2.0f * s * s : 1.0f - 2.0f * (1.0f - s) * (1.0f - s);
            }
            std::uint32_t grey = std::uint32_t(g * 255.0f);
            bitmap->setPixel(x, y, grey | grey << 8 | grey << 16 | 0xFF000000u);
        }
    return bitmap;
}

bool eShaderAdapter::rewriteCheckerMips(std::uint8_t* image, int size, bool checker, eString& problem) {
    static constexpr std::uint8_t COLOURS[CHECKER_LEVELS][3] = {
        {0, 255, 0}, {0, 0, 255}, {255, 0, 0}, {0, 255, 255}, {255, 255, 0}, {255, 0, 255}, {255, 255, 255}};
    // Header plus seven levels of four-byte pixels: 128 + 4 * 5461 = 21972 bytes.
    int needed = DDS_HEADER_BYTES;
    for (int side = CHECKER_SIZE; side >= 1; side /= 2)
        needed += side * side * 4;
    // The size test comes first, since the header reads below reach up to byte 108. Every refusal
    // happens before the first write, so a false result leaves the image untouched.
    if (!image || size < DDS_HEADER_BYTES || std::memcmp(image, "DDS ", 4) != 0) {
        problem = "is not a DDS file";
        return false;
    }
    const std::uint32_t height = readWord(image + 12), width = readWord(image + 16);
    const std::uint32_t mips = readWord(image + 28), formatFlags = readWord(image + 80);
    const std::uint32_t bits = readWord(image + 88);
    const int channel[4] = {byteOfMask(readWord(image + 92)), byteOfMask(readWord(image + 96)),
                            byteOfMask(readWord(image + 100)), byteOfMask(readWord(image + 104))};
    if ((formatFlags & DDPF_FOURCC) || !(formatFlags & DDPF_RGB) || bits != 32 || channel[0] < 0 ||
        channel[1] < 0 || channel[2] < 0 || channel[3] < 0) {
        problem = "is not an uncompressed 32-bit picture with alpha";
        return false;
    }
    if (width != CHECKER_SIZE || height != CHECKER_SIZE || mips < CHECKER_LEVELS) {
        problem = "is not 64 x 64 with seven mip levels";
        return false;
    }
    if (size < needed) {
        problem = "is shorter than its mip levels";
        return false;
    }
    std::uint8_t* level = image + DDS_HEADER_BYTES;
    for (int i = 0, side = CHECKER_SIZE; i < CHECKER_LEVELS; ++i, side /= 2) {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                bool upper = y < side / 2 || side == 1;
                bool left = x < side / 2 || side == 1;
                // In the checker the upper left and lower right quarters are coloured and the
                // other two black; the single pixel of the last level counts as upper left.
                bool coloured = !checker || (upper ? left : !left);
                std::uint8_t* pixel = level + (y * side + x) * 4;
                for (int k = 0; k < 3; ++k)
                    pixel[channel[k]] = coloured ? COLOURS[i][k] : 0;
                pixel[channel[3]] = 255;
            }
        level += side * side * 4;
    }
    return true;
}

int eShaderAdapter::meta(eObject* object, eMsg* msg) {
    // Both tests are needed for the cast. The message then goes on to Gadget's handler, so the
    // base class answers it as well.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        static_cast<eEnumMsg*>(msg)->enumStringProp("shaderOverride",
                                                    propertyOffset(&eShaderAdapter::shaderOverride), "");
    return Gadget::typeInfo.handler()(object, msg);
}
