// Whole-compiler speed beside Lua 5.4's compiler, in process: getScript on an in-memory ('?')
// source (parse, both checks, property passes, code generation, deadlock check) against
// luaL_loadbufferx on the equivalent Lua (a new lua_State per run). The script cache is emptied
// and the types released after every compile, outside the timed part, so each run compiles from
// scratch. Three shapes of the same line count in both languages:
//   flat   - functions with arithmetic, branches and loops;
//   states - one state per unit with an enter block and a shift (Lua: a table of closures);
//   code   - script_shapes.py's "code" shape (source_shapes.h): fields, a function with a loop, a
//            branch and a call, and a state with a `when` block per unit, at 250 and 1,000 units.
// Figures (interleaved pairs, median ratio with its spread):
//   Flat, States, Code250, Code1000   speed against Lua, goal at least 0.5x;
//   StatesGrowth, CodeGrowth          time per line of the shape at 4x its size over 1x, goal at
//                                     most 1.2 (the passes must not grow faster than the script).
// The first compile of the process (cold) is timed once and printed apart. QUILL_BENCH_SMOKE=1
// makes the sources small and takes two pairs per figure.
// --growth-check: CI's check that the compile stays linear: the code shape at 400 units against
// 100, interleaved, seven runs each; fails when the median at 4x the size takes over 5x the CPU time.
#include "bench/script_compiler/source_shapes.h"
#include "bench/support/script_bench_setup.h"

#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_source.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/interpreter/runtime_classes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <lauxlib.h>
#include <lua.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::PairedFigure;

bool isSmokeRun() {
    const char* value = std::getenv("QUILL_BENCH_SMOKE");
    return value && value[0] && value[0] != '0';
}

int pairCount() {
    return isSmokeRun() ? 2 : 15;
}

int unitCount() {
    return isSmokeRun() ? 40 : 2000;
}

// A script holds at most 1,024 states (the deadlock check's limit): 4x stays below it.
int stateUnitCount() {
    return isSmokeRun() ? 40 : 250;
}

struct Sources {
    std::string script; // with the leading '?'
    std::string lua;
    int lines = 0;
};

Sources flatShape(int units) {
    Sources s;
    s.script = "?actor Bench {\n";
    s.lua = "-- Bench\n";
    for (int i = 0; i < units; ++i) {
        std::string n = std::to_string(i);
        s.script += "    int f" + n + "(int a, int b) {\n        int c = a * " + n +
                    " + b\n        if (c > 10) c = c - 1 else c = c + 2\n        while (c < 100) c = c * 2\n"
                    "        return c\n    }\n";
        s.lua += "function f" + n + "(a, b)\n    local c = a * " + n +
                 " + b\n    if c > 10 then c = c - 1 else c = c + 2 end\n    while c < 100 do c = c * 2 end\n"
                 "    return c\nend\n";
    }
    s.script += "}\n";
    s.lua += "-- end\n";
    s.lines = 2 + units * 6;
    return s;
}

Sources stateShape(int units) {
    Sources s;
    s.script = "?actor Bench {\n    int count\n";
    s.lua = "local states = {}\nlocal count = 0\n";
    for (int i = 0; i < units; ++i) {
        std::string n = std::to_string(i);
        std::string next = std::to_string((i + 1) % units);
        s.script += std::string(i == 0 ? "    default state s" : "    state s") + n +
                    " {\n        enter { count = count + " + n + " }\n        shift s" + next + "\n    }\n";
        s.lua += "states.s" + n + " = {\n    enter = function(self) count = count + " + n +
                 " end,\n    run = function(self) return \"s" + next + "\" end,\n}\n";
    }
    s.script += "}\n";
    s.lua += "return states\n";
    s.lines = 3 + units * 4;
    return s;
}

int codeUnitCount() {
    return isSmokeRun() ? 10 : 250;
}

Sources codeShape(int units) {
    bench::ShapeSources generated = bench::generateShape(bench::SourceShape::CODE, units);
    return {"?" + generated.script, generated.lua, generated.lines};
}

// The root scripts, served from memory.
class RootScripts : public ScriptSource {
public:
    RootScripts() : _previous(setScriptSource(this)) {}
    ~RootScripts() override { setScriptSource(_previous); }
    bool readFile(const char* path, std::string& contents) override {
        if (std::strcmp(path, "scripts/Actor.def") == 0)
            contents = "actor Actor { }\n";
        else if (std::strcmp(path, "scripts/Object.def") == 0)
            contents = "class Object { }\n";
        else
            return false;
        return true;
    }

private:
    ScriptSource* _previous;
};

double compileSeconds(const std::string& script) {
    double seconds = bench::timed([&] {
        Script* compiled = getScript(script.c_str());
        if (!compiled)
            throw std::runtime_error("the generated script did not compile");
        compiled->release();
    });
    releaseCompiledScripts();
    return seconds;
}

// The compile's own CPU time: the growth check asks whether the work is linear, and on a loaded
// machine the wall clock also counts the time other processes held the core.
double compileCpuSeconds(const std::string& script) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    Script* compiled = getScript(script.c_str());
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    if (!compiled)
        throw std::runtime_error("the generated script did not compile");
    compiled->release();
    releaseCompiledScripts();
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

double luaLoadSeconds(const std::string& lua) {
    bool loaded = false;
    double seconds = bench::timed([&] {
        lua_State* state = luaL_newstate();
        loaded = luaL_loadbufferx(state, lua.data(), lua.size(), "=Bench", "t") == LUA_OK;
        lua_close(state);
    });
    if (!loaded)
        throw std::runtime_error("the generated Lua source did not load");
    return seconds;
}

// The limit is generous (a linear compile takes 4x the time, less its fixed part) so that a
// loaded machine does not fail it; a compile that grows with the square of the file does.
int growthCheck() {
    constexpr int UNITS = 100;
    constexpr int RUNS = 7;
    constexpr double LIMIT = 5.0;
    const Sources small = codeShape(UNITS);
    const Sources large = codeShape(4 * UNITS);
    compileCpuSeconds(small.script);
    compileCpuSeconds(large.script);
    std::vector<double> smallSeconds;
    std::vector<double> largeSeconds;
    for (int i = 0; i < RUNS; ++i) {
        if (i % 2 == 0) {
            smallSeconds.push_back(compileCpuSeconds(small.script));
            largeSeconds.push_back(compileCpuSeconds(large.script));
        } else {
            largeSeconds.push_back(compileCpuSeconds(large.script));
            smallSeconds.push_back(compileCpuSeconds(small.script));
        }
    }
    double smallMedian = bench::spreadOf(smallSeconds).median;
    double largeMedian = bench::spreadOf(largeSeconds).median;
    double ratio = largeMedian / smallMedian;
    std::printf(
        "code shape, %i units: %.2f ms; %i units: %.2f ms; time 4x over 1x: %.2fx (limit %.1fx): %s\n", UNITS,
        smallMedian * 1e3, 4 * UNITS, largeMedian * 1e3, ratio, LIMIT, ratio <= LIMIT ? "met" : "MISSED");
    return ratio <= LIMIT ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    bench::registerScriptBenchClasses();
    RootScripts roots;
    if (argc == 2 && std::strcmp(argv[1], "--growth-check") == 0)
        return growthCheck();

    static const Sources flat = flatShape(unitCount());
    static const Sources states = stateShape(stateUnitCount());
    static const Sources states4 = stateShape(4 * stateUnitCount());
    static const Sources code = codeShape(codeUnitCount());
    static const Sources code4 = codeShape(4 * codeUnitCount());

    double cold = compileSeconds(flat.script);
    std::printf("cold first compile (flat, %i lines): %.2f ms, %.0f lines/s\n", flat.lines, cold * 1e3,
                flat.lines / cold);

    std::vector<std::unique_ptr<PairedFigure>> figures;
    auto speed = [&](const char* name, const Sources* sources) {
        figures.push_back(std::make_unique<PairedFigure>(
            std::string("compile ") + name + " (" + std::to_string(sources->lines) + " lines)", "getScript",
            "luaL_loadbuffer", bench::RatioKind::SPEED, 0.5));
        PairedFigure* figure = figures.back().get();
        bench::registerSampled(name, pairCount(), [figure, sources](benchmark::State& state) {
            compileSeconds(sources->script);
            luaLoadSeconds(sources->lua);
            bench::runGuarded(state, figure, [&] {
                figure->runPair([&] { return compileSeconds(sources->script); },
                                [&] { return luaLoadSeconds(sources->lua); });
            });
        });
    };
    speed("Flat", &flat);
    speed("States", &states);
    speed("Code250", &code);
    speed("Code1000", &code4);
    auto growth = [&](const char* name, const char* title, const Sources* small, const Sources* large) {
        // A line takes well under a microsecond: its time is printed in nanoseconds.
        constexpr bench::Unit NANOSECONDS{"ns", 1e9};
        figures.push_back(std::make_unique<PairedFigure>(std::string(title) + " time per line, 4x over 1x",
                                                         "4x", "1x", bench::RatioKind::TIME, 1.2,
                                                         NANOSECONDS));
        PairedFigure* figure = figures.back().get();
        bench::registerSampled(name, pairCount(), [figure, small, large](benchmark::State& state) {
            bench::runGuarded(state, figure, [&] {
                figure->runPair([&] { return compileSeconds(large->script) / large->lines; },
                                [&] { return compileSeconds(small->script) / small->lines; });
            });
        });
    };
    growth("StatesGrowth", "states", &states, &states4);
    growth("CodeGrowth", "code", &code, &code4);
    std::vector<const PairedFigure*> list;
    for (const auto& figure : figures)
        list.push_back(figure.get());
    return bench::runAndPrint(argc, argv, list);
}
