#include "engine/render/effects/fx_effect.h"

#include <algorithm>
#include <cstring>

using namespace gfx;

struct eFxEffect::Program {
    eGfxProgram gfx;
    // Per unit of the store: the uniform's location (-1: the program does not use it) and the
    // unit's version last uploaded.
    std::vector<int> locations;
    std::vector<std::uint64_t> uploaded;
};

struct eFxEffect::Pass {
    std::string name;
    Program* program = nullptr;
    std::vector<std::pair<int, std::uint32_t>> states;
};

struct eFxEffect::Technique {
    std::string name;
    std::vector<Pass> passes;
};

std::unique_ptr<eFxEffect> eFxEffect::create(eGfxDevice* device, const char* name, const void* data, int size,
                                             eFxPool*, std::string* error) {
    eFxContainer container;
    if (!container.read(name, data, size, error))
        return nullptr;
    std::unique_ptr<eFxEffect> effect(new eFxEffect());
    effect->_device = device;
    effect->_name = name;
    if (!effect->_layout.build(name, container, error) || !effect->compilePrograms(container, error))
        return nullptr;
    effect->buildTechniques();
    effect->_textures.assign(effect->_layout.textures.size(), nullptr);
    return effect;
}

bool eFxEffect::compilePrograms(const eFxContainer& container, std::string* error) {
    // Samplers sit on fixed units: the material's stages 0-4 and each texture's own.
    std::vector<std::string> samplerNames;
    std::vector<eSamplerUnit> samplers;
    for (int stage = 0; stage < eFxContainer::FIRST_TEXTURE_UNIT; ++stage)
        samplerNames.push_back("g_sStage" + std::to_string(stage));
    for (const eFxLayout::TextureSlot& texture : _layout.textures)
        samplerNames.push_back(texture.name);
    for (std::size_t i = 0; i < samplerNames.size(); ++i)
        samplers.push_back(eSamplerUnit{samplerNames[i].c_str(),
                                        i < std::size_t(eFxContainer::FIRST_TEXTURE_UNIT)
                                            ? int(i)
                                            : _layout.textures[i - eFxContainer::FIRST_TEXTURE_UNIT].unit});

    std::string text;
    for (const eFxLayout::ProgramSource& source : _layout.programs) {
        auto fail = [&](const std::string& what) {
            *error = _name + ": " + source.firstUse + what;
            return false;
        };
        std::string log;
        _layout.stageSource(container, source, false, text);
        std::uint32_t vs = _device->compileShader(eShaderStage::VERTEX, text, &log);
        if (!vs)
            return fail("vertex shader '" + source.vertexShader + "' does not compile: " + log);
        _layout.stageSource(container, source, true, text);
        std::uint32_t fs = _device->compileShader(eShaderStage::FRAGMENT, text, &log);
        if (!fs) {
            _device->deleteShader(vs);
            return fail("fragment shader '" + source.fragmentShader + "' does not compile: " + log);
        }
        auto program = std::make_unique<Program>();
        if (!_device->linkProgram(program->gfx, vs, fs, &log))
            return fail("the shaders do not link: " + log);
        for (const eFxLayout::Unit& unit : _layout.units)
            program->locations.push_back(_device->getUniformLocation(program->gfx, unit.glslName.c_str()));
        program->uploaded.assign(_layout.units.size(), 0);
        _device->setSamplerUnits(program->gfx, samplers);
        _programs.push_back(std::move(program));
    }
    return true;
}

void eFxEffect::buildTechniques() {
    for (const eFxLayout::TechniqueLayout& layout : _layout.techniques) {
        auto technique = std::make_unique<Technique>();
        technique->name = layout.name;
        for (const eFxLayout::PassLayout& pass : layout.passes)
            technique->passes.push_back(
                Pass{pass.name, _programs[std::size_t(pass.program)].get(), pass.states});
        _techniques.push_back(std::move(technique));
    }
}

eFxEffect::~eFxEffect() {
    if (_device)
        for (auto& program : _programs)
            _device->deleteProgram(program->gfx);
}

FxHandle eFxEffect::getParameterByName(FxHandle parent, const char* name) const {
    if (!name)
        return nullptr;
    if (!parent)
        return _layout.findTopLevel(name);
    for (const Param* member : static_cast<const Param*>(parent)->members)
        if (member->name == name)
            return member;
    return nullptr;
}

FxHandle eFxEffect::getParameterElement(FxHandle array, int index) const {
    if (!array)
        return nullptr;
    const Param* param = static_cast<const Param*>(array);
    if (index < 0 || index >= int(param->elements.size()))
        return nullptr;
    return param->elements[std::size_t(index)];
}

FxHandle eFxEffect::getParameter(FxHandle parent, int index) const {
    if (!parent)
        return index >= 0 && index < int(_layout.topLevel.size()) ? _layout.topLevel[std::size_t(index)]
                                                                  : nullptr;
    const Param* param = static_cast<const Param*>(parent);
    if (index < 0 || index >= int(param->members.size()))
        return nullptr;
    return param->members[std::size_t(index)];
}

const char* eFxEffect::getParameterName(FxHandle parameter) const {
    return parameter ? static_cast<const Param*>(parameter)->name.c_str() : "";
}

FxHandle eFxEffect::getTechniqueByName(const char* name) const {
    if (!name)
        return nullptr;
    for (const auto& technique : _techniques)
        if (technique->name == name)
            return technique.get();
    return nullptr;
}

FxHandle eFxEffect::getTechnique(int index) const {
    return index >= 0 && index < int(_techniques.size()) ? _techniques[std::size_t(index)].get() : nullptr;
}

const char* eFxEffect::getTechniqueName(FxHandle technique) const {
    return technique ? static_cast<const Technique*>(technique)->name.c_str() : "";
}

int eFxEffect::getPassCount(FxHandle technique) const {
    return technique ? int(static_cast<const Technique*>(technique)->passes.size()) : 0;
}

Result eFxEffect::setTechnique(FxHandle technique) {
    if (!technique || _begun)
        return ERR_INVALID_CALL;
    _current = technique;
    return OK;
}

Result eFxEffect::begin(int* passes, std::uint32_t flags) {
    if (!_current || _begun)
        return ERR_INVALID_CALL;
    _begun = true;
    if (passes)
        *passes = getPassCount(_current);
    _saveState = (flags & DONOTSAVESTATE) == 0;
    if (_saveState)
        _savedState = std::make_unique<eGfxDeviceState>(_device->shadowState());
    return OK;
}

Result eFxEffect::beginPass(int index) {
    if (!_begun || _openPass >= 0)
        return ERR_INVALID_CALL;
    const Technique* technique = static_cast<const Technique*>(_current);
    if (index < 0 || index >= int(technique->passes.size()))
        return ERR_INVALID_CALL;
    _openPass = index;
    const Pass& pass = technique->passes[std::size_t(index)];
    for (const auto& [state, value] : pass.states)
        _device->setRenderState(state, value);
    _device->setProgram(&pass.program->gfx);
    upload(*pass.program);
    return OK;
}

Result eFxEffect::commitChanges() {
    ++_commits;
    if (_openPass < 0)
        return OK;
    const Technique* technique = static_cast<const Technique*>(_current);
    Program& program = *technique->passes[std::size_t(_openPass)].program;
    if (_device->getProgram() != &program.gfx)
        _device->setProgram(&program.gfx);
    upload(program);
    return OK;
}

Result eFxEffect::endPass() {
    if (_openPass < 0)
        return ERR_INVALID_CALL;
    _openPass = -1;
    return OK;
}

Result eFxEffect::end() {
    if (!_begun)
        return ERR_INVALID_CALL;
    _openPass = -1;
    _begun = false;
    if (_saveState && _savedState) {
        _device->applyState(*_savedState);
        _savedState.reset();
    }
    return OK;
}

void eFxEffect::upload(Program& program) {
    for (std::size_t i = 0; i < _layout.units.size(); ++i) {
        const eFxLayout::Unit& unit = _layout.units[i];
        int location = program.locations[i];
        if (location < 0 || program.uploaded[i] == unit.version)
            continue;
        program.uploaded[i] = unit.version;
        const float* v = _layout.values.data() + unit.offset;
        switch (unit.kind) {
        case eFxLayout::KIND_BOOL:
        case eFxLayout::KIND_INT: {
            std::int32_t ints[64];
            int n = std::min(unit.count, 64);
            for (int k = 0; k < n; ++k)
                ints[k] = std::int32_t(v[k]);
            _device->setUniformInts(location, ints, n);
            break;
        }
        case eFxLayout::KIND_MATRIX:
            _device->setUniformMatrices(location, v, unit.count);
            break;
        default:
            _device->setUniformFloats(location, unit.columns, v, unit.count);
            break;
        }
        ++_uploads;
    }
    for (std::size_t slot = 0; slot < _textures.size(); ++slot)
        if (_textures[slot])
            _device->setTexture(_layout.textures[slot].unit, _textures[slot]);
}

eFxLayout::Param* eFxEffect::writable(FxHandle parameter, int kindMask) const {
    if (!parameter)
        return nullptr;
    Param* param = const_cast<Param*>(static_cast<const Param*>(parameter));
    return (param->kind & kindMask) && param->unit >= 0 ? param : nullptr;
}

Result eFxEffect::store(FxHandle parameter, const float* values, int count, int kindMask) {
    Param* param = writable(parameter, kindMask);
    if (!param)
        return ERR_INVALID_CALL;
    int size = param->columns * std::max(param->count, 1);
    eFxLayout::Unit& unit = _layout.units[std::size_t(param->unit)];
    // An element lies inside its array's unit.
    int room = unit.offset + unit.columns * unit.count - param->offset;
    int n = std::min({count, size, room});
    float* target = _layout.values.data() + param->offset;
    if (std::memcmp(target, values, std::size_t(n) * sizeof(float)) != 0) {
        std::memcpy(target, values, std::size_t(n) * sizeof(float));
        unit.version = ++_version + 1;
    }
    return OK;
}

Result eFxEffect::setBool(FxHandle parameter, bool value) {
    float v = value ? 1.0f : 0.0f;
    return store(parameter, &v, 1, eFxLayout::KIND_BOOL | eFxLayout::KIND_INT);
}

Result eFxEffect::setInt(FxHandle parameter, int value) {
    float v = float(value);
    return store(parameter, &v, 1, eFxLayout::KIND_INT | eFxLayout::KIND_BOOL | eFxLayout::KIND_FLOAT);
}

Result eFxEffect::setFloat(FxHandle parameter, float value) {
    return store(parameter, &value, 1, eFxLayout::KIND_FLOAT | eFxLayout::KIND_VECTOR);
}

Result eFxEffect::setVector(FxHandle parameter, const float* xyzw) {
    return store(parameter, xyzw, 4, eFxLayout::KIND_VECTOR | eFxLayout::KIND_FLOAT);
}

Result eFxEffect::setVectorArray(FxHandle parameter, const float* vectors, int count) {
    const Param* param = static_cast<const Param*>(parameter);
    if (!param || param->columns != 4)
        return ERR_INVALID_CALL;
    return store(parameter, vectors, count * 4, eFxLayout::KIND_VECTOR);
}

Result eFxEffect::setMatrix(FxHandle parameter, const float* rows16) {
    return store(parameter, rows16, 16, eFxLayout::KIND_MATRIX);
}

Result eFxEffect::setTexture(FxHandle parameter, eGfxTexture* texture) {
    const Param* param = static_cast<const Param*>(parameter);
    if (!param || param->kind != eFxLayout::KIND_TEXTURE)
        return ERR_INVALID_CALL;
    _textures[std::size_t(param->textureSlot)] = texture;
    return OK;
}

int eFxEffect::getFloats(FxHandle parameter, float* out, int count) const {
    const Param* param = static_cast<const Param*>(parameter);
    if (!param || param->unit < 0)
        return 0;
    int n = std::min(count, param->columns * std::max(param->count, 1));
    std::memcpy(out, _layout.values.data() + param->offset, std::size_t(n) * sizeof(float));
    return n;
}
