// Arbitrary bytes as an archive of the material family (bitmaps, image lists, textures,
// transforms, states, materials, shader data, material lists), read from memory at every
// version, and again as a built bitmap archive loaded by name for the Wii target: an object
// graph, or a fatal report. Objects read before a fatal report are left to their fate, as the
// program ends after one; leaks are not looked for.
#include "engine/material/bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/material/material_settings.h"
#include "engine/material/shader_data.h"
#include "engine/material/tests/stand_in_shaders.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/text_utils.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

namespace {

eMaterialSettings builtBitmapSettings() {
    eMaterialSettings settings;
    settings.wii = true;
    settings.useBuiltBitmaps = true;
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    for (const eClassRegistration& registration : materialClassRegistrations())
        Object::registerClass(registration);
    setMaterialSettingsSource({builtBitmapSettings, nullptr});
    static eRef<StandInShaders> shaders(new StandInShaders());
    eShaderFactory::instance = shaders.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    try {
        eObject* root = loadObjectFromArchive(data, int(size), 1, 177);
        if (root && root->isKindOf(&eRefCounter::typeInfo))
            eRef<eRefCounter> owned(static_cast<eRefCounter*>(root));
    } catch (const eException&) {
    }
    fuzzFolder().put("built.ebt", data, size);
    try {
        eRef<eBitmap> bitmap = eBitmap::load("built.tga");
    } catch (const eException&) {
    }
    return 0;
}
