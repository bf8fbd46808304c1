// Front-end speed beside Lua 5.4's compiler, on generated sources of two shapes (source_shapes.h:
// the same lines and comparable constructs in both languages), each figure a set of interleaved
// pairs (paired_runs.h):
//   WholeProcess - front_end_driver on the .def file against "luac5.4 -p" on the .lua file, both
//                  spawned the same way and timed from spawn to exit;
//   WarmInProcess - the front end (front_end_pass.h) on the script bytes in memory against
//                  luaL_loadbufferx on the Lua bytes (a new lua_State per run, as each of our runs
//                  has a new compile context), in this process after one run of each; the process
//                  keeps its heap (no trimming), so freed memory is warm for the next run of
//                  either side;
//   ColdInProcess - the same two runs, each the first and only run of a fresh process (this
//                  program started again with --cold), timed inside that process.
// WholeProcess/empty times both programs on an empty declaration: the fixed cost of a process.
// The goal of every other figure is a speed of at least 1.0x. QUILL_BENCH_SMOKE=1 makes the sources
// small and takes two pairs per figure. --write-sources <folder> only writes the generated files
// (<shape>/Bench.def and <shape>/Bench.lua) there, for profiling either side by hand.
#include "bench/script_compiler/front_end_pass.h"
#include "bench/script_compiler/source_shapes.h"
#include "bench/support/child_process.h"
#include "bench/support/paired_runs.h"

#include "lang/exception.h"
#include "script/compiler/script_source.h"
#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <lauxlib.h>
#include <lua.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::PairedFigure;
using bench::SourceShape;

constexpr double GOAL = 1.0;
constexpr const char* SCRIPT_NAME = "Bench.def";

int pairCount() {
    return bench::isSmokeRun() ? 2 : 21;
}

// About 100,000 lines per shape for real figures.
int unitCount(SourceShape shape) {
    if (bench::isSmokeRun())
        return 150;
    return shape == SourceShape::CODE ? 7500 : 6500;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWhole(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path programFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Serves one text as the file SCRIPT_NAME.
class MemoryScriptSource : public ScriptSource {
public:
    explicit MemoryScriptSource(const std::string& text) : _text(text), _previous(setScriptSource(this)) {}
    ~MemoryScriptSource() override { setScriptSource(_previous); }
    bool readFile(const char* path, std::string& contents) override {
        if (std::strcmp(path, SCRIPT_NAME) != 0)
            return false;
        contents = _text;
        return true;
    }
    // Lent, not copied, as luaL_loadbuffer reads its buffer where it lies.
    bool readText(const char* path, ScriptText& text) override {
        if (std::strcmp(path, SCRIPT_NAME) != 0)
            return false;
        text = ScriptText::borrowed(_text.data(), _text.size());
        return true;
    }

private:
    const std::string& _text;
    ScriptSource* _previous;
};

double timeProcess(const std::vector<std::string>& args) {
    return bench::runChild(args).wallSeconds;
}

// Runs args, which print the seconds they measured, and returns them.
double reportedSeconds(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("no pipe");
    bench::ChildProcess child(args, {}, fds[1]);
    close(fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(n));
    close(fds[0]);
    if (child.wait().exitCode != 0 || output.empty())
        throw std::runtime_error(args[1] + " " + args[2] + " run failed");
    return std::strtod(output.c_str(), nullptr);
}

double frontEndSeconds(const std::string& script) {
    MemoryScriptSource source(script);
    return bench::timed([] { bench::runFrontEnd(SCRIPT_NAME); });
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

// --cold script|lua <file>: one run in this fresh process; prints its seconds.
int coldRun(const std::string& side, const std::string& path) {
    std::string text = readWhole(path);
    double seconds = 0;
    if (side == "lua") {
        seconds = luaLoadSeconds(text);
    } else {
        bench::registerFrontEndClasses();
        seconds = frontEndSeconds(text);
    }
    std::printf("%.9f\n", seconds);
    return 0;
}

struct ShapeFiles {
    std::string script; // paths
    std::string lua;
    std::string scriptText;
    std::string luaText;
    int lines = 0;
};

struct BenchData {
    std::filesystem::path folder;
    std::map<SourceShape, ShapeFiles> shapes;
    std::string driver;
    std::string self;
};

BenchData makeData(const std::filesystem::path& folder) {
    BenchData data;
    data.folder = folder;
    data.driver = (programFolder() / "front_end_driver").string();
    data.self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (SourceShape shape : {SourceShape::CODE, SourceShape::DECLARATIONS, SourceShape::EMPTY}) {
        bench::ShapeSources sources = bench::generateShape(shape, unitCount(shape));
        std::filesystem::path folder = data.folder / bench::shapeName(shape);
        std::filesystem::create_directories(folder);
        ShapeFiles files;
        files.script = (folder / SCRIPT_NAME).string();
        files.lua = (folder / "Bench.lua").string();
        writeWhole(files.script, sources.script);
        writeWhole(files.lua, sources.lua);
        files.scriptText = std::move(sources.script);
        files.luaText = std::move(sources.lua);
        files.lines = sources.lines;
        data.shapes[shape] = std::move(files);
    }
    return data;
}

BenchData* theData = nullptr;
std::vector<std::unique_ptr<PairedFigure>> theFigures;

enum class Mode { WHOLE_PROCESS, WARM, COLD };

const char* modeTitle(Mode mode) {
    switch (mode) {
    case Mode::WHOLE_PROCESS:
        return "whole process";
    case Mode::WARM:
        return "in-process warm";
    case Mode::COLD:
        return "in-process cold";
    }
    return "";
}

void runFigure(benchmark::State& state, Mode mode, SourceShape shape, PairedFigure* figure) {
    const ShapeFiles& files = theData->shapes.at(shape);
    figure->clear();
    try {
        if (mode == Mode::WARM) {
            frontEndSeconds(files.scriptText);
            luaLoadSeconds(files.luaText);
        }
        for (auto _ : state) {
            switch (mode) {
            case Mode::WHOLE_PROCESS:
                figure->runPair(
                    [&] {
                        return timeProcess({theData->driver, files.script});
                    },
                    [&] {
                        return timeProcess({"luac5.4", "-p", files.lua});
                    });
                break;
            case Mode::WARM:
                figure->runPair([&] { return frontEndSeconds(files.scriptText); },
                                [&] { return luaLoadSeconds(files.luaText); });
                break;
            case Mode::COLD:
                figure->runPair(
                    [&] {
                        return reportedSeconds({theData->self, "--cold", "script", files.script});
                    },
                    [&] {
                        return reportedSeconds({theData->self, "--cold", "lua", files.lua});
                    });
                break;
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    } catch (const eException& e) {
        state.SkipWithError(e.getMessage().c_str());
        return;
    }
    figure->setCounters(state);
    state.counters["lines"] = files.lines;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--cold") == 0)
        return coldRun(argv[2], argv[3]);

    if (argc == 3 && std::strcmp(argv[1], "--write-sources") == 0) {
        makeData(argv[2]);
        return 0;
    }

    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    installErrorfThrower();
    bench::registerFrontEndClasses();
    TemporaryFolder folder("quill-front-end");
    BenchData data = makeData(folder.string());
    theData = &data;
    constexpr std::pair<Mode, SourceShape> FIGURES[] = {
        {Mode::WHOLE_PROCESS, SourceShape::CODE},  {Mode::WHOLE_PROCESS, SourceShape::DECLARATIONS},
        {Mode::WHOLE_PROCESS, SourceShape::EMPTY}, {Mode::WARM, SourceShape::CODE},
        {Mode::WARM, SourceShape::DECLARATIONS},   {Mode::COLD, SourceShape::CODE},
        {Mode::COLD, SourceShape::DECLARATIONS},
    };
    for (auto [mode, shape] : FIGURES) {
        const char* peer = mode == Mode::WHOLE_PROCESS ? "luac5.4 -p" : "luaL_loadbuffer";
        std::string title = std::string(modeTitle(mode)) + ", " + bench::shapeName(shape) + " shape (" +
                            std::to_string(data.shapes[shape].lines) + " lines)";
        // The empty file shows what starting a process costs each side.
        std::optional<double> goal = shape == SourceShape::EMPTY ? std::nullopt : std::optional<double>(GOAL);
        theFigures.push_back(std::make_unique<PairedFigure>(
            title, mode == Mode::WHOLE_PROCESS ? "front_end_driver" : "front end", peer,
            bench::RatioKind::SPEED, goal));
        PairedFigure* figure = theFigures.back().get();
        const char* benchName = mode == Mode::WHOLE_PROCESS ? "WholeProcess"
                                : mode == Mode::WARM        ? "WarmInProcess"
                                                            : "ColdInProcess";
        bench::registerSampled(
            std::string(benchName) + "/" + bench::shapeName(shape), pairCount(),
            [mode, shape, figure](benchmark::State& state) { runFigure(state, mode, shape, figure); });
    }
    std::vector<const PairedFigure*> figures;
    for (const std::unique_ptr<PairedFigure>& figure : theFigures)
        figures.push_back(figure.get());
    return bench::runAndPrint(argc, argv, figures);
}
