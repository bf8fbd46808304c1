// eFxLayout: what an effect is made of once its container has been read, short of the device:
// every parameter laid out in one store of floats (plain values, vectors, matrices, arrays and
// structures; an array of plain values is one upload unit, its elements address into it), the
// initial values written, the texture parameters given their units, the distinct pass programs
// (a pair of shaders with a set of defines) and the techniques naming their passes' programs.
// A program's GLSL is assembled when asked for: the declarations of the parameters, of the stage
// samplers g_sStage0-4 and of the device's shader-side render states go in front of the shared
// code and the stage's own. Building checks everything the container's pieces must agree on and
// refuses a store of more than MAX_VALUES floats; compiling the programs is the effect's
// (fx_effect.h). Main thread only.
#pragma once

#include "engine/render/effects/fx_container.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class eFxLayout {
public:
    enum Kind : int {
        KIND_BOOL = 1,
        KIND_INT = 2,
        KIND_FLOAT = 4,
        KIND_VECTOR = 8,
        KIND_MATRIX = 16,
        KIND_TEXTURE = 32,
        KIND_STRUCT = 64,
    };

    // A parameter, a structure member or an array element; handles point at these.
    struct Param {
        std::string name;
        int kind = 0;
        int columns = 0;
        int count = 0;
        int unit = -1;
        int offset = 0;
        int textureSlot = -1;
        std::vector<Param*> members;
        std::vector<Param*> elements;
    };

    // One uniform's values in the store: uploaded whole whenever its version moved on.
    struct Unit {
        std::string glslName;
        int kind;
        int columns;
        int count;
        int offset;
        std::uint64_t version;
    };

    struct TextureSlot {
        std::string name;
        int unit;
    };

    // A program shared by every pass with the same shaders and defines.
    struct ProgramSource {
        std::string vertexShader;
        std::string fragmentShader;
        std::string defines;
        // "technique 't' pass 'p': " of the first pass that runs it, for messages.
        std::string firstUse;
    };

    struct PassLayout {
        std::string name;
        int program;
        std::vector<std::pair<int, std::uint32_t>> states;
    };

    struct TechniqueLayout {
        std::string name;
        std::vector<PassLayout> passes;
    };

    // Far more than a shader stage can take: a store beyond it is a broken file.
    static constexpr int MAX_VALUES = 65536;

    // false with "<name>: <what is wrong>" in *error.
    bool build(const char* name, const eFxContainer& container, std::string* error);
    // The whole GLSL of one stage of a program, from the container the layout was built from,
    // into out (whose memory is reused).
    void stageSource(const eFxContainer& container, const ProgramSource& program, bool fragment,
                     std::string& out) const;

    const Param* findTopLevel(const std::string& name) const;

    std::vector<std::unique_ptr<Param>> params;
    std::vector<Param*> topLevel;
    std::vector<Unit> units;
    std::vector<float> values;
    std::vector<TextureSlot> textures;
    std::vector<ProgramSource> programs;
    std::vector<TechniqueLayout> techniques;
    // What every stage starts with after its defines.
    std::string prelude;
};
