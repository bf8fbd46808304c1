// eFxEffect: an effect built from the engine's own effect container (fx_container.h): typed
// parameters (plain values, vectors, matrices, arrays and structures), techniques made of passes,
// and per pass a program of two GLSL stages and the render states it sets. The interface is that
// of the effect library the renderer is written against: parameters and techniques are found
// once by name, array element or structure member and then addressed by handle; values live in
// one parameter store that every user of the effect shares; a pass runs its program and sends
// what changed (of what the program reads) when it begins and on commitChanges. Creating one reads
// the container, lays it out (fx_layout.h) and builds the techniques over its distinct programs; a
// program is compiled and linked on the device when it is first used (a pass begins, or its
// technique is asked what it reads), since most runs use few of them. A program that does not
// compile or link goes to the program-failure handler. Main thread only.
#pragma once

#include "engine/render/device/gfx_device.h"
#include "engine/render/effects/fx_container.h"
#include "engine/render/effects/fx_layout.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Null means none.
using FxHandle = const void*;

// The pool effects are created in; parameters stay with each effect's own store.
class eFxPool {
public:
    eFxPool() = default;
    eFxPool(const eFxPool&) = delete;
    eFxPool& operator=(const eFxPool&) = delete;
};

class eFxEffect {
public:
    // Begin flags: nothing saved (the engine's only use) or the device state saved and
    // restored by end.
    static constexpr std::uint32_t DONOTSAVESTATE = 1;
    static constexpr std::uint32_t DONOTSAVESHADERSTATE = 2;
    static constexpr std::uint32_t DONOTSAVESAMPLERSTATE = 4;

    // Reads the container, lays it out and builds the techniques. Null on any fault, with the
    // file's name and what is wrong in *error.
    static std::unique_ptr<eFxEffect> create(eGfxDevice* device, const char* name, const void* data, int size,
                                             eFxPool* pool, std::string* error);
    ~eFxEffect();
    eFxEffect(const eFxEffect&) = delete;
    eFxEffect& operator=(const eFxEffect&) = delete;

    // Parameters: by name (parent null for the top level, or a structure for its members),
    // the element of an array, the member (or top-level parameter) of that index.
    FxHandle getParameterByName(FxHandle parent, const char* name) const;
    FxHandle getParameterElement(FxHandle array, int index) const;
    FxHandle getParameter(FxHandle parent, int index) const;
    // The parameter's name (a member's or element's own), for messages.
    const char* getParameterName(FxHandle parameter) const;
    int getParameterCount() const noexcept { return int(_layout.topLevel.size()); }

    FxHandle getTechniqueByName(const char* name) const;
    FxHandle getTechnique(int index) const;
    int getTechniqueCount() const noexcept { return int(_techniques.size()); }
    const char* getTechniqueName(FxHandle technique) const;
    int getPassCount(FxHandle technique) const;
    // The program a technique's pass runs, linked (null without such a pass, or when it does not
    // compile or link), for tests and benchmarks that drive it themselves.
    const eGfxProgram* getPassProgram(FxHandle technique, int pass);
    // True when a pass of the technique reads the parameter (compiles and links its programs).
    bool reads(FxHandle technique, FxHandle parameter);
    // Called with "<name>: technique 't' pass 'p': <what>" when a program fails to compile or link
    // at its first use (<what>: "vertex shader 'v' does not compile: <log>", the same for the
    // fragment shader, or "the shaders do not link: <log>"); with or without a handler that use
    // fails (ERR_INVALID_CALL).
    void setProgramFailureHandler(std::function<void(const std::string&)> handler) {
        _programFailed = std::move(handler);
    }
    int getLinkedProgramCount() const noexcept { return _linkedPrograms; }

    gfx::Result setTechnique(FxHandle technique);
    FxHandle getCurrentTechnique() const noexcept { return _current; }
    gfx::Result begin(int* passes, std::uint32_t flags);
    gfx::Result beginPass(int pass);
    gfx::Result commitChanges();
    gfx::Result endPass();
    gfx::Result end();
    bool isPassOpen() const noexcept { return _openPass >= 0; }

    // Typed setters; a value shorter than the parameter fills its start.
    gfx::Result setBool(FxHandle parameter, bool value);
    gfx::Result setInt(FxHandle parameter, int value);
    gfx::Result setFloat(FxHandle parameter, float value);
    gfx::Result setVector(FxHandle parameter, const float* xyzw);
    gfx::Result setVectorArray(FxHandle parameter, const float* vectors, int count);
    gfx::Result setMatrix(FxHandle parameter, const float* rows16);
    gfx::Result setTexture(FxHandle parameter, eGfxTexture* texture);
    // Reads back up to count floats of a parameter's value (bools and ints as numbers).
    int getFloats(FxHandle parameter, float* out, int count) const;

    // The programs are left to the GL context: destroying the effect then makes no device call.
    void abandonPrograms() noexcept { _device = nullptr; }

    // Nothing of an effect lives in the device's default pool; kept for the loss protocol.
    void onLostDevice() {}
    void onResetDevice() {}

    // The counts of the parameter uploads, for tests.
    std::int64_t getUploadCount() const noexcept { return _uploads; }
    std::int64_t getCommitCount() const noexcept { return _commits; }

    // Bits the effect's users keep beside its values, shared as the values are: which values they
    // derive from others are still to be worked out and set.
    std::uint32_t pendingBits = 0;

    struct Program;
    struct Pass;
    struct Technique;

private:
    using Param = eFxLayout::Param;

    eFxEffect() = default;
    void preparePrograms();
    bool compileAndLink(Program& program, std::string* why);
    void buildTechniques();
    // The program compiled and linked (at its first use); null when it does not.
    Program* linked(Program& program);
    Param* writable(FxHandle parameter, int kindMask) const;
    gfx::Result store(FxHandle parameter, const float* values, int count, int kindMask);
    void upload(Program& program);

    eGfxDevice* _device = nullptr;
    std::string _name;
    eFxLayout _layout;
    // The container the programs' sources are staged from.
    eFxContainer _container;
    // The texture set on each texture parameter, by slot.
    std::vector<eGfxTexture*> _textures;
    std::vector<std::unique_ptr<Technique>> _techniques;
    std::vector<std::unique_ptr<Program>> _programs;
    // The sampler uniforms every program points at their units when it is linked.
    std::vector<std::string> _samplerNames;
    std::vector<eSamplerUnit> _samplers;
    std::function<void(const std::string&)> _programFailed;
    int _linkedPrograms = 0;
    std::uint64_t _version = 0;
    FxHandle _current = nullptr;
    int _openPass = -1;
    bool _begun = false;
    bool _saveState = false;
    std::unique_ptr<eGfxDeviceState> _savedState;
    std::int64_t _uploads = 0;
    std::int64_t _commits = 0;
};
