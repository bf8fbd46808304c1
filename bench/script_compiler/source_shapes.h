// Generated sources for the compiler benchmarks, in the script language and in Lua, line for line
// as ../shared/bench/script_shapes.py writes them (both files of a shape have the same number of
// lines): "code" (per unit two fields, a function with a loop, a branch and a call, and a state
// with a `when` block: the shape of real actor scripts) and "flat" (per unit one function with
// arithmetic, a branch and a loop). The script sources are ones the real compiler accepts.
#pragma once

#include <string>
#include <string_view>

namespace bench {

enum class SourceShape { CODE, FLAT };

inline const char* shapeName(SourceShape shape) {
    return shape == SourceShape::CODE ? "code" : "flat";
}

struct LinePair {
    const char* script;
    const char* lua;
};

// '#' stands for the unit's number; '@' for "default " in the first unit only.
inline constexpr LinePair CODE_OPENING[] = {
    {"actor Bench {", "-- Bench"},
    {"    void helper(int a, float b, str s) { }", "function helper(a, b, s) end"},
};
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
    {"    @state walk# {", "walk# = {"},
    {"        when me.hit() { counter# = counter# + 1 }", "    hit = function() counter# = counter# + 1 end"},
    {"    }", "}"},
};

inline constexpr LinePair FLAT_OPENING[] = {{"actor Bench {", "-- Bench"}};
inline constexpr LinePair FLAT_UNIT[] = {
    {"    int f#(int a, int b) {", "function f#(a, b)"},
    {"        int c = a * # + b", "    local c = a * # + b"},
    {"        if (c > 10) c = c - 1 else c = c + 2", "    if c > 10 then c = c - 1 else c = c + 2 end"},
    {"        while (c < 100) c = c * 2", "    while c < 100 do c = c * 2 end"},
    {"        return c", "    return c"},
    {"    }", "end"},
};

inline constexpr LinePair CLOSING = {"}", "-- end"};

struct ShapeSources {
    std::string script;
    std::string lua;
    int lines = 0;
};

inline void appendLine(std::string& out, std::string_view pattern, std::string_view number, bool first) {
    for (char c : pattern) {
        if (c == '#')
            out += number;
        else if (c == '@')
            out += first ? "default " : "";
        else
            out += c;
    }
    out += '\n';
}

inline ShapeSources generateShape(SourceShape shape, int units) {
    ShapeSources sources;
    auto add = [&sources](const LinePair& line, std::string_view number, bool first) {
        appendLine(sources.script, line.script, number, first);
        appendLine(sources.lua, line.lua, number, first);
        ++sources.lines;
    };
    bool code = shape == SourceShape::CODE;
    if (code)
        for (const LinePair& line : CODE_OPENING)
            add(line, "", false);
    else
        for (const LinePair& line : FLAT_OPENING)
            add(line, "", false);
    for (int n = 0; n < units; ++n) {
        std::string number = std::to_string(n);
        if (code)
            for (const LinePair& line : CODE_UNIT)
                add(line, number, n == 0);
        else
            for (const LinePair& line : FLAT_UNIT)
                add(line, number, n == 0);
    }
    add(CLOSING, "", false);
    return sources;
}

} // namespace bench
