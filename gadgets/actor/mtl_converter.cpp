/*
 * Puts a checkerboard on the scene's materials whose surface kind matches the one named by type.
 * begin does the whole job once: it resolves the kind, builds the texture and walks the current
 * scene with MarkKind, which edits the materials in place. The gadget keeps no record of the
 * textures it replaces.
 */
#include "gadgets/actor/mtl_converter.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "engine/world/surface_material.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "lang/text_utils.h"
#include "script/vocabulary/enum_msg.h"

#include <cstring>
#include <iostream>

E_TABLE_CLASS_RECORD(eMtlConverter, Gadget, eCreate<eMtlConverter>, eMtlConverter::meta);

namespace {

constexpr std::uint32_t EARWALK = 0x3;

eRef<eTexture> checkerboard() {
    constexpr int SIZE = 64;
    constexpr int CELL = 8;
    eRef<eBitmap> bitmap(new eBitmap(SIZE, SIZE, eBitmap::RGBA8));
    auto* pixels = static_cast<std::uint8_t*>(bitmap->getPixels());
    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            // Cells alternate by the parity of their column plus row: x = 8, y = 0 gives 1 + 0,
            // odd, so black; x = 8, y = 8 gives 2, even, so white.
            const std::uint8_t shade = ((x / CELL + y / CELL) & 1) ? 0 : 255;
            std::uint8_t* pixel = pixels + (y * SIZE + x) * 4;
            std::memset(pixel, shade, 3);
            pixel[3] = 255;
        }
    return eRef<eTexture>(new eTexture(bitmap.get()));
}

class MarkKind : public eTraverseAction {
public:
    MarkKind(std::uint32_t wanted, eTexture* texture) : _wanted(wanted), _texture(texture) {}

    int visit(eNode* node) override {
        auto* geometry = node->isKindOf(&eGeometry::typeInfo) ? static_cast<eGeometry*>(node) : nullptr;
        eMaterial* material = geometry ? geometry->getMaterial() : nullptr;
        // Surfaces of kind 0 are passed over before the log line, so the log lists only materials
        // that carry a kind.
        if (!material || material->surface.kind == 0)
            return TRAVERSE_CONTINUE;
        std::cout << "my: " << std::hex << material->surface.kind << " vs st: " << _wanted << std::dec
                  << "\n";
        if (material->surface.kind != _wanted)
            return TRAVERSE_CONTINUE;
        // Layer 0 has to exist before it is written below.
        if (material->layers.count() == 0)
            material->setNumTextures(1);
        // The material itself changes, so other geometry that uses the same material shows the
        // checkerboard too.
        material->layers[0] = _texture;
        if (node->isKindOf(&eTriMesh::typeInfo)) {
            node->setFlags(eTriMesh::HIDDEN_BY_MATERIAL, false);
            if (!node->getALBox())
                node->setVisible(false);
        }
        std::cout << "node: " << node->getFullName().c_str() << "\n";
        return TRAVERSE_CONTINUE;
    }

private:
    std::uint32_t _wanted;
    // Not owned: the reference in begin keeps the texture alive during the walk.
    eTexture* _texture;
};

} // namespace

std::uint32_t eMtlConverter::wantedKind() {
    if (type.isEmpty())
        return EARWALK;
    // Names must match exactly, letter case included.
    for (const eSurfaceMaterial::Kind& kind : eSurfaceMaterial::KINDS)
        if (std::strcmp(kind.name, type.c_str()) == 0)
            return kind.value;
    warningf("unknown surface '%s': using EARWALK.", type.c_str());
    return EARWALK;
}

Actor* eMtlConverter::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    std::cout << "converting material: " << type.c_str() << "\n";
    const std::uint32_t wanted = wantedKind();
    eRef<eTexture> texture = checkerboard();
    MarkKind mark(wanted, texture.get());
    // Without a current scene nothing is marked, but the kind has been resolved by then, so an
    // unknown name still warns.
    if (eScene* scene = eScene::current())
        scene->traverse(mark);
    return result;
}

int eMtlConverter::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("type", propertyOffset(&eMtlConverter::type), "");
    }
    return Gadget::typeInfo.handler()(object, msg);
}
