// The script tool beside Lua 5.4's compiler, on the shapes of ../shared/bench/script_shapes.py
// (source_shapes.h: the same lines in both languages, scripts the real compiler accepts), each
// figure a set of interleaved pairs (paired_runs.h):
//   WholeProcess - the program's script tool ("tembrall2 -nopcf -ps=scripts/<shape>/Bench.def",
//                  the file in the per-user folder of a scratch XDG_DATA_HOME) against
//                  "luac5.4 -p" on the .lua file, both spawned the same way and timed from spawn
//                  to exit: code at 250 and 1,000 units, flat at 2,000 and 16,000 units;
//   CodeGrowth   - per sample, the code shape's time ratio against luac at 1,000 units over the
//                  one at 250 (an interleaved pair at each size): at most 1.25, i.e. the speed at
//                  1,000 units at least 0.8x the speed at 250 (a compile linear in the file);
//   WarmInProcess - the script tool's own compile entry (runScriptTool: the whole compile of the
//                  file, then the emptied cache) on the script bytes in memory against
//                  luaL_loadbufferx on the Lua bytes (a new lua_State per run), in this process
//                  after one run of each; the root scripts are the built media's;
//   ColdInProcess - the same two runs, each the first and only run of a fresh process (this
//                  program started again with --cold), timed inside that process.
// WholeProcess/empty times both programs on the code shape without units: the fixed cost of a
// process. The goal of every speed figure is at least 1.0x. QUILL_BENCH_SMOKE=1 makes the sources
// small and takes two pairs per figure. --write-sources <folder> only writes the generated files
// (<shape><units>/Bench.def and Bench.lua) there, for profiling either side by hand.
#include "bench/script_compiler/source_shapes.h"
#include "bench/support/child_process.h"
#include "bench/support/paired_runs.h"
#include "bench/support/script_bench_setup.h"

#include "lang/exception.h"
#include "script/compiler/script_source.h"
#include "script/compiler/script_tool.h"
#include "testing/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <lauxlib.h>
#include <lua.h>
#include <malloc.h>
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
// The speed at 1,000 units at least 0.8x the speed at 250: time ratios at most 1 / 0.8.
constexpr double GROWTH_GOAL = 1.25;
constexpr const char* SCRIPT_NAME = "Bench.def";
constexpr bench::Unit TIMES{"x", 1.0};

int pairCount() {
    return bench::isSmokeRun() ? 2 : 21;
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

// The root scripts of the built media, which every compile of the tool reads too.
struct RootScriptTexts {
    std::string actor;
    std::string object;
};

const RootScriptTexts& rootScripts() {
    static const RootScriptTexts texts = [] {
        std::filesystem::path media =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "media" / "scripts";
        return RootScriptTexts{readWhole((media / "Actor.def").string()),
                               readWhole((media / "Object.def").string())};
    }();
    return texts;
}

// Serves one text as the file SCRIPT_NAME, beside the root scripts.
class MemoryScriptSource : public ScriptSource {
public:
    explicit MemoryScriptSource(const std::string& text) : _text(text), _previous(setScriptSource(this)) {}
    ~MemoryScriptSource() override { setScriptSource(_previous); }
    bool readFile(const char* path, std::string& contents) override {
        if (std::strcmp(path, "scripts/Actor.def") == 0)
            contents = rootScripts().actor;
        else if (std::strcmp(path, "scripts/Object.def") == 0)
            contents = rootScripts().object;
        else if (std::strcmp(path, SCRIPT_NAME) == 0)
            contents = _text;
        else
            return false;
        return true;
    }
    // Lent, not copied, as luaL_loadbuffer reads its buffer where it lies.
    bool readText(const char* path, ScriptText& text) override {
        if (std::strcmp(path, SCRIPT_NAME) != 0)
            return ScriptSource::readText(path, text);
        text = ScriptText::borrowed(_text.data(), _text.size());
        return true;
    }

private:
    const std::string& _text;
    ScriptSource* _previous;
};

// The tool's "compiling '...'" line of every run goes to a scratch file, not among the figures.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        _saved = dup(STDOUT_FILENO);
        char name[] = "/tmp/quill-front-end-outXXXXXX";
        int scratch = mkstemp(name);
        if (scratch >= 0) {
            unlink(name);
            dup2(scratch, STDOUT_FILENO);
            close(scratch);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (_saved >= 0) {
            dup2(_saved, STDOUT_FILENO);
            close(_saved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int _saved = -1;
};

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

double toolEntrySeconds(const std::string& script) {
    MemoryScriptSource source(script);
    QuietStdout quiet;
    int code = 0;
    double seconds = bench::timed([&] { code = runScriptTool(SCRIPT_NAME); });
    if (code != 0)
        throw std::runtime_error("the script tool refused the generated script");
    return seconds;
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
        bench::registerScriptBenchClasses();
        seconds = toolEntrySeconds(text);
    }
    std::printf("%.9f\n", seconds);
    return 0;
}

struct Source {
    SourceShape shape;
    int units;
    std::string name;       // "code250": its folder under scripts/
    std::string scriptPath; // the file the tool reads, and the .lua file
    std::string luaPath;
    std::string scriptText;
    std::string luaText;
    int lines = 0;
};

struct BenchData {
    std::filesystem::path userData; // XDG_DATA_HOME of the tool's runs
    std::vector<std::unique_ptr<Source>> sources;
    std::string self;

    const Source& find(SourceShape shape, int units) const {
        for (const auto& source : sources)
            if (source->shape == shape && source->units == units)
                return *source;
        throw std::runtime_error("no such source");
    }
};

int scaled(int units) {
    return bench::isSmokeRun() ? units / 50 : units;
}

// The sources, each in <folder>/Quillmere/scripts/<shape><units>/, where the tool finds
// "scripts/<shape><units>/Bench.def" in its per-user folder.
BenchData makeData(const std::filesystem::path& folder) {
    BenchData data;
    data.userData = folder;
    data.self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::pair<SourceShape, int> SIZES[] = {{SourceShape::CODE, 0},
                                                 {SourceShape::CODE, scaled(250)},
                                                 {SourceShape::CODE, scaled(1000)},
                                                 {SourceShape::FLAT, scaled(2000)},
                                                 {SourceShape::FLAT, scaled(16000)}};
    for (auto [shape, units] : SIZES) {
        bench::ShapeSources generated = bench::generateShape(shape, units);
        auto source = std::make_unique<Source>();
        source->shape = shape;
        source->units = units;
        source->name = std::string(bench::shapeName(shape)) + std::to_string(units);
        std::filesystem::path scripts = folder / "Quillmere" / "scripts" / source->name;
        std::filesystem::create_directories(scripts);
        source->scriptPath = (scripts / SCRIPT_NAME).string();
        source->luaPath = (scripts / "Bench.lua").string();
        writeWhole(source->scriptPath, generated.script);
        writeWhole(source->luaPath, generated.lua);
        source->scriptText = std::move(generated.script);
        source->luaText = std::move(generated.lua);
        source->lines = generated.lines;
        data.sources.push_back(std::move(source));
    }
    return data;
}

BenchData* theData = nullptr;
std::vector<std::unique_ptr<PairedFigure>> theFigures;

double toolSeconds(const Source& source) {
    return bench::runChild({PROGRAM_PATH, "-nopcf", "-ps=scripts/" + source.name + "/" + SCRIPT_NAME},
                           {"XDG_DATA_HOME=" + theData->userData.string(), "SDL_VIDEODRIVER=offscreen",
                            "SDL_AUDIODRIVER=dummy"})
        .wallSeconds;
}

double luacSeconds(const Source& source) {
    return bench::runChild({"luac5.4", "-p", source.luaPath}).wallSeconds;
}

// Tool over luac, as one interleaved pair.
double toolOverLuac(const Source& source, bool toolFirst) {
    double tool = 0;
    double luac = 0;
    if (toolFirst) {
        tool = toolSeconds(source);
        luac = luacSeconds(source);
    } else {
        luac = luacSeconds(source);
        tool = toolSeconds(source);
    }
    return tool / luac;
}

enum class Mode { WHOLE_PROCESS, GROWTH, WARM, COLD };

template <class Body>
void guarded(benchmark::State& state, PairedFigure* figure, Body&& body) {
    figure->clear();
    try {
        for (auto _ : state)
            body();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    } catch (const eException& e) {
        state.SkipWithError(e.getMessage().c_str());
        return;
    }
    figure->setCounters(state);
}

void addFigure(const std::string& benchName, std::unique_ptr<PairedFigure> figure,
               std::function<void(benchmark::State&, PairedFigure*)> run) {
    theFigures.push_back(std::move(figure));
    PairedFigure* f = theFigures.back().get();
    bench::registerSampled(benchName, pairCount(), [f, run](benchmark::State& state) { run(state, f); });
}

void registerFigures() {
    for (const auto& owned : theData->sources) {
        const Source* source = owned.get();
        std::string title = "script tool, " + source->name + " (" + std::to_string(source->lines) + " lines)";
        std::optional<double> goal = source->units == 0 ? std::nullopt : std::optional<double>(GOAL);
        addFigure("WholeProcess/" + (source->units == 0 ? std::string("empty") : source->name),
                  std::make_unique<PairedFigure>(title, "tembrall2 -ps=", "luac5.4 -p",
                                                 bench::RatioKind::SPEED, goal),
                  [source](benchmark::State& state, PairedFigure* figure) {
                      guarded(state, figure, [&] {
                          figure->runPair([&] { return toolSeconds(*source); },
                                          [&] { return luacSeconds(*source); });
                      });
                      state.counters["lines"] = source->lines;
                  });
    }
    const Source* small = &theData->find(SourceShape::CODE, scaled(250));
    const Source* large = &theData->find(SourceShape::CODE, scaled(1000));
    addFigure("CodeGrowth",
              std::make_unique<PairedFigure>("script tool's time over luac's, code " + large->name +
                                                 " over " + small->name,
                                             "4x", "1x", bench::RatioKind::TIME, GROWTH_GOAL, TIMES),
              [small, large](benchmark::State& state, PairedFigure* figure) {
                  int sample = 0;
                  guarded(state, figure, [&] {
                      bool first = sample++ % 2 == 0;
                      figure->runPair([&] { return toolOverLuac(*large, first); },
                                      [&] { return toolOverLuac(*small, !first); });
                  });
              });
    for (const Source* source : {large, &theData->find(SourceShape::FLAT, scaled(16000))}) {
        std::string title = "script tool's compile in process, warm, " + source->name;
        addFigure("WarmInProcess/" + source->name,
                  std::make_unique<PairedFigure>(title, "runScriptTool", "luaL_loadbuffer",
                                                 bench::RatioKind::SPEED, GOAL),
                  [source](benchmark::State& state, PairedFigure* figure) {
                      toolEntrySeconds(source->scriptText);
                      luaLoadSeconds(source->luaText);
                      guarded(state, figure, [&] {
                          figure->runPair([&] { return toolEntrySeconds(source->scriptText); },
                                          [&] { return luaLoadSeconds(source->luaText); });
                      });
                  });
    }
    addFigure("ColdInProcess/" + large->name,
              std::make_unique<PairedFigure>("script tool's compile in process, cold, " + large->name,
                                             "runScriptTool", "luaL_loadbuffer", bench::RatioKind::SPEED,
                                             GOAL),
              [large](benchmark::State& state, PairedFigure* figure) {
                  guarded(state, figure, [&] {
                      figure->runPair(
                          [&] {
                              return reportedSeconds({theData->self, "--cold", "script", large->scriptPath});
                          },
                          [&] {
                              return reportedSeconds({theData->self, "--cold", "lua", large->luaPath});
                          });
                  });
              });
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
    bench::registerScriptBenchClasses();
    TemporaryFolder folder("quill-front-end");
    BenchData data = makeData(folder.string());
    theData = &data;
    registerFigures();
    std::vector<const PairedFigure*> figures;
    for (const std::unique_ptr<PairedFigure>& figure : theFigures)
        figures.push_back(figure.get());
    return bench::runAndPrint(argc, argv, figures);
}
