/*
 * Turns an XML effect container into linked GL programs and runs their passes on a device.
 * ContainerReader collects plain definitions; create then lays the parameter values out in one
 * float array, writes the matching GLSL declarations and links a program for each distinct pair of
 * shaders and defines. Setters write into the float array and raise the version of the unit they
 * touch, and upload sends a program the units whose version it has not received yet. The order of
 * use is setTechnique, begin, beginPass, setters followed by commitChanges, endPass, end.
 */
#include "engine/render/fx_effect.h"

#include "xml/xml_reader.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace gfx;

namespace {

// Each kind is its own bit, so a setter can accept several at once: KIND_FLOAT | KIND_VECTOR is
// 12, and a parameter qualifies when its kind shares a bit with that mask.
enum Kind : int {
    KIND_BOOL = 1,
    KIND_INT = 2,
    KIND_FLOAT = 4,
    KIND_VECTOR = 8,
    KIND_MATRIX = 16,
    KIND_TEXTURE = 32,
    KIND_STRUCT = 64,
};

// Ties a container type name to its GLSL spelling. columns is how many floats one value takes in
// the shared value array, hence 16 for a matrix and 0 for a texture, whose pointer is kept
// elsewhere.
struct BasicType {
    const char* name;
    const char* glsl;
    int kind;
    int columns;
};

constexpr BasicType BASIC_TYPES[] = {
    {"bool", "bool", KIND_BOOL, 1},        {"int", "int", KIND_INT, 1},
    {"float", "float", KIND_FLOAT, 1},     {"float2", "vec2", KIND_VECTOR, 2},
    {"float3", "vec3", KIND_VECTOR, 3},    {"float4", "vec4", KIND_VECTOR, 4},
    {"float4x4", "mat4", KIND_MATRIX, 16}, {"texture", "sampler2D", KIND_TEXTURE, 0},
};

// Null means the name is not built in; the caller decides whether that makes it a structure name
// or an error.
const BasicType* findBasicType(const std::string& name) {
    for (const BasicType& type : BASIC_TYPES)
        if (name == type.name)
            return &type;
    return nullptr;
}

struct RenderStateName {
    const char* name;
    int state;
};

// The states a pass may set. A name missing here makes the whole container fail to load.
constexpr RenderStateName PASS_STATES[] = {
    {"ZENABLE", RS_ZENABLE},
    {"FILLMODE", RS_FILLMODE},
    {"ZWRITEENABLE", RS_ZWRITEENABLE},
    {"ALPHATESTENABLE", RS_ALPHATESTENABLE},
    {"SRCBLEND", RS_SRCBLEND},
    {"DESTBLEND", RS_DESTBLEND},
    {"CULLMODE", RS_CULLMODE},
    {"ZFUNC", RS_ZFUNC},
    {"ALPHAREF", RS_ALPHAREF},
    {"ALPHAFUNC", RS_ALPHAFUNC},
    {"ALPHABLENDENABLE", RS_ALPHABLENDENABLE},
    {"FOGENABLE", RS_FOGENABLE},
    {"COLORWRITEENABLE", RS_COLORWRITEENABLE},
    {"STENCILENABLE", RS_STENCILENABLE},
};

// Shaders reach stages 0 to 4 as g_sStage0 to g_sStage4, so an effect's own textures start at
// stage 5.
constexpr int STAGE_SAMPLERS = 5;

// What the container reader collects before anything is built.
struct MemberDef {
    std::string name;
    std::string type;
    // 0 means a plain value; a count of 1 still makes an array, with one element.
    int count = 0;
};
struct StructDef {
    std::string name;
    std::vector<MemberDef> members;
};
struct ParamDef {
    std::string name;
    std::string type;
    int count = 0;
    // -1 means no stage was given, and create rejects a texture in that state.
    int stage = -1;
    // The default as text; it is split into numbers once the parameter's type and size are known.
    std::string value;
};
struct PassDef {
    std::string name;
    // The name of a shader element, not its source; create looks it up, as it does for fragment.
    std::string vertex;
    std::string fragment;
    // Macro names separated by spaces; each becomes a #define line in both shaders of the pass.
    std::string defines;
    std::vector<std::pair<int, std::uint32_t>> states;
};
struct TechniqueDef {
    std::string name;
    std::vector<PassDef> passes;
};

// A missing attribute is valid and gives 0, the mark for "not an array". A count that is written
// out has to lie between 1 and 4096.
bool parseCount(const char* text, int* out) {
    if (!text) {
        *out = 0;
        return true;
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // strtol clamps on overflow, so a huge number fails the upper limit too. The end checks refuse
    // empty text and trailing characters, as in "4x".
    if (end == text || *end != '\0' || value < 1 || value > 4096)
        return false;
    *out = int(value);
    return true;
}

} // namespace

// A node that callers reach through an FxHandle: a plain value, a texture, a structure with
// members or an array with elements. The effect's _params owns the nodes; members and elements
// only point to them.
struct eFxEffect::Param {
    std::string name;
    int kind = 0;
    int columns = 0;
    int count = 0;
    // Index into _units, or -1 for structures and textures, which writable and getFloats turn away
    // for that reason.
    int unit = -1;
    // Index of the first float in _values. An array element has its own offset but shares its
    // array's unit.
    int offset = 0;
    // Index into _textures and _textureStages, not the stage itself.
    int textureSlot = -1;
    std::vector<Param*> members;
    std::vector<Param*> elements;
};

// What goes to GL in one call: a uniform's name and its run of floats in _values. count is at
// least 1 here, even for a plain value, so it can be passed to glUniform as it is.
struct eFxEffect::Unit {
    std::string glslName;
    int kind;
    int columns;
    int count;
    int offset;
    // Starts at 1 while a program's record starts at 0, so untouched defaults are also sent the
    // first time a program runs.
    std::uint64_t version;
};

// A linked program, shared by the passes with the same key. locations and uploaded run parallel to
// _units: GL keeps uniform values per program, so each program needs its own record of what it has
// received.
struct eFxEffect::Program {
    std::string key;
    eGfxProgram gfx;
    std::vector<int> locations;
    std::vector<std::uint64_t> uploaded;
};

struct eFxEffect::Pass {
    std::string name;
    // Points into the effect's _programs and is not owned; several passes may hold the same one.
    Program* program = nullptr;
    std::vector<std::pair<int, std::uint32_t>> states;
};

struct eFxEffect::Technique {
    std::string name;
    std::vector<Pass> passes;
};

namespace {

// Its position in create's list becomes the parameter's textureSlot.
struct TextureParam {
    std::string name;
    int stage;
};

// Walks the XML once and checks nesting and attributes, but not whether a type or shader name
// refers to anything; create does that while building. create also keeps pointers into structs, so
// that list must not change after read.
class ContainerReader {
public:
    ContainerReader(const char* name, const void* data, int size) : _reader(name, data, size), _name(name) {}

    // Keeps a stack of open element names so that each new element can be checked against its
    // parent. Stops at the first problem with error filled in, and what was collected by then is
    // incomplete.
    bool read(std::string* error) {
        std::vector<std::string> open;
        // Where character data goes: the shared code or the current shader while inside one, and
        // null elsewhere, which drops the white space between other elements.
        std::string* text = nullptr;
        while (_reader.read()) {
            int type = _reader.getNodeType();
            if (type == eXmlReader::ELEMENT) {
                std::string element = _reader.getNodeName();
                std::string parent = open.empty() ? "" : open.back();
                if (!element_(element, parent, &text, error))
                    return false;
                // An empty element is not pushed, as no end tag is expected for it, so its text
                // target has to be cleared here rather than in the end-tag branch.
                if (!_reader.isEmptyElement())
                    open.push_back(element);
                else if (element == "code" || element == "shader")
                    text = nullptr;
            } else if (type == eXmlReader::ELEMENT_END) {
                if (open.empty())
                    return fail(error, "an end tag without its start");
                if (open.back() == "code" || open.back() == "shader")
                    text = nullptr;
                open.pop_back();
            } else if ((type == eXmlReader::TEXT || type == eXmlReader::CDATA) && text) {
                *text += _reader.getNodeData();
            }
        }
        // Reached when the data holds no element at all, since a different root is refused
        // earlier.
        if (!_sawEffect)
            return fail(error, "no <effect> element");
        // The reader stopped while elements were still open, as with a document cut short.
        if (!open.empty())
            return fail(error, "the element <" + open.back() + "> is not closed");
        return true;
    }

    std::vector<StructDef> structs;
    std::vector<ParamDef> params;
    std::string code;
    std::map<std::string, std::string> shaders;
    std::vector<TechniqueDef> techniques;

private:
    const char* attribute(const char* name) { return _reader.getAttributeValue(name); }

    bool fail(std::string* error, const std::string& what) {
        *error = std::string(_name) + ": " + what;
        return false;
    }

    // An empty attribute counts as missing, so names and types taken through here are never empty.
    bool need(const char* name, const std::string& element, std::string* out, std::string* error) {
        const char* value = attribute(name);
        if (!value || !*value)
            return fail(error, "<" + element + "> without a " + name + " attribute");
        *out = value;
        return true;
    }

    // Handles one start tag. The parent decides what is allowed, and a child is added to the last
    // structure, technique or pass, which must exist because its own start tag was accepted
    // before.
    bool element_(const std::string& element, const std::string& parent, std::string** text,
                  std::string* error) {
        if (element == "effect") {
            // A second root would have an empty parent as well, so the parent check needs the flag
            // beside it.
            if (!parent.empty() || _sawEffect)
                return fail(error, "<effect> must be the only root element");
            _sawEffect = true;
            return true;
        }
        if (parent.empty())
            return fail(error, "the root element is <" + element + ">, not <effect>");
        if (element == "struct" && parent == "effect") {
            StructDef def;
            if (!need("name", element, &def.name, error))
                return false;
            structs.push_back(def);
            return true;
        }
        if (element == "member" && parent == "struct") {
            MemberDef def;
            if (!need("name", element, &def.name, error) || !need("type", element, &def.type, error))
                return false;
            if (!parseCount(attribute("count"), &def.count))
                return fail(error, "member '" + def.name + "' has a bad count");
            structs.back().members.push_back(def);
            return true;
        }
        if (element == "parameter" && parent == "effect") {
            ParamDef def;
            if (!need("name", element, &def.name, error) || !need("type", element, &def.type, error))
                return false;
            if (!parseCount(attribute("count"), &def.count))
                return fail(error, "parameter '" + def.name + "' has a bad count");
            if (const char* stage = attribute("stage")) {
                // atoi gives 0 for text that is not a number, and the range check refuses that
                // along with the stages reserved for g_sStage.
                def.stage = std::atoi(stage);
                if (def.stage < STAGE_SAMPLERS || def.stage >= MAX_STAGES)
                    return fail(error, "texture '" + def.name + "' has a stage outside 5-7");
            }
            if (const char* value = attribute("value"))
                def.value = value;
            params.push_back(def);
            return true;
        }
        if (element == "code" && parent == "effect") {
            *text = &code;
            return true;
        }
        if (element == "shader" && parent == "effect") {
            std::string name;
            if (!need("name", element, &name, error))
                return false;
            // Has to come before shaders[name], which would create the entry and hide the
            // duplicate.
            if (shaders.count(name))
                return fail(error, "shader '" + name + "' is defined twice");
            *text = &shaders[name];
            return true;
        }
        if (element == "technique" && parent == "effect") {
            TechniqueDef def;
            if (!need("name", element, &def.name, error))
                return false;
            techniques.push_back(def);
            return true;
        }
        if (element == "pass" && parent == "technique") {
            PassDef def;
            if (!need("name", element, &def.name, error) || !need("vertex", element, &def.vertex, error) ||
                !need("fragment", element, &def.fragment, error))
                return false;
            if (const char* defines = attribute("defines"))
                def.defines = defines;
            techniques.back().passes.push_back(def);
            return true;
        }
        if (element == "state" && parent == "pass") {
            std::string name;
            std::string value;
            if (!need("name", element, &name, error) || !need("value", element, &value, error))
                return false;
            for (const RenderStateName& state : PASS_STATES) {
                if (name == state.name) {
                    // Base 0 accepts decimal and hexadecimal: "16" and "0x10" both give 16.
                    techniques.back().passes.back().states.emplace_back(
                        state.state, std::uint32_t(std::strtoul(value.c_str(), nullptr, 0)));
                    return true;
                }
            }
            return fail(error, "unknown render state '" + name + "'");
        }
        return fail(error, "unexpected <" + element + "> inside <" + parent + ">");
    }

    eXmlReader _reader;
    const char* _name;
    bool _sawEffect = false;
};

// A name that is not built in passes through unchanged, as a structure has the same name in GLSL.
std::string glslTypeOf(const std::string& type) {
    const BasicType* basic = findBasicType(type);
    return basic ? basic->glsl : type;
}

} // namespace

// Returns a complete effect, or null with the reason in error, which must not be null. On a
// failure part way, the destructor of the half-built effect deletes the programs linked so far.
// The GL calls need a current context.
std::unique_ptr<eFxEffect> eFxEffect::create(eGfxDevice* device, const char* name, const void* data, int size,
                                             eFxPool*, std::string* error) {
    ContainerReader reader(name, data, size);
    if (!reader.read(error))
        return nullptr;

    std::unique_ptr<eFxEffect> effect(new eFxEffect());
    effect->_device = device;
    effect->_name = name;
    auto fail = [&](const std::string& what) {
        *error = std::string(name) + ": " + what;
        return nullptr;
    };

    // Points into reader.structs, which lives until this function returns. Members may only have
    // built-in types other than textures, so structures do not nest and one level of members is
    // enough everywhere below.
    std::map<std::string, const StructDef*> structs;
    for (const StructDef& def : reader.structs) {
        if (def.members.empty())
            return fail("structure '" + def.name + "' has no members");
        for (const MemberDef& member : def.members) {
            const BasicType* basic = findBasicType(member.type);
            if (!basic || basic->kind == KIND_TEXTURE)
                return fail("member '" + member.name + "' of '" + def.name + "' has the type '" +
                            member.type + "'");
        }
        structs[def.name] = &def;
    }

    // Parameters: one upload unit for each value a uniform holds (an array of plain values is
    // one unit); elements of such an array address into their unit.
    std::vector<TextureParam> textures;
    std::string declarations;
    // The GLSL text comes from the same definitions as the parameter nodes, so the two cannot
    // drift apart: a float3 member p with count 2 becomes "vec3 p[2];".
    for (const StructDef& def : reader.structs) {
        declarations += "struct " + def.name + " {";
        for (const MemberDef& member : def.members) {
            declarations += " " + glslTypeOf(member.type) + " " + member.name;
            if (member.count)
                declarations += "[" + std::to_string(member.count) + "]";
            declarations += ";";
        }
        declarations += " };\n";
    }

    // Creates nodes and units together. floats is the running length of the value array, so each
    // leaf starts where the previous one ended.
    struct Builder {
        eFxEffect& effect;
        std::map<std::string, const StructDef*>& structs;
        int floats = 0;

        // ownName is what callers look up, glslName what GL knows. For a float4 with count 3 while
        // floats is 10, the unit starts at 10, the elements at 10, 14 and 18, and floats ends at
        // 22.
        Param* leaf(const std::string& ownName, const std::string& glslName, const BasicType& type,
                    int count) {
            Param* param = add(ownName, type.kind, type.columns, count);
            param->unit = int(effect._units.size());
            param->offset = floats;
            effect._units.push_back(Unit{glslName, type.kind, type.columns, std::max(count, 1), floats, 1});
            for (int i = 0; i < count; ++i) {
                // An element has no unit of its own but borrows the array's, so changing one
                // element sends the whole array again.
                Param* element = add(ownName, type.kind, type.columns, 0);
                element->unit = param->unit;
                element->offset = floats + i * type.columns;
                param->elements.push_back(element);
            }
            floats += type.columns * std::max(count, 1);
            return param;
        }

        // GL addresses every structure member as a uniform of its own, so each member becomes a
        // leaf with a full path: member color of lights[1] is named "lights[1].color" there and
        // just "color" for callers.
        Param* structure(const std::string& ownName, const std::string& glslName, const StructDef& def) {
            Param* param = add(ownName, KIND_STRUCT, 0, 0);
            param->offset = floats;
            for (const MemberDef& member : def.members)
                param->members.push_back(leaf(member.name, glslName + "." + member.name,
                                              *findBasicType(member.type), member.count));
            return param;
        }

        // The nodes sit behind unique_ptr, so the raw pointers handed out stay valid while _params
        // grows.
        Param* add(const std::string& ownName, int kind, int columns, int count) {
            auto param = std::make_unique<Param>();
            param->name = ownName;
            param->kind = kind;
            param->columns = columns;
            param->count = count;
            effect._params.push_back(std::move(param));
            return effect._params.back().get();
        }
    } builder{*effect, structs};

    for (const ParamDef& def : reader.params) {
        // Only top-level names are compared; members of different structures may share a name.
        for (const Param* existing : effect->_topLevel)
            if (existing->name == def.name)
                return fail("parameter '" + def.name + "' is declared twice");
        const BasicType* basic = findBasicType(def.type);
        Param* param = nullptr;
        if (basic && basic->kind == KIND_TEXTURE) {
            if (def.stage < 0 || def.count)
                return fail("texture '" + def.name + "' needs a stage and no count");
            param = builder.add(def.name, KIND_TEXTURE, 0, 0);
            // Read before the push, so it is the index this texture is about to get.
            param->textureSlot = int(textures.size());
            textures.push_back(TextureParam{def.name, def.stage});
            declarations += "uniform sampler2D " + def.name + ";\n";
        } else if (basic) {
            param = builder.leaf(def.name, def.name, *basic, def.count);
            declarations += "uniform " + std::string(basic->glsl) + " " + def.name;
            if (def.count)
                declarations += "[" + std::to_string(def.count) + "]";
            declarations += ";\n";
        } else if (structs.count(def.type)) {
            const StructDef& type = *structs[def.type];
            // For an array this outer node has elements but no members, so a caller must pick an
            // element before asking for a member by name.
            param = builder.add(def.name, KIND_STRUCT, 0, def.count);
            if (def.count) {
                for (int i = 0; i < def.count; ++i)
                    param->elements.push_back(
                        builder.structure(def.name, def.name + "[" + std::to_string(i) + "]", type));
            } else {
                // structure makes a node of its own; the outer node takes over its member pointers
                // and is the one registered at top level.
                Param* single = builder.structure(def.name, def.name, type);
                param->members = single->members;
            }
            declarations += "uniform " + def.type + " " + def.name;
            if (def.count)
                declarations += "[" + std::to_string(def.count) + "]";
            declarations += ";\n";
        } else {
            return fail("parameter '" + def.name + "' has the unknown type '" + def.type + "'");
        }
        effect->_topLevel.push_back(param);
    }
    // Can be sized only now that every parameter has added its floats. Whatever gets no default
    // below stays zero.
    effect->_values.assign(std::size_t(builder.floats), 0.0f);
    effect->_textures.assign(textures.size(), nullptr);
    for (const TextureParam& texture : textures)
        effect->_textureStages.push_back(texture.stage);
    for (const ParamDef& def : reader.params) {
        if (def.value.empty())
            continue;
        // Cannot be null, as the loop above registered each of these names.
        const Param* param = static_cast<const Param*>(effect->getParameterByName(nullptr, def.name.c_str()));
        if (param->kind == KIND_STRUCT || param->kind == KIND_TEXTURE)
            return fail("parameter '" + def.name + "' cannot take a value");
        // A default may be shorter than the parameter: "1, 0.5" for a float4 leaves 1, 0.5, 0, 0.
        // Numbers beyond the size are not read.
        int size = param->columns * std::max(param->count, 1);
        const char* cursor = def.value.c_str();
        for (int i = 0; i < size && *cursor; ++i) {
            char* end = nullptr;
            effect->_values[std::size_t(param->offset + i)] = std::strtof(cursor, &end);
            if (end == cursor)
                return fail("parameter '" + def.name + "' has a bad value");
            cursor = end;
            while (*cursor == ',' || *cursor == ' ')
                ++cursor;
        }
    }

    // Goes in front of each shader body, so bodies use the effect's structures, uniforms, stage
    // samplers and dxFinish without declaring them.
    std::string prelude = declarations;
    for (int stage = 0; stage < STAGE_SAMPLERS; ++stage)
        prelude += "uniform sampler2D g_sStage" + std::to_string(stage) + ";\n";
    // discard is legal only in fragment shaders, hence the #ifdef around dxFinish. Alpha is
    // rounded to whole steps before the comparison, so 0.5 becomes int(127.5 + 0.5) = 128 and the
    // equality tests are meaningful. A function value outside 1 to 7 lets the fragment through.
    prelude +=
        "uniform int dx_AlphaFunc;\n"
        "uniform float dx_AlphaRef;\n"
        "uniform int dx_FogEnable;\n"
        "uniform vec4 dx_FogColor;\n"
        "#ifdef FRAGMENT_SHADER\n"
        "// The render states shaders carry out: fog (factor 1 is none) and the alpha test on\n"
        "// the 0-255 scale.\n"
        "vec4 dxFinish(vec4 color, float fog) {\n"
        "    if (dx_FogEnable != 0)\n"
        "        color.rgb = mix(dx_FogColor.rgb, color.rgb, clamp(fog, 0.0, 1.0));\n"
        "    int a = int(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n"
        "    int r = int(dx_AlphaRef * 255.0 + 0.5);\n"
        "    bool pass = dx_AlphaFunc == 1 ? false : dx_AlphaFunc == 2 ? a < r : dx_AlphaFunc == 3 ? a == r\n"
        "              : dx_AlphaFunc == 4 ? a <= r : dx_AlphaFunc == 5 ? a > r : dx_AlphaFunc == 6 ? a != "
        "r\n"
        "              : dx_AlphaFunc == 7 ? a >= r : true;\n"
        "    if (!pass)\n"
        "        discard;\n"
        "    return color;\n"
        "}\n"
        "#endif\n";

    // Assembles one source string and compiles it. On success the caller owns the shader in out;
    // on failure the shader is already deleted and log holds the driver's message.
    auto compile = [&](GLenum stage, const std::string& defines, const std::string& body, GLuint* out,
                       std::string* log) {
        // GLSL wants #version ahead of other code. The defines follow directly, so that the
        // prelude, the shared code and the body can all test them.
        std::string source = "#version 330 core\n";
        source += stage == GL_VERTEX_SHADER ? "#define VERTEX_SHADER\n" : "#define FRAGMENT_SHADER\n";
        std::size_t start = 0;
        while (start < defines.size()) {
            std::size_t end = defines.find(' ', start);
            if (end == std::string::npos)
                end = defines.size();
            // Repeated or trailing spaces give empty pieces, which would otherwise become #define
            // lines without a name.
            if (end > start)
                source += "#define " + defines.substr(start, end - start) + "\n";
            start = end + 1;
        }
        source += prelude;
        source += reader.code;
        source += "\n";
        source += body;
        GLuint shader = glCreateShader(stage);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buffer[2048] = {};
            glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
            *log = buffer;
            glDeleteShader(shader);
            return false;
        }
        *out = shader;
        return true;
    };

    if (reader.techniques.empty())
        return fail("no technique");
    for (const TechniqueDef& def : reader.techniques) {
        // A technique joins the effect only when all its passes are built, so this finds just the
        // earlier ones.
        if (effect->getTechniqueByName(def.name.c_str()))
            return fail("technique '" + def.name + "' is defined twice");
        if (def.passes.empty())
            return fail("technique '" + def.name + "' has no pass");
        auto technique = std::make_unique<Technique>();
        technique->name = def.name;
        for (const PassDef& passDef : def.passes) {
            std::string where = "technique '" + def.name + "' pass '" + passDef.name + "': ";
            for (const std::string* shaderName : {&passDef.vertex, &passDef.fragment})
                if (!reader.shaders.count(*shaderName))
                    return fail(where + "no shader '" + *shaderName + "'");
            // Passes that agree on both shaders and the defines share a program. The defines are
            // compared as text, so "A B" and "B A" build two.
            std::string key = passDef.vertex + "|" + passDef.fragment + "|" + passDef.defines;
            Program* program = nullptr;
            for (auto& existing : effect->_programs)
                if (existing->key == key)
                    program = existing.get();
            if (!program) {
                GLuint vs = 0;
                GLuint fs = 0;
                std::string log;
                if (!compile(GL_VERTEX_SHADER, passDef.defines, reader.shaders[passDef.vertex], &vs, &log))
                    return fail(where + "vertex shader '" + passDef.vertex + "' does not compile: " + log);
                if (!compile(GL_FRAGMENT_SHADER, passDef.defines, reader.shaders[passDef.fragment], &fs,
                             &log)) {
                    // The vertex shader is not attached to a program yet, so nothing else would
                    // delete it on this path.
                    glDeleteShader(vs);
                    return fail(where + "fragment shader '" + passDef.fragment +
                                "' does not compile: " + log);
                }
                GLuint name = glCreateProgram();
                glAttachShader(name, vs);
                glAttachShader(name, fs);
                glLinkProgram(name);
                // GL keeps attached shaders until the program goes, so deleting them here only
                // leaves their release to glDeleteProgram.
                glDeleteShader(vs);
                glDeleteShader(fs);
                GLint ok = 0;
                glGetProgramiv(name, GL_LINK_STATUS, &ok);
                if (!ok) {
                    char buffer[2048] = {};
                    glGetProgramInfoLog(name, sizeof buffer - 1, nullptr, buffer);
                    glDeleteProgram(name);
                    return fail(where + "the shaders do not link: " + buffer);
                }
                auto made = std::make_unique<Program>();
                made->key = key;
                made->gfx.name = name;
                // GL answers -1 for a uniform the linked program does not use. The lookups for the
                // units below rely on this too, and upload skips those.
                made->gfx.alphaFuncLocation = glGetUniformLocation(name, "dx_AlphaFunc");
                made->gfx.alphaRefLocation = glGetUniformLocation(name, "dx_AlphaRef");
                made->gfx.fogEnableLocation = glGetUniformLocation(name, "dx_FogEnable");
                made->gfx.fogColorLocation = glGetUniformLocation(name, "dx_FogColor");
                for (const Unit& unit : effect->_units)
                    made->locations.push_back(glGetUniformLocation(name, unit.glslName.c_str()));
                // 0 differs from the version each unit starts with, so the first upload sends
                // every unit this program uses.
                made->uploaded.assign(effect->_units.size(), 0);
                // Samplers sit on fixed units: the stages 0-4 and each texture's own.
                glUseProgram(name);
                // glUniform1i acts on the program in use, and GL keeps the sampler assignment with
                // that program, so doing this once after linking is enough.
                for (int stage = 0; stage < STAGE_SAMPLERS; ++stage) {
                    GLint location = glGetUniformLocation(name, ("g_sStage" + std::to_string(stage)).c_str());
                    if (location >= 0)
                        glUniform1i(location, stage);
                }
                for (const TextureParam& texture : textures) {
                    GLint location = glGetUniformLocation(name, texture.name.c_str());
                    if (location >= 0)
                        glUniform1i(location, texture.stage);
                }
                // Held through unique_ptr, so the pointers in the passes and the device's pointer
                // to gfx survive later growth of the list.
                effect->_programs.push_back(std::move(made));
                program = effect->_programs.back().get();
            }
            technique->passes.push_back(Pass{passDef.name, program, passDef.states});
        }
        effect->_techniques.push_back(std::move(technique));
    }
    // The device remembers the program it last ran; the set-up above ran others.
    eGfxProgram* running = device->getProgram();
    // Goes to GL directly because the device's own record is still right; only GL has to be
    // brought back in line with it.
    glUseProgram(running ? running->name : 0);
    return effect;
}

// The device may still point to the gfx of one of these programs, so it is told to let go before
// they are deleted. That means the device has to outlive the effect.
eFxEffect::~eFxEffect() {
    if (_device && _device->getProgram())
        for (auto& program : _programs)
            if (_device->getProgram() == &program->gfx)
                _device->setProgram(nullptr);
    for (auto& program : _programs)
        glDeleteProgram(program->gfx.name);
}

// Searches the top level without a parent, or the direct members of the one given. Paths are not
// split, so a nested value takes one call per level.
FxHandle eFxEffect::getParameterByName(FxHandle parent, const char* name) const {
    if (!name)
        return nullptr;
    if (!parent) {
        for (const Param* param : _topLevel)
            if (param->name == name)
                return param;
        return nullptr;
    }
    for (const Param* member : static_cast<const Param*>(parent)->members)
        if (member->name == name)
            return member;
    return nullptr;
}

// Serves arrays of plain values and of structures alike. Other parameters have no elements, so
// every index gives null for them.
FxHandle eFxEffect::getParameterElement(FxHandle array, int index) const {
    if (!array)
        return nullptr;
    const Param* param = static_cast<const Param*>(array);
    if (index < 0 || index >= int(param->elements.size()))
        return nullptr;
    return param->elements[std::size_t(index)];
}

// Walks the top level or a structure's members by index, in the order of the container. Array
// elements are not counted here.
FxHandle eFxEffect::getParameter(FxHandle parent, int index) const {
    if (!parent)
        return index >= 0 && index < int(_topLevel.size()) ? _topLevel[std::size_t(index)] : nullptr;
    const Param* param = static_cast<const Param*>(parent);
    if (index < 0 || index >= int(param->members.size()))
        return nullptr;
    return param->members[std::size_t(index)];
}

// An array element reports its array's name, without an index. The text belongs to the effect.
const char* eFxEffect::getParameterName(FxHandle parameter) const {
    return parameter ? static_cast<const Param*>(parameter)->name.c_str() : "";
}

// The handle is the address of the Technique itself: it holds as long as the effect lives, and
// must go only to calls that take a technique, since they cast it straight back.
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

// Refused between begin and end, because the index of the open pass refers to the current
// technique.
Result eFxEffect::setTechnique(FxHandle technique) {
    if (!technique || _begun)
        return ERR_INVALID_CALL;
    _current = technique;
    return OK;
}

// Needs a technique to be set; passes may be null. Unless DONOTSAVESTATE is given, the device's
// shadow state is copied here, before a pass changes it, and end hands that copy back.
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

// Passes do not nest: the previous one must be closed with endPass first.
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
    // The glUniform calls in upload act on the program in use, so the program has to be set first.
    _device->setProgram(&pass.program->gfx);
    upload(*pass.program);
    return OK;
}

// Setters only change the value array, so a change made inside an open pass reaches GL through
// this call. With no pass open there is no program to send to; the call still succeeds, and the
// next beginPass sends the values.
Result eFxEffect::commitChanges() {
    ++_commits;
    if (_openPass < 0)
        return OK;
    const Technique* technique = static_cast<const Technique*>(_current);
    Program& program = *technique->passes[std::size_t(_openPass)].program;
    // Another program may have been selected since beginPass, and the uniform calls would then
    // write into that one.
    if (_device->getProgram() != &program.gfx)
        _device->setProgram(&program.gfx);
    upload(program);
    return OK;
}

// Changes only the bookkeeping; the render states and program the pass set stay in place.
Result eFxEffect::endPass() {
    if (_openPass < 0)
        return ERR_INVALID_CALL;
    _openPass = -1;
    return OK;
}

// Also closes a pass that is still open. The technique stays selected, so begin can follow again
// without setTechnique.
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

// Sends what this program has not received yet. A value used by two programs goes out once for
// each, at that program's own next upload, because each compares versions with its own record.
void eFxEffect::upload(Program& program) {
    for (std::size_t i = 0; i < _units.size(); ++i) {
        const Unit& unit = _units[i];
        int location = program.locations[i];
        if (location < 0 || program.uploaded[i] == unit.version)
            continue;
        program.uploaded[i] = unit.version;
        const float* v = _values.data() + unit.offset;
        switch (unit.kind) {
        case KIND_BOOL:
        // All kinds are stored as floats, so bools and ints are converted back on the way out.
        case KIND_INT: {
            GLint ints[64];
            int n = std::min(unit.count, 64);
            for (int k = 0; k < n; ++k)
                ints[k] = GLint(v[k]);
            glUniform1iv(location, n, ints);
            break;
        }
        case KIND_MATRIX:
            // Rows go in as columns: a shader's M * v is the row vector v times M.
            glUniformMatrix4fv(location, unit.count, GL_FALSE, v);
            break;
        default:
            switch (unit.columns) {
            case 1:
                glUniform1fv(location, unit.count, v);
                break;
            case 2:
                glUniform2fv(location, unit.count, v);
                break;
            case 3:
                glUniform3fv(location, unit.count, v);
                break;
            default:
                glUniform4fv(location, unit.count, v);
                break;
            }
        }
        // Counts units sent, not calls of upload.
        ++_uploads;
    }
    // Textures are set on every upload with no version check: stages belong to the device, so
    // other drawing may have changed them in between. An empty slot is skipped, and its stage is
    // left as it is.
    for (std::size_t slot = 0; slot < _textures.size(); ++slot)
        if (_textures[slot])
            _device->setTexture(_textureStages[slot], _textures[slot]);
}

// The shared gate of the value setters: a null handle, a kind outside the mask or a node without a
// unit gives null. The cast only removes the const of the handle; create made the nodes non-const.
eFxEffect::Param* eFxEffect::writable(FxHandle parameter, int kindMask) const {
    if (!parameter)
        return nullptr;
    Param* param = const_cast<Param*>(static_cast<const Param*>(parameter));
    return (param->kind & kindMask) && param->unit >= 0 ? param : nullptr;
}

// Writes no more than the parameter holds and reports OK even when it cut the input short: four
// floats given to a float3 store three.
Result eFxEffect::store(FxHandle parameter, const float* values, int count, int kindMask) {
    Param* param = writable(parameter, kindMask);
    if (!param)
        return ERR_INVALID_CALL;
    int size = param->columns * std::max(param->count, 1);
    Unit& unit = _units[std::size_t(param->unit)];
    // An element lies inside its array's unit.
    int room = unit.offset + unit.columns * unit.count - param->offset;
    // With a float4 array of 3 whose unit starts at 10, element 2 starts at 18, so room is 10 + 4
    // * 3 - 18 = 4 and the write ends with the array.
    int n = std::min({count, size, room});
    float* target = _values.data() + param->offset;
    // Setting the same value again costs no upload. The comparison is by bytes, so 0.0 and -0.0
    // count as different.
    if (std::memcmp(target, values, std::size_t(n) * sizeof(float)) != 0) {
        std::memcpy(target, values, std::size_t(n) * sizeof(float));
        // One counter serves all units, so each change gets a new number. upload tests only for
        // inequality, so several changes between two uploads are sent once.
        unit.version = ++_version + 1;
    }
    return OK;
}

Result eFxEffect::setBool(FxHandle parameter, bool value) {
    float v = value ? 1.0f : 0.0f;
    return store(parameter, &v, 1, KIND_BOOL | KIND_INT);
}

// Goes through a float, which holds whole numbers exactly up to 16777216; 16777217 would be stored
// as 16777216.
Result eFxEffect::setInt(FxHandle parameter, int value) {
    float v = float(value);
    return store(parameter, &v, 1, KIND_INT | KIND_BOOL | KIND_FLOAT);
}

// On a vector this sets the first component only, and on an array only the start of its first
// element.
Result eFxEffect::setFloat(FxHandle parameter, float value) {
    return store(parameter, &value, 1, KIND_FLOAT | KIND_VECTOR);
}

// A float2 takes x and y, a single float just x. On an array of floats the four values fill up to
// four elements in turn.
Result eFxEffect::setVector(FxHandle parameter, const float* xyzw) {
    return store(parameter, xyzw, 4, KIND_VECTOR | KIND_FLOAT);
}

// Only for float4 parameters, whose columns is 4. count is in vectors, so 3 means 12 floats, and
// vectors past the end of the parameter are ignored.
Result eFxEffect::setVectorArray(FxHandle parameter, const float* vectors, int count) {
    const Param* param = static_cast<const Param*>(parameter);
    if (!param || param->columns != 4)
        return ERR_INVALID_CALL;
    return store(parameter, vectors, count * 4, KIND_VECTOR);
}

// On an array this sets the first matrix; the others are reached through getParameterElement.
Result eFxEffect::setMatrix(FxHandle parameter, const float* rows16) {
    return store(parameter, rows16, 16, KIND_MATRIX);
}

// The device sees the texture at the next beginPass, or at commitChanges in an open pass. Null
// empties the slot, after which upload no longer touches that stage.
Result eFxEffect::setTexture(FxHandle parameter, eGfxTexture* texture) {
    const Param* param = static_cast<const Param*>(parameter);
    if (!param || param->kind != KIND_TEXTURE)
        return ERR_INVALID_CALL;
    _textures[std::size_t(param->textureSlot)] = texture;
    return OK;
}

// Reads the effect's own values, not GL, so a change shows here before it is uploaded. Returns how
// many floats were copied: an array gives its whole run up to count, and a structure or texture
// gives 0.
int eFxEffect::getFloats(FxHandle parameter, float* out, int count) const {
    const Param* param = static_cast<const Param*>(parameter);
    if (!param || param->unit < 0)
        return 0;
    int n = std::min(count, param->columns * std::max(param->count, 1));
    std::memcpy(out, _values.data() + param->offset, std::size_t(n) * sizeof(float));
    return n;
}
