// Generated sources for the front-end benchmark, in the script language and in Lua from one
// table of line pairs, so that both files of a shape have the same number of lines and
// comparable constructs line by line. Two shapes: code (functions with loops, branches,
// arithmetic and calls) and declarations (fields, nested states, gadgets, node references,
// handlers and property settings); and an empty declaration, for the fixed cost of a process.
#pragma once

#include <string>
#include <string_view>

namespace bench {

enum class SourceShape { CODE, DECLARATIONS, EMPTY };

inline const char* shapeName(SourceShape shape) {
    switch (shape) {
    case SourceShape::CODE:
        return "code";
    case SourceShape::DECLARATIONS:
        return "declarations";
    case SourceShape::EMPTY:
        return "empty";
    }
    return "";
}

struct LinePair {
    const char* script;
    const char* lua;
};

// '#' stands for the unit's number.
inline constexpr LinePair CODE_UNIT[] = {
    {"    int counter# = 0", "counter# = 0"},
    {"    float speed# = 1.5", "speed# = 1.5"},
    {"    void step#(int a, float b) {", "function step#(a, b)"},
    {"        int i = 0", "    local i = 0"},
    {"        while (i < a) {", "    while i < a do"},
    {"            if (i % 2 == 0) counter# = counter# + i * 2",
     "        if i % 2 == 0 then counter# = counter# + i * 2"},
    {"            else speed# = speed# - b / 3.0", "        else speed# = speed# - b / 3.0 end"},
    {"            i++", "        i = i + 1"},
    {"        }", "    end"},
    {"        helper(a, b, \"text\")", "    helper(a, b, \"text\")"},
    {"    }", "end"},
    {"    state walk# {", "walk# = {"},
    {"        when me.hit() { counter# = counter# + 1 }", "    hit = function() counter# = counter# + 1 end"},
    {"    }", "}"},
};

inline constexpr LinePair DECLARATION_UNIT[] = {
    {"    int hits# = 0", "hits# = 0"},
    {"    float range# = 2.5", "range# = 2.5"},
    {"    bool open# = false", "open# = false"},
    {"    str label# = \"gate\"", "label# = \"gate\""},
    {"    node eNode door#(\"door#\")", "door# = \"door#\""},
    {"    gadget Timer clock#(duration = 2s loop = true)", "clock# = { duration = 60, loop = true }"},
    {"    state guard# {", "guard# = {"},
    {"        int alarms# = 0", "    alarms# = 0,"},
    {"        float wait# = 1.5", "    wait# = 1.5,"},
    {"        enter { alarms# = 0 }", "    enter = function() alarms# = 0 end,"},
    {"        when me.hit() { hits# = hits# + 1 }", "    hit = function() hits# = hits# + 1 end,"},
    {"        prop clock#.duration = 30", "    duration = 30,"},
    {"        state alert# {", "    alert# = {"},
    {"            update { range# = range# * 0.5 }",
     "        update = function() range# = range# * 0.5 end,"},
    {"        }", "    },"},
    {"    }", "}"},
};

// The file's first and last lines.
inline constexpr LinePair OPENING = {"actor Bench {", "-- Bench"};
inline constexpr LinePair CLOSING = {"}", "-- end of Bench"};

struct ShapeSources {
    std::string script;
    std::string lua;
    int lines = 0;
};

inline void appendLine(std::string& out, std::string_view pattern, std::string_view number) {
    for (char c : pattern) {
        if (c == '#')
            out += number;
        else
            out += c;
    }
    out += '\n';
}

inline ShapeSources generateShape(SourceShape shape, int units) {
    ShapeSources sources;
    auto add = [&sources](const LinePair& line, std::string_view number) {
        appendLine(sources.script, line.script, number);
        appendLine(sources.lua, line.lua, number);
        ++sources.lines;
    };
    add(OPENING, "");
    for (int n = 0; n < units; ++n) {
        std::string number = std::to_string(n);
        if (shape == SourceShape::CODE)
            for (const LinePair& line : CODE_UNIT)
                add(line, number);
        else if (shape == SourceShape::DECLARATIONS)
            for (const LinePair& line : DECLARATION_UNIT)
                add(line, number);
    }
    add(CLOSING, "");
    return sources;
}

} // namespace bench
