// eShaderAdapter: the gadget that gives every mesh of its actor a shader of the shader list by
// name ("shaderOverride"): the actor's materials (shared ones copied first) share one shader-data
// block of that shader, meshes switch to its static or skinned effect, and the shader's
// parameters become properties of this adapter alone (its own class record), each addressing the
// value in the block, so setting one changes what every material of the actor uses. A shader
// with more than 128 parameters is an error naming it. "EnvRimLighting" also gets the rim texture
// as an extra layer. Main thread only.
#pragma once

#include "engine/material/shader_data.h"
#include "engine/material/texture.h"
#include "lang/dynamic_type_info.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eShaderAdapter : public Gadget {
public:
    // The class's own record and id word, as E_CLASS gives them; getTypeInfo answers the
    // instance's record instead.
    static eTypeInfo typeInfo;
    [[maybe_unused]] static std::uint32_t classId;
    const eTypeInfo* getTypeInfo() const override { return &_instanceType; }
    int handleMsg(eMsg* msg) override { return typeInfo.handler()(this, msg); }

    static constexpr int RIM_SIZE = 128;
    static constexpr int CHECKER_SIZE = 64;
    static constexpr int CHECKER_LEVELS = 7;

    eShaderAdapter();
    ~eShaderAdapter() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override {}

    // With a shader name: the shader applied and its parameters published; a name the list does
    // not hold is a warning naming the shader and the actor, and nothing changes.
    void apply();
    void applyShader(eShaderDesc* description);
    void publishParameters(eShaderDesc* description);

    eShaderData* getShaderData() const noexcept { return shaderData; }
    const eDynamicTypeInfo& instanceType() const noexcept { return _instanceType; }

    // The class-wide textures, made on first use: the rim texture, and the two mip-level debug
    // textures (checker and solid) made from "textures\singleChecker64.dds" when that file exists
    // and is a 64 x 64 uncompressed 32-bit picture with seven mip levels (else a warning naming it).
    static void initClass();
    static eTexture* rimTexture();
    static eTexture* debugTexture(int index);
    // The rim picture: black in the middle of a disc, brightening towards its rim and beyond.
    static eRef<eBitmap> makeRimBitmap();
    // Rewrites the mip levels of a DDS file image in place, levels 64 to 1 in green, blue, red,
    // cyan, yellow, magenta and white: a two-by-two checker with black, or solid. False (and
    // nothing written) when the image is not such a file; what is wrong is put in problem.
    static bool rewriteCheckerMips(std::uint8_t* image, int size, bool checker, eString& problem);

    static int meta(eObject* object, eMsg* msg);

    eString shaderOverride;
    eRef<eShaderData> shaderData;

private:
    eDynamicTypeInfo _instanceType;
};
