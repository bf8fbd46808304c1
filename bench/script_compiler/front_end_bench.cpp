// Front-end throughput: a large generated actor script through the preprocessor, the scanner
// and the parser into a syntax tree, in source lines per second, beside the Lua 5.4 compiler
// parsing a generated Lua file of the same line count and a similar shape ("luac5.4 -p", run as
// a child process). The last lines printed compare the best runs of the two, and the first run
// of the front end (cold memory) with the best of luac, whose every run is a fresh process. With
// QUILL_BENCH_SMOKE set the sources are small and each benchmark runs briefly.
#include "lang/exception.h"
#include "script/compiler/compile_context.h"
#include "script/compiler/error_manager.h"
#include "script/compiler/parser.h"
#include "script/compiler/preprocessor.h"
#include "script/compiler/script_source.h"
#include "script/compiler/syntax_node.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool isSmokeRun() {
    return std::getenv("QUILL_BENCH_SMOKE") != nullptr;
}

// One unit of each language: the same 14 lines in both, fields, a function with a loop, a
// branch, arithmetic and a call, and a handler.
constexpr int UNIT_LINES = 14;

std::string scriptUnit(int n) {
    std::string i = std::to_string(n);
    return "    int counter" + i + " = 0\n" + "    float speed" + i + " = 1.5\n" + "    void step" + i +
           "(int a, float b) {\n" + "        int i = 0\n" + "        while (i < a) {\n" +
           "            if (i % 2 == 0) counter" + i + " = counter" + i + " + i * 2\n" +
           "            else speed" + i + " = speed" + i + " - b / 3.0\n" + "            i++\n" +
           "        }\n" + "        helper(a, b, \"text\")\n" + "    }\n" + "    state walk" + i + " {\n" +
           "        when me.hit() { counter" + i + " = counter" + i + " + 1 }\n" + "    }\n";
}

std::string luaUnit(int n) {
    std::string i = std::to_string(n);
    return "counter" + i + " = 0\n" + "speed" + i + " = 1.5\n" + "function step" + i + "(a, b)\n" +
           "    local i = 0\n" + "    while i < a do\n" + "        if i % 2 == 0 then counter" + i +
           " = counter" + i + " + i * 2\n" + "        else speed" + i + " = speed" + i + " - b / 3.0 end\n" +
           "        i = i + 1\n" + "    end\n" + "    helper(a, b, \"text\")\n" + "end\n" + "walk" + i +
           " = {\n" + "    hit = function() counter" + i + " = counter" + i + " + 1 end\n" + "}\n";
}

int unitCount() {
    return isSmokeRun() ? 150 : 7500;
}

int lineCount() {
    return unitCount() * UNIT_LINES + 2;
}

const std::string& benchScriptText() {
    static const std::string source = [] {
        std::string text = "actor Bench {\n";
        for (int n = 0; n < unitCount(); ++n)
            text += scriptUnit(n);
        return text + "}\n";
    }();
    return source;
}

const std::filesystem::path& luaFile() {
    static const std::filesystem::path path = [] {
        std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("quill_front_end_bench_" + std::to_string(::getpid()) + ".lua");
        std::ofstream out(file, std::ios::binary);
        out << "-- generated\n";
        for (int n = 0; n < unitCount(); ++n)
            out << luaUnit(n);
        out << "-- end\n";
        return file;
    }();
    return path;
}

class BenchSource : public ::ScriptSource {
public:
    bool readFile(const char*, std::string& contents) override {
        contents = benchScriptText();
        return true;
    }
};

double frontEndSecondsPerRun = 0;
double frontEndFirstRunSeconds = 0;
double luacSecondsPerRun = 0;

void FrontEnd(benchmark::State& state) {
    installErrorfThrower();
    BenchSource files;
    ::ScriptSource* previous = setScriptSource(&files);
    double best = 1e30;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CompileContext context;
        Preprocessor tokens(context, "scripts/Bench.def");
        ParseResult result = parseTokens(tokens, context);
        benchmark::DoNotOptimize(result.root);
        if (result.status != 0 || result.syntaxErrors != 0) {
            state.SkipWithError("the generated source did not parse");
            break;
        }
        freeTree(result.root);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (frontEndFirstRunSeconds == 0)
            frontEndFirstRunSeconds = seconds;
        best = std::min(best, seconds);
    }
    setScriptSource(previous);
    frontEndSecondsPerRun = best;
    state.counters["lines/s"] =
        benchmark::Counter(double(lineCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs luac5.4 -p on the file; false when it cannot be started or fails.
bool runLuac(const std::string& file) {
    const char* argv[] = {"luac5.4", "-p", file.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "luac5.4", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void LuacParse(benchmark::State& state) {
    std::string file = luaFile().string();
    double best = 1e30;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!runLuac(file)) {
            state.SkipWithError("luac5.4 -p could not be run (install the Debian package lua5.4)");
            break;
        }
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    luacSecondsPerRun = best;
    state.counters["lines/s"] =
        benchmark::Counter(double(lineCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    std::cout.setf(std::ios::unitbuf);
    // Runs of a whole large file: a few seconds each give enough of them for a stable best.
    for (auto [name, function] : {std::pair{"FrontEnd", &FrontEnd}, std::pair{"LuacParse", &LuacParse}}) {
        benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark(name, function);
        bench->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!isSmokeRun())
            bench->MinTime(3.0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(luaFile(), ignored);
    if (frontEndSecondsPerRun > 0 && frontEndSecondsPerRun < 1e30 && luacSecondsPerRun > 0 &&
        luacSecondsPerRun < 1e30) {
        double ours = lineCount() / frontEndSecondsPerRun;
        double theirs = lineCount() / luacSecondsPerRun;
        double firstRun = lineCount() / frontEndFirstRunSeconds;
        std::printf("%d lines, best runs: front end %.0f lines/s, luac5.4 -p %.0f lines/s, ratio %.2f\n",
                    lineCount(), ours, theirs, ours / theirs);
        std::printf("first run of the front end: %.0f lines/s, ratio to the best luac run %.2f\n", firstRun,
                    firstRun / theirs);
    }
    return 0;
}
