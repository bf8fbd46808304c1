/*
 * Turns a parsed effect container into flat tables: a float store with its upload units, texture
 * slots, distinct programs, and techniques whose passes refer to programs by index. build checks
 * the structures, lays out the parameters through Builder, writes initial values, composes the
 * GLSL prelude and then resolves the passes, stopping at the first failure. stageSource puts that
 * prelude in front of a stage's code, so build must have succeeded before any source is asked for.
 * The parameter records are owned by params; topLevel, members and elements hold plain pointers to
 * them.
 */
#include "engine/render/effects/fx_layout.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

using Param = eFxLayout::Param;

// columns is the number of floats one value takes in the store, so a float4x4 counts 16 and a
// texture 0. Bools and ints take one float each as well.
struct BasicType {
    const char* name;
    const char* glsl;
    int kind;
    int columns;
};

constexpr BasicType BASIC_TYPES[] = {
    {"bool", "bool", eFxLayout::KIND_BOOL, 1},        {"int", "int", eFxLayout::KIND_INT, 1},
    {"float", "float", eFxLayout::KIND_FLOAT, 1},     {"float2", "vec2", eFxLayout::KIND_VECTOR, 2},
    {"float3", "vec3", eFxLayout::KIND_VECTOR, 3},    {"float4", "vec4", eFxLayout::KIND_VECTOR, 4},
    {"float4x4", "mat4", eFxLayout::KIND_MATRIX, 16}, {"texture", "sampler2D", eFxLayout::KIND_TEXTURE, 0},
};

const BasicType* findBasicType(const std::string& name) {
    for (const BasicType& type : BASIC_TYPES)
        if (name == type.name)
            return &type;
    return nullptr;
}

// A name outside the table comes back unchanged.
std::string glslTypeOf(const std::string& type) {
    const BasicType* basic = findBasicType(type);
    return basic ? basic->glsl : type;
}

// The material's texture stages, read by every shader through g_sStage0-4.
constexpr int STAGE_SAMPLERS = eFxContainer::FIRST_TEXTURE_UNIT;

// Declared in front of every shader after the parameters: the stage samplers and the render
// states the device leaves to the shaders.
const char* const RENDER_STATE_PRELUDE =
    "uniform int dx_AlphaFunc;\n"
    "uniform float dx_AlphaRef;\n"
    "uniform int dx_FogEnable;\n"
    "uniform vec4 dx_FogColor;\n"
    "// Where the lit colours come from: diffuse, ambient, specular, emissive; 1 is the vertex\n"
    "// colour, anything else the material's own.\n"
    "uniform ivec4 dx_MaterialSource;\n"
    "vec4 dxMaterialColor(int which, vec4 material, vec4 vertexColor) {\n"
    "    return dx_MaterialSource[which] == 1 ? vertexColor : material;\n"
    "}\n"
    "#ifdef FRAGMENT_SHADER\n"
    "// The render states shaders carry out: fog (factor 1 is none) and the alpha test on\n"
    "// the 0-255 scale (left out under NO_ALPHA_TEST, for draws with the test off).\n"
    "vec4 dxFinish(vec4 color, float fog) {\n"
    "    if (dx_FogEnable != 0)\n"
    "        color.rgb = mix(dx_FogColor.rgb, color.rgb, clamp(fog, 0.0, 1.0));\n"
    "    int a = int(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "    int r = int(dx_AlphaRef * 255.0 + 0.5);\n"
    "    bool pass = dx_AlphaFunc == 1 ? false : dx_AlphaFunc == 2 ? a < r : dx_AlphaFunc == 3 ? a == r\n"
    "              : dx_AlphaFunc == 4 ? a <= r : dx_AlphaFunc == 5 ? a > r : dx_AlphaFunc == 6 ? a != "
    "r\n"
    "              : dx_AlphaFunc == 7 ? a >= r : true;\n"
    "#ifndef NO_ALPHA_TEST\n"
    "    if (!pass)\n"
    "        discard;\n"
    "#endif\n"
    "    return color;\n"
    "}\n"
    "#endif\n";

// Parameters into the store: one upload unit for each value a uniform holds. Full (more than
// MAX_VALUES floats) it adds nothing more and says so.
struct Builder {
    eFxLayout& layout;
    // Floats handed out so far, which is also the offset of the next uniform.
    int floats = 0;
    // Stays set once raised: later leaf calls return null, and build tests it after each
    // parameter.
    bool full = false;

    // Reserves the floats of one uniform and returns its record, or null when they do not fit. A
    // count of 0 means a plain value, which takes the room of one and gets no element records. A
    // float4 array of 3 starting at offset 10 takes 12 floats: its elements sit at 10, 14 and 18,
    // and the next uniform starts at 22.
    Param* leaf(const std::string& ownName, const std::string& glslName, const BasicType& type, int count) {
        int size = type.columns * std::max(count, 1);
        // Comparing with the room left avoids forming the sum of floats and size.
        if (full || size > eFxLayout::MAX_VALUES - floats) {
            full = true;
            return nullptr;
        }
        Param* param = add(ownName, type.kind, type.columns, count);
        // Read before the push below, so it is the index the new unit is about to get.
        param->unit = int(layout.units.size());
        param->offset = floats;
        layout.units.push_back(
            eFxLayout::Unit{glslName, type.kind, type.columns, std::max(count, 1), floats, 1});
        for (int i = 0; i < count; ++i) {
            Param* element = add(ownName, type.kind, type.columns, 0);
            // An element has no unit of its own; it carries the array's, because the array is
            // uploaded as a whole.
            element->unit = param->unit;
            element->offset = floats + i * type.columns;
            param->elements.push_back(element);
        }
        floats += size;
        return param;
    }

    // Each member becomes an upload unit of its own under its GLSL path, such as "name[2].member",
    // so the structure's record keeps unit -1. Null comes back once the store is full.
    Param* structure(const std::string& ownName, const std::string& glslName,
                     const eFxContainer::Struct& def) {
        Param* param = add(ownName, eFxLayout::KIND_STRUCT, 0, 0);
        param->offset = floats;
        for (const eFxContainer::Member& member : def.members) {
            // The type lookup is dereferenced without a test because build has already refused
            // members whose type is not basic.
            Param* made =
                leaf(member.name, glslName + "." + member.name, *findBasicType(member.type), member.count);
            if (!made)
                return nullptr;
            param->members.push_back(made);
        }
        return param;
    }

    Param* add(const std::string& ownName, int kind, int columns, int count) {
        // Each record is its own allocation, so the raw pointers handed out stay valid while
        // params grows.
        auto param = std::make_unique<Param>();
        param->name = ownName;
        param->kind = kind;
        param->columns = columns;
        param->count = count;
        layout.params.push_back(std::move(param));
        return layout.params.back().get();
    }
};

// "#define" lines for a pass's space-separated defines; "NAME=VALUE" defines NAME as VALUE.
std::string defineLines(const std::string& defines) {
    // "A B=2" becomes the two lines "#define A" and "#define B 2".
    std::string lines;
    std::size_t start = 0;
    while (start < defines.size()) {
        std::size_t end = defines.find(' ', start);
        if (end == std::string::npos)
            end = defines.size();
        // Leading or doubled spaces give empty pieces, which are skipped.
        if (end > start) {
            std::string define = defines.substr(start, end - start);
            // Only the first equals sign becomes a space; later ones stay part of the value.
            std::size_t equals = define.find('=');
            if (equals != std::string::npos)
                define[equals] = ' ';
            lines += "#define " + define + "\n";
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

// Looks only at parameters declared by the container itself, not at structure members or array
// elements; null when the name is unknown.
const Param* eFxLayout::findTopLevel(const std::string& name) const {
    for (const Param* param : topLevel)
        if (param->name == name)
            return param;
    return nullptr;
}

// Expects a freshly constructed layout, since the lists are appended to without being cleared, and
// a non-null error. After a false return the lists may be partly filled.
bool eFxLayout::build(const char* name, const eFxContainer& container, std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = std::string(name) + ": " + what;
        return false;
    };

    // Points into the container and serves only as a lookup by type name while build runs.
    std::map<std::string, const eFxContainer::Struct*> structs;
    for (const eFxContainer::Struct& def : container.structs) {
        if (def.members.empty())
            return fail("structure '" + def.name + "' has no members");
        for (const eFxContainer::Member& member : def.members) {
            // Structures inside structures are refused here too, because their names are not in
            // the basic table.
            const BasicType* basic = findBasicType(member.type);
            if (!basic || basic->kind == KIND_TEXTURE)
                return fail("member '" + member.name + "' of '" + def.name + "' has the type '" +
                            member.type + "'");
        }
        structs[def.name] = &def;
    }

    // Structures are declared ahead of the uniforms, since GLSL needs a type to be known before it
    // is used.
    std::string declarations;
    for (const eFxContainer::Struct& def : container.structs) {
        declarations += "struct " + def.name + " {";
        for (const eFxContainer::Member& member : def.members) {
            declarations += " " + glslTypeOf(member.type) + " " + member.name;
            if (member.count)
                declarations += "[" + std::to_string(member.count) + "]";
            declarations += ";";
        }
        declarations += " };\n";
    }

    Builder builder{*this};
    std::map<std::string, const Param*> declared;
    for (const eFxContainer::Parameter& def : container.parameters) {
        if (declared.count(def.name))
            return fail("parameter '" + def.name + "' is declared twice");
        const BasicType* basic = findBasicType(def.type);
        Param* param = nullptr;
        if (basic && basic->kind == KIND_TEXTURE) {
            if (def.stage < 0 || def.count)
                return fail("texture '" + def.name + "' needs a stage and no count");
            // A texture takes no floats. Its record holds an index into textures, and the entry
            // there keeps the stage given by the container.
            param = builder.add(def.name, KIND_TEXTURE, 0, 0);
            param->textureSlot = int(textures.size());
            textures.push_back(TextureSlot{def.name, def.stage});
            declarations += "uniform sampler2D " + def.name + ";\n";
        } else if (basic) {
            param = builder.leaf(def.name, def.name, *basic, def.count);
            declarations += "uniform " + std::string(basic->glsl) + " " + def.name;
            if (def.count)
                declarations += "[" + std::to_string(def.count) + "]";
            declarations += ";\n";
        } else if (structs.count(def.type)) {
            const eFxContainer::Struct& type = *structs[def.type];
            param = builder.add(def.name, KIND_STRUCT, 0, def.count);
            if (def.count) {
                for (int i = 0; i < def.count && !builder.full; ++i)
                    param->elements.push_back(
                        builder.structure(def.name, def.name + "[" + std::to_string(i) + "]", type));
            } else if (Param* single = builder.structure(def.name, def.name, type)) {
                // structure made a record of its own; its members are hung on the top-level record
                // too, so they are reached from the parameter's name without a step between.
                param->members = single->members;
            }
            declarations += "uniform " + def.type + " " + def.name;
            if (def.count)
                declarations += "[" + std::to_string(def.count) + "]";
            declarations += ";\n";
        } else {
            return fail("parameter '" + def.name + "' has the unknown type '" + def.type + "'");
        }
        // leaf or structure may have returned null by now. Stopping here keeps a null or
        // half-built parameter out of topLevel.
        if (builder.full)
            return fail("the parameters need more than " + std::to_string(MAX_VALUES) + " values");
        topLevel.push_back(param);
        declared[def.name] = param;
    }

    // The store can be sized only now that Builder has counted every float. Parameters without an
    // initial value stay zero.
    values.assign(std::size_t(builder.floats), 0.0f);
    for (const eFxContainer::Parameter& def : container.parameters) {
        if (def.value.empty())
            continue;
        const Param* param = declared.at(def.name);
        if (param->kind == KIND_STRUCT || param->kind == KIND_TEXTURE)
            return fail("parameter '" + def.name + "' cannot take a value");
        int size = param->columns * std::max(param->count, 1);
        // Numbers may be separated by commas, spaces or both. Too few leave the rest at zero and
        // extra ones are ignored: a float3 given "1, 0.5" ends as 1, 0.5, 0.
        const char* cursor = def.value.c_str();
        for (int i = 0; i < size && *cursor; ++i) {
            char* end = nullptr;
            values[std::size_t(param->offset + i)] = std::strtof(cursor, &end);
            // strtof leaves end at the start when it can read no number, which would otherwise
            // keep the cursor in place.
            if (end == cursor)
                return fail("parameter '" + def.name + "' has a bad value");
            cursor = end;
            while (*cursor == ',' || *cursor == ' ')
                ++cursor;
        }
    }

    prelude = declarations;
    for (int stage = 0; stage < STAGE_SAMPLERS; ++stage)
        prelude += "uniform sampler2D g_sStage" + std::to_string(stage) + ";\n";
    // dxFinish in this text compares alpha as whole numbers: 0.5 becomes 128 (0.5 * 255 + 0.5), so
    // against a reference of 0.5 function 7 (>=) keeps the pixel and function 5 (>) discards it,
    // unless NO_ALPHA_TEST is defined.
    prelude += RENDER_STATE_PRELUDE;

    if (container.techniques.empty())
        return fail("no technique");
    std::map<std::string, int> programByKey;
    std::map<std::string, int> techniqueNames;
    for (const eFxContainer::Technique& def : container.techniques) {
        // The map serves as a set here: emplace reports false when the name is already present.
        if (!techniqueNames.emplace(def.name, 0).second)
            return fail("technique '" + def.name + "' is defined twice");
        if (def.passes.empty())
            return fail("technique '" + def.name + "' has no pass");
        TechniqueLayout technique{def.name, {}};
        for (const eFxContainer::Pass& pass : def.passes) {
            std::string where = "technique '" + def.name + "' pass '" + pass.name + "': ";
            // Testing both names now lets stageSource fetch the shaders with at().
            for (const std::string* shaderName : {&pass.vertex, &pass.fragment})
                if (!container.shaders.count(*shaderName))
                    return fail(where + "no shader '" + *shaderName + "'");
            // Passes with equal keys share one program. The defines are compared as text, so "A B"
            // and "B A" give two programs.
            std::string key = pass.vertex + "|" + pass.fragment + "|" + pass.defines;
            auto found = programByKey.find(key);
            if (found == programByKey.end()) {
                // The size before the push is the index of the program added on the next line.
                found = programByKey.emplace(key, int(programs.size())).first;
                programs.push_back(ProgramSource{pass.vertex, pass.fragment, pass.defines, where});
            }
            technique.passes.push_back(PassLayout{pass.name, found->second, pass.states});
        }
        techniques.push_back(std::move(technique));
    }
    return true;
}

// Replaces out with the full text of one stage. The order matters: GLSL wants #version first, and
// the defines must precede the prelude, whose FRAGMENT_SHADER and NO_ALPHA_TEST blocks depend on
// them. The container must still hold the shaders that the program names.
void eFxLayout::stageSource(const eFxContainer& container, const ProgramSource& program, bool fragment,
                            std::string& out) const {
    out = "#version 330 core\n";
    out += fragment ? "#define FRAGMENT_SHADER\n" : "#define VERTEX_SHADER\n";
    out += defineLines(program.defines);
    out += prelude;
    out += container.code;
    out += "\n";
    out += container.shaders.at(fragment ? program.fragmentShader : program.vertexShader);
}
