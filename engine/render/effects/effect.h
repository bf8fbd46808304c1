// eEffect: one effect of the engine over an effect from the effect files under "shaders". It
// finds the handles of the standard parameters once and, before every draw, sends those whose
// dirty bits are set in the render context's emulation state; it switches techniques with a cache of
// the last one and, in auto-begin mode, keeps a single-pass technique's pass open across draws;
// it sends a material's shader data to user effects. Several effect objects may share one
// effect (and so its parameter values); only the one that created it releases it. Subclasses
// add techniques and per-draw work. An effect works in the render context it was created in.
// Owned by the renderer through references; main thread only.
#pragma once

#include "engine/render/effects/fx_effect.h"
#include "lang/array.h"
#include "lang/math/matrix4.h"
#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>

class eMaterial;
class eRenderContext;
class eTexture;
class eShaderData;
class eShaderDesc;

class eEffect : public eRefCounter {
public:
    static constexpr int MAX_BONE_ROWS = 60;
    static constexpr int UV_STAGES = 5;
    // A user effect's technique table: five plain entries by layer count, five normal-mapped.
    static constexpr int TECHNIQUE_TABLE_SIZE = 10;
    static constexpr int MAX_TABLE_TEXTURES = 4;

    explicit eEffect(const char* fileName);
    eEffect();
    ~eEffect() override;

    // Creates the effect on the context's device from "<file name with extension fxobj>"
    // through the file layer, or shares the effect in sharedSlot; then binds the standard
    // parameters. A container that cannot be built is fatal, with nothing left allocated.
    void create(eRenderContext& context, eFxEffect** sharedSlot);
    // releaseDeviceObjects, then the owner frees the effect and its slot.
    void destroyDeviceObjects();

    virtual void onResetDevice();
    virtual void onLostDevice();
    virtual void bindStandardParameters();
    virtual void commitStandardParameters();
    virtual void releaseDeviceObjects() = 0;

    // Lookups; a missing parameter, element or technique is fatal.
    FxHandle getParameter(FxHandle parent, const char* name);
    FxHandle getElement(FxHandle array, int index);
    FxHandle getMember(FxHandle parameter, int index);
    FxHandle getTechnique(const char* name);

    void setBool(FxHandle parameter, bool value);
    void setInt(FxHandle parameter, int value);
    void setFloat(FxHandle parameter, float value);
    void setVector(FxHandle parameter, const float* xyzw);
    void setVectorArray(FxHandle parameter, const float* vectors, int count);
    void setMatrix(FxHandle parameter, const eMatrix4& matrix);
    // Sends count (at most 3) vectors: vector k is column k of the matrix.
    void setTransposedRows(FxHandle parameter, const eMatrix4& matrix, int count);
    void setTexture(FxHandle parameter, eTexture* texture);
    void setSelected(bool selected);
    void setSelectionColor(float red, float green, float blue);
    // Each colour's bytes from the lowest, divided by 255, to "g_v4InstancesColors".
    void setInstanceColors(const std::uint32_t* colors, int count);

    // Technique switching with the render context's auto-begin (see its emulation state).
    void setTechnique(FxHandle technique);
    void endPassIfOpen();
    // Commits the standard parameters, then begins without saving device state.
    void begin(int* passes);
    void beginPass(int pass);
    void endPass();
    void end();

    // Fills a user effect's table. An empty normal-mapped name takes the plain one; an empty
    // plain name takes the normal-mapped one with a continuable error. Without a count (0 or
    // less) every plain entry is the plain technique and every normal-mapped one the
    // normal-mapped technique; with a count c (at most 4), entry i (1 to c) is the technique
    // "<name><i>", entries above c repeat entry c and entry 0 repeats entry 1 (likewise from 5).
    // A missing technique is fatal.
    void setTechniqueTable(FxHandle* table, const char* name, const char* normalMappedName, int count);

    // User effects: one handle per parameter of a shader description, and the values of a
    // material's shader data through them.
    void bindShaderParameters(const eShaderDesc& description);
    void applyShaderData(const eShaderData& data);

    void resetTechniqueStats();
    void printTechniqueStats() const;

    eFxEffect* getFx() const noexcept { return _effectSlot ? *_effectSlot : nullptr; }
    eRenderContext* getContext() const noexcept { return _context; }
    eFxEffect** getEffectSlot() const noexcept { return _effectSlot; }
    const eString& getFileName() const noexcept { return _fileName; }
    bool ownsEffect() const noexcept { return _ownsEffect != 0; }
    FxHandle getCurrentTechnique() const noexcept { return _technique; }
    int getRedundantTechniqueCount() const noexcept { return _redundantTechniques; }
    int getTotalTechniqueCount() const noexcept { return _totalTechniques; }

    // Handles of the standard parameters (null until bound).
    FxHandle selected = nullptr;
    FxHandle isI = nullptr;
    FxHandle isP = nullptr;
    FxHandle selectionColor = nullptr;
    std::uint8_t needInvWorld = 1;
    FxHandle invWorld = nullptr;
    std::uint8_t needWorld = 1;
    FxHandle world = nullptr;
    FxHandle worldView = nullptr;
    FxHandle envWorld = nullptr;
    std::uint8_t needInvWorldView = 1;
    FxHandle invWorldView = nullptr;
    std::uint8_t needView = 1;
    FxHandle view = nullptr;
    FxHandle proj = nullptr;
    FxHandle uvTransform[UV_STAGES] = {};
    FxHandle globalAmbient = nullptr;
    // Per light: position, ambient, diffuse, specular, mask, intensity.
    FxHandle lights[4][6] = {};
    FxHandle materialEmission = nullptr;
    FxHandle materialAmbient = nullptr;
    FxHandle materialDiffuse = nullptr;
    FxHandle materialSpecular = nullptr;
    FxHandle shininess = nullptr;
    FxHandle lightingEnabled = nullptr;
    FxHandle diffuseClamp = nullptr;
    FxHandle fogStart = nullptr;
    FxHandle fogEnd = nullptr;
    FxHandle fogColor = nullptr;
    FxHandle fogEnabled = nullptr;
    FxHandle boneRows[MAX_BONE_ROWS] = {};
    FxHandle instanceColors = nullptr;
    FxHandle blendFogEnabled = nullptr;

    enum LightHandle {
        LIGHT_POSITION,
        LIGHT_AMBIENT,
        LIGHT_DIFFUSE,
        LIGHT_SPECULAR,
        LIGHT_MASK,
        LIGHT_INTENSITY
    };

protected:
    // The matrices worked out from the view and the model-view matrix, as bits of the effect's
    // pending bits (eFxEffect::pendingBits) until they are set.
    static constexpr std::uint32_t PENDING_WORLD = 0x1;
    static constexpr std::uint32_t PENDING_INVERSE_WORLD = 0x2;
    static constexpr std::uint32_t PENDING_INVERSE_WORLD_VIEW = 0x4;
    static constexpr std::uint32_t PENDING_ENVIRONMENT_WORLD = 0x8;
    static constexpr std::uint32_t PENDING_WORLD_MATRICES = 0xF;

    // Sets the pending world matrices that the current technique reads.
    void commitWorldMatrices();

    eRenderContext* _context = nullptr;
    eFxEffect** _effectSlot = nullptr;
    eString _fileName;
    FxHandle _technique = nullptr;
    std::uint8_t _ownsEffect = 0;
    eArray<FxHandle> _userParameters;
    int _redundantTechniques = 0;
    int _totalTechniques = 0;
};

// The effect that draws a material: its shader data's description's static-mesh user effect
// (null: none).
eEffect* effectOfShaderData(const eShaderData& data);
eEffect* effectOfMaterial(const eMaterial* material);
