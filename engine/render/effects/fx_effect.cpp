/*
 * Runs an effect: handles lead to parameters and techniques, setters write into one float store,
 * and passes send what changed to the device. The store is divided into units, and each unit's
 * version is compared with the one a program last received, so a program gets just the units that
 * moved on. The order is setTechnique, begin, beginPass, then setters with commitChanges, endPass
 * and end. Programs are compiled at first use and remembered as linked or failed.
 */
#include "engine/render/effects/fx_effect.h"

#include <algorithm>
#include <cstring>

using namespace gfx;

struct eFxEffect::Program {
    // Its address is what commitChanges compares with the device's current program, so a Program
    // must not move once created.
    eGfxProgram gfx;
    // Its source in the layout.
    std::size_t source = 0;
    bool linked = false;
    // It did not compile or link: it is not tried again.
    bool failed = false;
    // Per unit of the store: the uniform's location (-1: the program does not use it).
    std::vector<int> locations;
    // The units the program reads, with the unit's version last uploaded.
    struct Use {
        int unit;
        int location;
        // Starts at 0 when the program links. Kept per program because uniform values belong to
        // the program in OpenGL: a value sent to one is still unsent for another.
        std::uint64_t uploaded;
    };
    std::vector<Use> uses;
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
    if (!effect->_layout.build(name, container, error))
        return nullptr;
    // Kept for the effect's life, since compileAndLink takes the shader sources from it at a
    // program's first use.
    effect->_container = std::move(container);
    effect->preparePrograms();
    effect->buildTechniques();
    effect->_textures.assign(effect->_layout.textures.size(), nullptr);
    return effect;
}

void eFxEffect::preparePrograms() {
    // Samplers sit on fixed units: the material's stages 0-4 and each texture's own.
    for (int stage = 0; stage < eFxContainer::FIRST_TEXTURE_UNIT; ++stage)
        _samplerNames.push_back("g_sStage" + std::to_string(stage));
    for (const eFxLayout::TextureSlot& texture : _layout.textures)
        _samplerNames.push_back(texture.name);
    // The names must be complete first: the entries keep c_str pointers, which a growing vector
    // could invalidate. Entries 0-4 use their index as unit; entry 5 takes the unit of texture 0,
    // entry 6 that of texture 1.
    for (std::size_t i = 0; i < _samplerNames.size(); ++i)
        _samplers.push_back(eSamplerUnit{_samplerNames[i].c_str(),
                                         i < std::size_t(eFxContainer::FIRST_TEXTURE_UNIT)
                                             ? int(i)
                                             : _layout.textures[i - eFxContainer::FIRST_TEXTURE_UNIT].unit});
    // Built in the layout's order, so a pass's program number indexes both lists.
    for (std::size_t i = 0; i < _layout.programs.size(); ++i) {
        auto program = std::make_unique<Program>();
        program->source = i;
        _programs.push_back(std::move(program));
    }
}

bool eFxEffect::compileAndLink(Program& program, std::string* why) {
    const eFxLayout::ProgramSource& source = _layout.programs[program.source];
    std::string text;
    std::string log;
    _layout.stageSource(_container, source, false, text);
    std::uint32_t vs = _device->compileShader(eShaderStage::VERTEX, text, &log);
    if (!vs) {
        *why = "vertex shader '" + source.vertexShader + "' does not compile: " + log;
        return false;
    }
    _layout.stageSource(_container, source, true, text);
    std::uint32_t fs = _device->compileShader(eShaderStage::FRAGMENT, text, &log);
    if (!fs) {
        // The link, which is given both shaders, is not reached, so the vertex shader has to be
        // released here.
        _device->deleteShader(vs);
        *why = "fragment shader '" + source.fragmentShader + "' does not compile: " + log;
        return false;
    }
    if (!_device->linkProgram(program.gfx, vs, fs, &log)) {
        *why = "the shaders do not link: " + log;
        return false;
    }
    return true;
}

// Both outcomes stick: a linked program is returned as it is, and a failed one gives null at once,
// so the handler hears of it a single time.
eFxEffect::Program* eFxEffect::linked(Program& program) {
    if (program.linked)
        return &program;
    if (program.failed)
        return nullptr;
    std::string why;
    if (!compileAndLink(program, &why)) {
        program.failed = true;
        // The text belongs to the program, not to the asking pass, so a shared program reports the
        // same use whichever pass needed it.
        if (_programFailed)
            _programFailed(_name + ": " + _layout.programs[program.source].firstUse + why);
        return nullptr;
    }
    program.linked = true;
    ++_linkedPrograms;
    // locations gets an entry per unit, -1 included, so that reads can index it by unit. With
    // locations 4, -1 and 7 for units 0, 1 and 2, uses holds units 0 and 2.
    for (std::size_t i = 0; i < _layout.units.size(); ++i) {
        int location = _device->getUniformLocation(program.gfx, _layout.units[i].glslName.c_str());
        program.locations.push_back(location);
        if (location >= 0)
            program.uses.push_back(Program::Use{int(i), location, 0});
    }
    // Done once per program: the sampler units are fixed, and later just the textures bound to
    // them change.
    _device->setSamplerUnits(program.gfx, _samplers);
    return &program;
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
    if (!_device)
        return;
    for (auto& program : _programs)
        if (program->linked)
            _device->deleteProgram(program->gfx);
}

// Handles are cast back to Param without a check, so a technique handle must not be passed as
// parent.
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

// The handle is the Technique's own address; the list does not change after create, so it stays
// valid for the effect's life.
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

const eGfxProgram* eFxEffect::getPassProgram(FxHandle technique, int pass) {
    if (!technique || pass < 0 || pass >= getPassCount(technique))
        return nullptr;
    Program* program = linked(*static_cast<const Technique*>(technique)->passes[std::size_t(pass)].program);
    return program ? &program->gfx : nullptr;
}

bool eFxEffect::reads(FxHandle technique, FxHandle parameter) {
    const Param* param = static_cast<const Param*>(parameter);
    if (!technique || !param || param->unit < 0)
        return false;
    for (const Pass& pass : static_cast<const Technique*>(technique)->passes) {
        Program* program = linked(*pass.program);
        // The answer is per unit, so an array element gets that of its whole array. A failed
        // program counts as not reading.
        if (program && program->locations[std::size_t(param->unit)] >= 0)
            return true;
    }
    return false;
}

Result eFxEffect::setTechnique(FxHandle technique) {
    // Refused between begin and end, because _openPass is an index into the current technique's
    // passes.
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
    const Pass& pass = technique->passes[std::size_t(index)];
    // Linked before anything is changed, so a failing program leaves no pass open and the render
    // states as they were.
    Program* program = linked(*pass.program);
    if (!program)
        return ERR_INVALID_CALL;
    _openPass = index;
    for (const auto& [state, value] : pass.states)
        _device->setRenderState(state, value);
    _device->setProgram(&program->gfx);
    upload(*program);
    return OK;
}

Result eFxEffect::commitChanges() {
    // Counted even with no pass open; nothing is sent then, and the values wait in the store for
    // the next beginPass.
    ++_commits;
    if (_openPass < 0)
        return OK;
    const Technique* technique = static_cast<const Technique*>(_current);
    Program& program = *technique->passes[std::size_t(_openPass)].program;
    // Another program may have been set since beginPass, and the uniforms would go to that one.
    // This one is known to be linked, as beginPass opened the pass with it.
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
    // Also closes a pass left open, so end is valid without endPass.
    _openPass = -1;
    _begun = false;
    if (_saveState && _savedState) {
        _device->applyState(*_savedState);
        _savedState.reset();
    }
    return OK;
}

void eFxEffect::upload(Program& program) {
    for (Program::Use& use : program.uses) {
        const eFxLayout::Unit& unit = _layout.units[std::size_t(use.unit)];
        if (use.uploaded == unit.version)
            continue;
        use.uploaded = unit.version;
        int location = use.location;
        // Taken from the unit's start, so a change to one array element sends the array, not the
        // element alone.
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
    // Textures have no version: those set are bound again at each upload, whether or not this
    // program reads them. An empty slot leaves its unit as it was.
    for (std::size_t slot = 0; slot < _textures.size(); ++slot)
        if (_textures[slot])
            _device->setTexture(_layout.textures[slot].unit, _textures[slot]);
}

// Null unless the parameter's kind is in the mask and it has a place in the store. Kinds are bits,
// so a setter can accept several.
eFxLayout::Param* eFxEffect::writable(FxHandle parameter, int kindMask) const {
    if (!parameter)
        return nullptr;
    Param* param = const_cast<Param*>(static_cast<const Param*>(parameter));
    return (param->kind & kindMask) && param->unit >= 0 ? param : nullptr;
}

// count is in floats. Four floats given to a parameter with 2 columns and a count of 0 write 2 and
// drop the rest; a shorter input leaves the tail unchanged.
Result eFxEffect::store(FxHandle parameter, const float* values, int count, int kindMask) {
    Param* param = writable(parameter, kindMask);
    if (!param)
        return ERR_INVALID_CALL;
    int size = param->columns * std::max(param->count, 1);
    eFxLayout::Unit& unit = _layout.units[std::size_t(param->unit)];
    // An element lies inside its array's unit.
    int room = unit.offset + unit.columns * unit.count - param->offset;
    // For a unit of 4 columns and count 3 at offset 100, the element at 108 has room for 100 + 12
    // - 108 = 4 floats.
    int n = std::min({count, size, room});
    float* target = _layout.values.data() + param->offset;
    // Compared bit by bit, so setting the same value again sends nothing, while 0.0 over -0.0
    // counts as a change.
    if (std::memcmp(target, values, std::size_t(n) * sizeof(float)) != 0) {
        std::memcpy(target, values, std::size_t(n) * sizeof(float));
        // The counter is shared by the units, so no number is handed out twice. The first change
        // gives 2, the next 3.
        unit.version = ++_version + 1;
    }
    return OK;
}

Result eFxEffect::setBool(FxHandle parameter, bool value) {
    float v = value ? 1.0f : 0.0f;
    return store(parameter, &v, 1, eFxLayout::KIND_BOOL | eFxLayout::KIND_INT);
}

Result eFxEffect::setInt(FxHandle parameter, int value) {
    // A float holds integers exactly up to 16777216 in magnitude; larger ones may be rounded. A
    // bool parameter keeps the number as given, 5 and not 1.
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
    // The vectors are copied as one packed run. With 3 columns the first vector's w would land in
    // the second's x, so other widths are refused.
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
    // Just the pointer is stored, so the texture must stay alive while set here. It is bound by
    // the next beginPass, or by commitChanges in an open pass; null empties the slot.
    _textures[std::size_t(param->textureSlot)] = texture;
    return OK;
}

// Reads the store, not the device, so values not yet sent are seen too. Returns the number of
// floats copied, 0 for a parameter without a place in the store.
int eFxEffect::getFloats(FxHandle parameter, float* out, int count) const {
    const Param* param = static_cast<const Param*>(parameter);
    if (!param || param->unit < 0)
        return 0;
    int n = std::min(count, param->columns * std::max(param->count, 1));
    std::memcpy(out, _layout.values.data() + param->offset, std::size_t(n) * sizeof(float));
    return n;
}
