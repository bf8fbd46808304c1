// Arbitrary bytes as the shader list: each input ends in descriptions whose parameter values fit
// their types, or in a fatal report naming the list. The maker hands out two stand-in effects.
#include "engine/material/shader_list.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class StandInMaker : public eShaderEffectMaker {
public:
    eRefCounter* makeStaticEffect(const char*, const char*, int maxTextures) override {
        if (maxTextures > MAX_SHADER_TEXTURES)
            std::abort();
        return &staticEffect;
    }
    eRefCounter* makeSkinnedEffect(const char*, const char*, int maxTextures) override {
        if (maxTextures > MAX_SHADER_TEXTURES)
            std::abort();
        return &skinnedEffect;
    }
    void bindParameters(eRefCounter*, const eShaderDesc&) override {}

    eRefCounter staticEffect;
    eRefCounter skinnedEffect;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StandInMaker maker;
    eArray<eRef<eShaderDesc>> shaders;
    try {
        readShaderList(SHADER_LIST_FILE, maker, shaders, data, int(size));
    } catch (const eErrorfException& e) {
        if (!std::strstr(e.getMessage().c_str(), SHADER_LIST_FILE))
            std::abort();
    }
    // The stand-ins live on this frame: nothing may keep them.
    for (eRef<eShaderDesc>& shader : shaders)
        shader->staticEffect = shader->skinnedEffect = nullptr;
    return 0;
}
