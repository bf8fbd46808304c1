// eFxEffect: an effect built from the engine's own effect container (fx_container.h): typed
// parameters (plain values, vectors, matrices, arrays and structures), techniques made of passes,
// and per pass a program of two GLSL stages and the render states it sets. The interface is that
// of the effect library the renderer is written against: parameters and techniques are found
// once by name, array element or structure member and then addressed by handle; values live in
// one parameter store that every user of the effect shares; a pass runs its program and sends
// what changed when it begins and on commitChanges. Creating one reads the container, lays it out
// (fx_layout.h), compiles each distinct program on the device and builds the techniques over
// them. Main thread only.
#pragma once

#include "engine/render/device/gfx_device.h"
#include "engine/render/effects/fx_layout.h"

#include <cstdint>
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

    // Reads the container, lays it out, compiles every pass's program and builds the
    // techniques. Null on any fault, with the file's name and what is wrong in *error.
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

    struct Program;
    struct Pass;
    struct Technique;

private:
    using Param = eFxLayout::Param;

    eFxEffect() = default;
    bool compilePrograms(const eFxContainer& container, std::string* error);
    void buildTechniques();
    Param* writable(FxHandle parameter, int kindMask) const;
    gfx::Result store(FxHandle parameter, const float* values, int count, int kindMask);
    void upload(Program& program);

    eGfxDevice* _device = nullptr;
    std::string _name;
    eFxLayout _layout;
    // The texture set on each texture parameter, by slot.
    std::vector<eGfxTexture*> _textures;
    std::vector<std::unique_ptr<Technique>> _techniques;
    std::vector<std::unique_ptr<Program>> _programs;
    std::uint64_t _version = 0;
    FxHandle _current = nullptr;
    int _openPass = -1;
    bool _begun = false;
    bool _saveState = false;
    std::unique_ptr<eGfxDeviceState> _savedState;
    std::int64_t _uploads = 0;
    std::int64_t _commits = 0;
};
