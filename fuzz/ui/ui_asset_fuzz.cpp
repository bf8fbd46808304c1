// Arbitrary bytes as a UI asset file "ui/self.exui" read with the user interface's classes (an
// embedded asset may name a file, this one included), the way a menu loads its asset: then every effect it
// names is played both ways, queued and broken, the asset run for a while and restarted. Every input ends in
// an asset or none, with messages only (a fatal report names the file), and its nodes are laid out (buttons
// selected, pressed and planned for drawing). Its float and float2 editables are set as a script would.
// Leaks after a fatal report are not looked for.
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_asset.h"
#include "ui/ui_button.h"
#include "ui/ui_classes.h"
#include "ui/ui_effect.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "xml/xml_classes.h"

#include <cstddef>
#include <cstdint>

namespace {

void layOut(eUINode* node, int depth) {
    if (!node || depth > 64)
        return;
    node->getWorldLeftTop();
    node->getMaxSpace();
    node->getContentSize();
    node->getGlobalBlend();
    if (node->isKindOf(&eUIButton::typeInfo)) {
        auto* button = static_cast<eUIButton*>(node);
        button->selectedLatch = true;
        button->pressedLatch = true;
        button->update(1.0f);
        button->planDraw(eUIRect{2.0f, 3.0f, 40.0f, 20.0f}, 1.0f);
    }
    for (int i = 0; i < node->childCount(); ++i)
        layOut(node->child(i), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    ClassTable::registerAll();
    registerUIAssetType();
    loadFonts(1);
    // A 2 x 2 picture the seeds' buttons use as their faces.
    static const std::uint8_t FACE[] = {0, 0,   2, 0, 0,   0,    0,   0,   0,   0,   0, 0,
                                        2, 0,   2, 0, 32,  0x28, 255, 0,   0,   255, 0, 255,
                                        0, 255, 0, 0, 255, 255,  255, 255, 255, 128};
    fuzzFolder().put("ui/face.tga", FACE, sizeof(FACE));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    // Every input is a new file under the same name: nothing may come from the cache.
    theFactory.clear();
    fuzzFolder().put("ui/self.exui", data, size);
    try {
        eRef<eUIAsset> asset = loadUIAsset("ui\\self.exui");
        if (!asset)
            return 0;
        for (int i = 0; i < asset->rootCount(); ++i)
            asset->root(i);
        // Scripts set float and float2 editables, pushed into whatever fields the file bound.
        eNgTypeEditabler& editables = asset->editables();
        for (int i = 0; i < editables.count(); ++i) {
            const eTypeProperty* entry = editables.entry(i);
            if (entry->kind != PROPERTY_DATA)
                continue;
            if (entry->type == PROPERTY_FLOAT)
                editables.setFloat(entry->name, 0.5f);
            else if (entry->type == PROPERTY_FLOAT2)
                editables.setFloat2(entry->name, 3.0f, 4.0f);
        }
        for (const eRef<eRefCounter>& entry : asset->_effects) {
            if (!entry || !entry->isKindOf(&eUIEffect::typeInfo))
                continue;
            eString name = static_cast<eUIEffect*>(entry.get())->_name;
            asset->playEffect(name, true, true);
            asset->update(1.0f);
            asset->playEffect(name, false, false);
            asset->queueEffect(name, true, true);
            asset->update(2.5f);
            asset->breakEffect(name);
            asset->isPlayingEffect(name);
        }
        for (int frame = 0; frame < 8; ++frame)
            asset->update(1.0f);
        asset->playEffect(eString("missing"), true, false);
        asset->restart();
        for (int i = 0; i < asset->rootCount(); ++i)
            layOut(asset->root(i), 0);
    } catch (const eException&) {
    }
    return 0;
}
