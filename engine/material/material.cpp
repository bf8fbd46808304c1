/*
 * Keeps a material's texture layers, normal map and drawing flags together, and gets them ready
 * for drawing. Materials are built from a texture, a bitmap or a file name, or read from an
 * archive; prepare then looks for a matching normal map by name and uploads the bitmaps. Layers
 * may be null, so the methods test each one before using it. The flags word holds the transparency
 * mode beside the single-bit options, and setNormalMap keeps its normal map bit in step with the
 * pointer.
 */
#include "engine/material/material.h"

#include "engine/material/bitmap.h"
#include "engine/material/material_device.h"
#include "engine/material/material_settings.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstring>

namespace {

constexpr eErrorSite REMOVED{"Material", 221};
// From this version on the flags take 16 bits in an archive; older ones hold 8.
constexpr int WORD_FLAGS_VERSION = 167;
constexpr int SHADER_DATA_VERSION = 163;

int materialMsgHandler(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        enumNativeMethod<eMaterial>(static_cast<eEnumMsg*>(msg), "setTranspMode", &eMaterial::setTranspMode,
                                    ST_VOID, {ST_INT});
    // The base handler runs for every message, including "enum", so the base class can add its own
    // part after setTranspMode is listed.
    return eRefCounter::typeInfo.handler()(object, msg);
}

// The name without its last four characters (the extension).
eString stemOf(const eString& name) {
    // Assumes a dot and three letters: "wall_DF.tga" gives "wall_DF". Names shorter than four
    // characters give an empty stem, which matches no suffix.
    return name.length() >= 4 ? name.left(name.length() - 4) : eString();
}

eString addressText(const void* p) {
    return eString::format("0x%08llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
}

} // namespace

E_TABLE_CLASS_RECORD(eMaterial, eRefCounter, eCreate<eMaterial>, materialMsgHandler);

namespace {

// Each constructor, the cloning one included, adds one and the destructor takes one off. A new
// constructor must do the same.
std::int32_t theLiveCount = 0;

} // namespace

// Returns a reference, so a caller that keeps it sees later changes of the count.
const std::int32_t& eMaterial::liveCount() noexcept {
    return theLiveCount;
}

const char* transpModeName(int mode) {
    static const char* const NAMES[] = {"TM_OPAQUE", "TM_BLEND", "TM_ADDITIVE"};
    return mode >= 0 && mode < 3 ? NAMES[mode] : "TM_<unknown>";
}

eMaterial::eMaterial() {
    ++theLiveCount;
}

eMaterial::eMaterial(eTexture* texture) {
    ++theLiveCount;
    // A null texture leaves the material without layers, while the bitmap constructor below makes
    // one layer in any case.
    if (texture)
        layers.push(eRef<eTexture>(texture));
}

eMaterial::eMaterial(eBitmap* bitmap) {
    ++theLiveCount;
    layers.push(eRef<eTexture>(new eTexture(bitmap)));
}

eMaterial::eMaterial(const eMaterial& source, eCloner& cloner)
    : eRefCounter(source, cloner), layers(source.layers), normalMap(source.normalMap), flags(source.flags),
      materialState(source.materialState), surface(source.surface), name(source.name),
      transparencyLayer(source.transparencyLayer), alphaRef(source.alphaRef), shaderData(source.shaderData) {
    ++theLiveCount;
    // A copy shares its textures with the source, except layers that carry a transform: those are
    // cloned, so that moving the copy's texture does not move the source's. The normal map stays
    // shared.
    for (eRef<eTexture>& layer : layers)
        if (layer && layer->transform)
            layer = static_cast<eTexture*>(cloner.clone(layer.get()));
}

eMaterial::~eMaterial() {
    // The device is told first, while the members of the material still exist.
    materialDevice().materialDestroyed(*this);
    --theLiveCount;
}

eObject* eMaterial::clone(eCloner& cloner) {
    return new eMaterial(*this, cloner);
}

// The order of these calls is the archive format, for reading and writing alike. A new field needs
// a version test like the two here, or older archives would be read out of step.
void eMaterial::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializeArray(layers);
    if (archive.version() >= WORD_FLAGS_VERSION) {
        std::uint16_t word = std::uint16_t(flags);
        archive.serialize(word);
        // Writing leaves flags untouched, so bits too high for the stored word survive in memory.
        // Reading replaces the whole value, and the bits that were not stored become 0.
        flags = archive.isReading() ? word : flags;
    } else {
        std::uint8_t byte = std::uint8_t(flags);
        archive.serialize(byte);
        flags = archive.isReading() ? byte : flags;
    }
    archive.serializeRef(materialState);
    surface.serialize(archive);
    archive.serializeString(name);
    archive.serialize(transparencyLayer);
    archive.serialize(alphaRef);
    if (archive.version() >= SHADER_DATA_VERSION)
        archive.serializeRef(shaderData);
    // The light map bit is worked out again from the bitmap names, so it is also set for archives
    // that were saved without it.
    if (archive.isReading())
        detectLightMaps();
}

eString eMaterial::describe() const {
    eString text;
    if (flags & TWO_SIDED)
        text += "2sided ";
    if (flags & ON_TOP)
        text += "onTop ";
    if (flags & SEPARATE_OPACITY)
        text += "separateOpacity ";
    if (layers.isEmpty())
        text += "no texture";
    else if (layers[0])
        text += layers[0]->describe();
    text += surface.getName();
    return text;
}

void eMaterial::obsolete() {
    eErrorfAt(REMOVED, "removed");
}

// Bitmaps from the shared cache may serve other materials too, and those lose the texture as well.
// The layers keep their bitmaps, so prepare can upload them again.
void eMaterial::releaseTextures() {
    for (eRef<eTexture>& layer : layers)
        if (layer && layer->bitmap)
            layer->bitmap->releaseTexture();
    if (normalMap && normalMap->bitmap)
        normalMap->bitmap->releaseTexture();
}

void eMaterial::prepare() {
    const eMaterialSettings settings = materialSettings();
    // The search is skipped once a normal map is set, so one chosen by hand is not replaced.
    if (!layers.isEmpty() && layers[0] && layers[0]->bitmap && !(flags & HAS_NORMAL_MAP) &&
        settings.quality >= NORMAL_MAP_QUALITY) {
        eBitmap* base = layers[0]->bitmap;
        bool builtNames = settings.xbox || settings.useBuiltBitmaps;
        // An empty picture gets no normal map. With built names, a bitmap that still holds its raw
        // file image counts as loaded even if its size is 0.
        if ((base->getWidth() > 0 && base->getHeight() > 0) || (builtNames && base->getFileImage())) {
            eString baseName = base->getName();
            // Just one leading "../" is removed before the file is looked up.
            if (baseName.startsWith("../"))
                baseName = baseName.mid(3, baseName.length() - 3);
            eString stem = stemOf(baseName);
            if (strEndsWithNoCase(stem.c_str(), "_DF")) {
                // "wall_DF.tga" leads to "wall_NM.tga", or to "wall_NM.dds" when built names are
                // in use.
                eString normalName = stem.left(stem.length() - 3) + "_NM.tga";
                if (builtNames)
                    normalName = stem.left(stem.length() - 3) + "_NM.dds";
                // A missing file is not an error: the flag stays clear, and the next prepare looks
                // again.
                if (fileExists(normalName.c_str()))
                    setNormalMap(new eTexture(loadSharedBitmap(normalName.c_str())));
            }
        }
    }
    // Uploading follows the search so that a normal map found just now is uploaded in the same
    // call.
    for (eRef<eTexture>& layer : layers)
        if (layer && layer->bitmap)
            layer->bitmap->upload();
    if (normalMap && normalMap->bitmap)
        normalMap->bitmap->upload();
}

void eMaterial::dump(int indent, std::ostream& out) const {
    eString line(' ', indent + 4);
    line += " Material: " + addressText(this) +
            eString::format(" / rc: %i: %i maps, ", refCount(), layers.count());
    if (flags & TWO_SIDED)
        line += "2sided, ";
    if (flags & ON_TOP)
        line += "onTop, ";
    if (flags & SEPARATE_OPACITY)
        line += "separateOpacity, ";
    if (isTransparent())
        line += "transparent, ";
    if (flags & HAS_NORMAL_MAP)
        line += "hasNormalMap, ";
    if (flags & LIGHT_MAP)
        line += "hasLuminanceMap, ";
    if (flags & ALPHA_TEST)
        line += "alphaTest, ";
    line += eString(transpModeName(getTranspMode())) + ", " +
            eString::format("transpLayer: %i", transparencyLayer) + ", " + surface.getName() +
            (materialState ? materialState->describe() : eString("<no MS>"));
    out << line.c_str() << "\n";
    if (!materialDevice().dumpsShowLayers())
        return;
    eString layerIndent(' ', indent + 7);
    for (const eRef<eTexture>& layer : layers)
        out << layerIndent.c_str() << (layer ? layer->describe().c_str() : "<no texture>") << "\n";
    out << layerIndent.c_str() << (normalMap ? normalMap->describe().c_str() : "<no normal map>") << "\n";
}

// Layers are dropped from the end, and new ones are null until the caller fills them. n must not
// be negative.
void eMaterial::setNumTextures(int n) {
    while (layers.count() > n)
        layers.removeAt(layers.count() - 1);
    while (layers.count() < n)
        layers.push(eRef<eTexture>());
}

void eMaterial::setNormalMap(eTexture* texture) {
    normalMap = texture;
    flags = texture ? flags | HAS_NORMAL_MAP : flags & ~HAS_NORMAL_MAP;
}

void eMaterial::setTranspMode(int mode) {
    // The mode is stored one bit up, so mode 1 becomes 2 and mode 2 becomes 4. The mask keeps a
    // larger mode from spilling into the other flags, which are carried over.
    flags = (std::uint32_t(mode) * 2 & BLEND_MASK) | (flags & ~BLEND_MASK);
}

bool eMaterial::hasTexTransform() const {
    for (const eRef<eTexture>& layer : layers)
        if (layer && layer->transform)
            return true;
    return normalMap && normalMap->transform;
}

// A layer whose bitmap is called "room_LM.tga" sets the bit. The bit is only ever set here, not
// cleared, and the normal map is not looked at.
void eMaterial::detectLightMaps() {
    for (const eRef<eTexture>& layer : layers)
        if (layer && layer->bitmap && strEndsWithNoCase(stemOf(layer->bitmap->getName()).c_str(), "_LM"))
            flags |= LIGHT_MAP;
}

eRef<eMaterial> createMaterialFromBitmap(eBitmap* bitmap, int mode, bool repeat, bool noPrepare) {
    eRef<eTexture> layer(new eTexture(bitmap));
    if (!repeat)
        layer->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    eRef<eMaterial> material(new eMaterial(layer.get()));
    // Replaces the flags as a whole, so whatever the constructor left in them is dropped.
    material->flags = (std::uint32_t(mode) * 2 & eMaterial::BLEND_MASK) | eMaterial::TWO_SIDED;
    material->materialState = new eMaterialState();
    // Full white emission shows the picture in its own colours without needing a light. Each
    // material gets a state of its own, so changing one leaves the others alone.
    material->materialState->emissive = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    if (!noPrepare)
        material->prepare();
    return material;
}

eRef<eMaterial> loadMaterialFromFile(const char* name, int mode, bool repeat, bool noPrepare) {
    eRef<eBitmap> bitmap = loadSharedBitmap(name);
    // Preparation is held back here so that the name is set first; the caller's noPrepare is
    // honoured below.
    eRef<eMaterial> material = createMaterialFromBitmap(bitmap, mode, repeat, true);
    material->name = bitmap->getName();
    if (!noPrepare)
        material->prepare();
    return material;
}

eRef<eMaterial> loadClampedMaterial(const char* name, int mode, bool noPrepare) {
    eRef<eMaterial> material = loadMaterialFromFile(name, mode, true, true);
    // The clamp bits belong to the texture just made for this material, so other users of the
    // shared bitmap keep their own addressing. They are set before prepare runs.
    material->layers[0]->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    if (!noPrepare)
        material->prepare();
    return material;
}
