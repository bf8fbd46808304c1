// eFxContainer: what an effect file holds, as read from the engine's own effect container (an
// XML file) before anything is built from it: structure types, typed parameters with optional
// stages and initial values, the GLSL shared by every shader, named shaders, and techniques made
// of passes that name their two shaders, their defines and the render states they set. Reading
// checks the file's shape and attributes; what the pieces mean together is checked when an
// effect's layout is built from them (fx_layout.h). No device is involved. Main thread only.
//
// The container (see media/shaders/Common.fxobj):
//   <effect>
//     <struct name="S"><member name="m" type="float4" count="2"/>...</struct>
//     <parameter name="p" type="float|int|bool|float2|float3|float4|float4x4|texture|S"
//                [count="n"] [stage="unit of a texture"] [value="1, 2, 3"]/>
//     <code>GLSL shared by every shader</code>
//     <shader name="n">GLSL of one stage</shader>
//     <technique name="t"><pass name="p" vertex="n" fragment="n" [defines="A B=2"]>
//       <state name="ZWRITEENABLE" value="0"/></pass></technique>
//   </effect>
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct eFxContainer {
    struct Member {
        std::string name;
        std::string type;
        int count = 0;
    };
    struct Struct {
        std::string name;
        std::vector<Member> members;
    };
    struct Parameter {
        std::string name;
        std::string type;
        int count = 0;
        // The texture unit of a texture (5-7), -1 without one.
        int stage = -1;
        std::string value;
    };
    struct Pass {
        std::string name;
        std::string vertex;
        std::string fragment;
        std::string defines;
        // Render state and value, in the order written.
        std::vector<std::pair<int, std::uint32_t>> states;
    };
    struct Technique {
        std::string name;
        std::vector<Pass> passes;
    };

    // The first texture unit a texture parameter may take; the stages below it are the
    // material's (g_sStage0-4).
    static constexpr int FIRST_TEXTURE_UNIT = 5;

    // Reads the container's bytes (name is for messages); false with "<name>: <what is wrong>"
    // in *error.
    bool read(const char* name, const void* data, int size, std::string* error);

    std::vector<Struct> structs;
    std::vector<Parameter> parameters;
    std::string code;
    std::map<std::string, std::string> shaders;
    std::vector<Technique> techniques;
};
