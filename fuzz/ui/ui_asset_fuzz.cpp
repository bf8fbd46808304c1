// Arbitrary bytes as a ".exui" file: read as a UI asset, restarted, updated ten times with its
// effects played both ways and laid out; each input ends in an asset that does all that, or in a
// fatal report naming the file. Leaks after a fatal report are not looked for.
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "xml/xml_classes.h"

#include <cstddef>
#include <cstdint>
#include <sanitizer/lsan_interface.h>

namespace {

void layOut(eUINode* node, int depth) {
    if (!node || depth > 64)
        return;
    node->getWorldLeftTop();
    node->getMaxSpace();
    node->getContentSize();
    node->getGlobalBlend();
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
    loadFonts(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    __lsan::ScopedDisabler leaksIgnored;
    fuzzFolder().put("ui/fuzz.exui", data, size);
    try {
        eRef<eUIAsset> asset = loadUIAsset("ui\\fuzz.exui");
        if (!asset)
            return 0;
        asset->restart();
        for (int i = 0; i < 10; ++i) {
            if (i == 1 || i == 5)
                for (const char* name : {"show", "select", "press"})
                    if (asset->findEffectByName(eString(name)))
                        asset->playEffect(eString(name), i == 1, i == 1);
            asset->update(3.0f);
        }
        for (int i = 0; i < asset->rootCount(); ++i)
            layOut(asset->root(i), 0);
    } catch (const eException&) {
    }
    return 0;
}
