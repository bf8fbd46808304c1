// The script runtime beside Lua 5.4, in-process, same compiler flags, the same work on both
// sides: loop iterations (and our instructions), script function calls (against a local
// function, and for information against a method looked up on its object), native calls against a
// lua_CFunction, messages to a gadget and to another actor's When clause against a userdata
// method call, state switches with 0, 4 and 16 gadgets and properties (an engine cost with no
// peer), and per-frame actor updates of 100 and 450 actors against as many coroutine resumes.
// Each figure is the median of interleaved paired runs (the side that goes first alternating),
// printed with its spread and beside its goal. The Google Benchmark cases time one side each.
// Our side's programs are ".def" sources, compiled by the script compiler as a level's are.
// QUILL_BENCH_SMOKE shrinks the work for CI.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "io/file_system.h"
#include "lang/boxes.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_source.h"
#include "script/compiler/script_type.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/fnct.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/native_adapter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <lua.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Instructions of one iteration of the loop below as the compiler emits it, and the steps the
// interpreter runs them in (runs of common instructions go as one step: see
// script/runtime/fused_code.h).
constexpr int LOOP_INSTRUCTIONS = 13;
constexpr int LOOP_STEPS = 4;

// The programs of both scenes, compiled from source as a level's scripts are.
const char* const PEER_SCRIPT = R"(actor Peer {
    when world.ping() { }
}
)";

const char* const BENCH_SCRIPT = R"(import bench.Peer
actor Bench {
    gadget Float value
    gadget BenchGadget native
    actor Peer peer("../peer")

    int loop(int n) {
        int i = 0
        int x = 0
        while (i < n) {
            x = x + i
            i = i + 1
        }
        return x
    }

    int callee(int a) {
        return a
    }

    int calls(int n) {
        int i = 0
        while (i < n) {
            i = callee(i)
            i = i + 1
        }
        return 0
    }

    int natives(int n) {
        int i = 0
        while (i < n)
            i = native.bump(i)
        return 0
    }

    int gadgetSends(int n) {
        int i = 0
        while (i < n) {
            send value.inc()
            i = i + 1
        }
        return 0
    }

    int actorSends(int n) {
        int i = 0
        while (i < n) {
            send peer.ping()
            i = i + 1
        }
        return 0
    }
}
)";

const char* const TICKER_SCRIPT = R"(actor Ticker {
    for (, , )
        yield
}
)";

// A state machine whose When clause flips it between two states of k gadgets and k properties.
std::string switcherScript(int gadgets) {
    std::string text = "actor Switch" + std::to_string(gadgets) + " {\n";
    for (const char* state : {"A", "B"}) {
        text += std::string("    ") + (state[0] == 'A' ? "default " : "") + "state " + state + " {\n";
        for (int g = 0; g < gadgets; ++g) {
            text += "        gadget Anim f" + std::to_string(g) + "\n";
            text += "        prop f" + std::to_string(g) + ".blendTime = " + std::to_string(g) + "\n";
        }
        text +=
            std::string("        when world.flip() { shift ") + (state[0] == 'A' ? "B" : "A") + " }\n    }\n";
    }
    return text + "}\n";
}

// Serves the bench's scripts from memory and everything else (the root scripts) through the
// file layer, from "media/" beside the program as the program itself reads them.
class BenchSource : public ScriptSource {
public:
    BenchSource() : _previous(setScriptSource(this)) {
        std::filesystem::path media =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "media/";
        setLocalCommonPath(media.c_str());
        _files["bench/Peer.def"] = PEER_SCRIPT;
        _files["bench/Bench.def"] = BENCH_SCRIPT;
        _files["bench/Ticker.def"] = TICKER_SCRIPT;
        for (int gadgets : {0, 4, 16})
            _files["bench/Switch" + std::to_string(gadgets) + ".def"] = switcherScript(gadgets);
    }
    ~BenchSource() override { setScriptSource(_previous); }
    BenchSource(const BenchSource&) = delete;
    BenchSource& operator=(const BenchSource&) = delete;
    bool readFile(const char* path, std::string& contents) override {
        auto known = _files.find(path);
        if (known == _files.end())
            return _previous->readFile(path, contents);
        contents = known->second;
        return true;
    }

private:
    std::map<std::string, std::string> _files;
    ScriptSource* _previous;
};

// A compiled script of the bench by its name, held for the program's run.
Script* compiled(const std::string& name) {
    static std::vector<eRef<Script>> held;
    Script* script = getScript(("bench/" + name + ".def").c_str());
    held.push_back(eRef<Script>(script));
    script->release(); // getScript's reference; held keeps its own
    return script;
}

// The function slot of a script function by its name.
int slotOf(const Script* script, const char* name) {
    for (int i = 0; i < script->functionCount(); ++i)
        if (script->function(i)->name == name)
            return script->function(i)->slot();
    std::fprintf(stderr, "runtime_bench: no function %s\n", name);
    std::abort();
}

// A started scene of actors (node name, script) under a group "level".
class BenchScene {
public:
    explicit BenchScene(const std::vector<std::pair<std::string, Script*>>& actors) : _scene(new eScene) {
        _scene->setName(eString("scene"));
        eRef<eGroup> level(new eGroup(eString("level")));
        _scene->attachChild(level);
        for (const auto& [name, script] : actors) {
            eRef<Actor> actor(new Actor);
            actor->setName(eString(name.c_str()));
            actor->setDefName(script->path());
            actor->setScript(script);
            level->attachChild(actor);
            _actors[name] = actor.get();
        }
        eScene* previous = eScene::current();
        eScene::setCurrent(_scene);
        beginScene(_scene);
        _scene->restoreInitialState(_scene->animation());
        launchScene(_scene);
        eScene::setCurrent(previous);
    }
    ~BenchScene() {
        eScene* previous = eScene::current();
        eScene::setCurrent(_scene);
        endScene(_scene);
        eScene::setCurrent(previous == _scene.get() ? nullptr : previous);
    }
    Actor* actor(const std::string& name) { return _actors.at(name); }
    eScene* scene() { return _scene; }

private:
    eRef<eScene> _scene;
    std::map<std::string, Actor*> _actors;
};

// The native both sides call: one integer in, one out.
class BenchGadget : public Gadget {
    E_CLASS(BenchGadget)

    int bump(int value) { return value + 1; }

    static int meta(eObject* object, eMsg* msg) {
        if (msg->name() == "enum")
            static_cast<eEnumMsg*>(msg)->enumFunction(
                "bump", nativeMethod(&BenchGadget::bump), &BenchGadget::typeInfo,
                nativeAdapter<decltype(&BenchGadget::bump)>, ST_INT, {ST_INT});
        return Gadget::typeInfo.handler()(object, msg);
    }
};
eTypeInfo BenchGadget::typeInfo{"BenchGadget",        eTypeInfo::NO_CLASS_ID, &Gadget::typeInfo,
                                eCreate<BenchGadget>, BenchGadget::meta,      0};
std::uint32_t BenchGadget::classId = 0;

int luaBump(lua_State* L) {
    lua_pushinteger(L, lua_tointeger(L, 1) + 1);
    return 1;
}

const char* const LUA = R"(
function loop(n)
    local i, x = 0, 0
    while i < n do
        x = x + i
        i = i + 1
    end
    return x
end
local function callee(a) return a end
function calls(n)
    local i = 0
    while i < n do
        i = callee(i)
        i = i + 1
    end
    return 0
end
-- The callee looked up on its object at each call, as our call finds the function through the
-- actor's active state.
local object = {callee = function(self, a) return a end}
function methodCalls(n)
    local i = 0
    while i < n do
        i = object:callee(i)
        i = i + 1
    end
    return 0
end
function natives(n)
    local i = 0
    local bump = bump
    while i < n do
        i = bump(i)
    end
    return 0
end
function userdataCalls(n, object)
    local i = 0
    while i < n do
        object:inc()
        i = i + 1
    end
    return 0
end
function makeTickers(count)
    tickers = {}
    for k = 1, count do
        tickers[k] = coroutine.create(function() while true do coroutine.yield() end end)
    end
end
function resumeAll()
    local resume = coroutine.resume
    for k = 1, #tickers do
        resume(tickers[k])
    end
end
)";

int luaUserdataInc(lua_State* L) {
    auto* counter = static_cast<double*>(lua_touserdata(L, 1));
    *counter += 1.0;
    return 0;
}

class Sides {
public:
    Sides() {
        installErrorfThrower();
        setNoErrorDialog();
        registerScriptRuntimeClasses();
        for (auto registrations : {sceneClassRegistrations(), worldClassRegistrations()})
            for (const eClassRegistration& registration : registrations)
                if (*registration.classId == 0 && !TypeInfo::getTypeInfoByName(registration.record->name()))
                    Object::registerClass(registration);
        if (!TypeInfo::getTypeInfoByName("BenchGadget"))
            Object::registerTypeInfo(&BenchGadget::typeInfo);
        releaseTypeSystem();
        initTypeSystem();
        setRuntimeLink(nullptr);
        Script* bench = compiled("Bench");
        std::vector<std::pair<std::string, Script*>> actors = {{"bench", bench}, {"peer", compiled("Peer")}};
        for (int gadgets : {0, 4, 16})
            actors.push_back(
                {"switch" + std::to_string(gadgets), compiled("Switch" + std::to_string(gadgets))});
        _scene = std::make_unique<BenchScene>(actors);
        eScene::setCurrent(_scene->scene());
        _bench = _scene->actor("bench");
        for (const char* name : {"loop", "calls", "natives", "gadgetSends", "actorSends"})
            _slots[name] = slotOf(bench, name);

        L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "bump", luaBump);
        if (luaL_dostring(L, LUA) != LUA_OK) {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
        _counter = static_cast<double*>(lua_newuserdatauv(L, sizeof(double), 0));
        *_counter = 0.0;
        luaL_newmetatable(L, "Counter");
        lua_pushcfunction(L, luaUserdataInc);
        lua_setfield(L, -2, "inc");
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        _counterRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~Sides() {
        lua_close(L);
        _scene.reset();
        eScene::setCurrent(nullptr);
    }

    // Our script function of that name, run once with n.
    void ours(const char* function, int n) { _bench->callFunctionSlotInt(_slots.at(function), n); }
    void lua(const char* function, int n, bool withCounter = false) {
        lua_getglobal(L, function);
        lua_pushinteger(L, n);
        int arguments = 1;
        if (withCounter) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, _counterRef);
            ++arguments;
        }
        lua_call(L, arguments, 1);
        lua_pop(L, 1);
    }
    void flip(Actor* actor, int n) {
        eMsg flip("flip");
        flip.addRef();
        for (int i = 0; i < n; ++i)
            actor->handleMsg(&flip);
    }
    Actor* actor(const char* name) { return _scene->actor(name); }
    lua_State* state() { return L; }

private:
    BenchSource _source;
    std::unique_ptr<BenchScene> _scene;
    Actor* _bench = nullptr;
    std::map<std::string, int> _slots;
    lua_State* L = nullptr;
    double* _counter = nullptr;
    int _counterRef = 0;
};

Sides& sides() {
    static Sides instance;
    return instance;
}

// A scene of n tickers, each yielding once per frame.
class TickerScene {
public:
    explicit TickerScene(int count) {
        Script* ticker = compiled("Ticker");
        std::vector<std::pair<std::string, Script*>> actors;
        for (int i = 0; i < count; ++i)
            actors.push_back({"t" + std::to_string(i), ticker});
        _scene = std::make_unique<BenchScene>(actors);
    }
    void frame() { _scene->scene()->update(1.0f, _scene->scene()->time + 1.0f); }

private:
    std::unique_ptr<BenchScene> _scene;
};

struct Measure {
    const char* name;
    const char* unit;
    double work; // units of one run
    std::function<void()> ours;
    std::function<void()> theirs; // empty: an engine cost with no peer
    double goal;                  // 0: reported only
};

// A measure with a peer prints as a paired figure (times of one run, speed = Lua's time over ours)
// followed by both sides' rates; one without prints its rate and the time of one unit.
void report(const Measure& measure, int rounds) {
    if (measure.theirs) {
        std::optional<double> goal;
        if (measure.goal > 0)
            goal = measure.goal;
        bench::PairedFigure figure(measure.name, "ours", "Lua", bench::RatioKind::SPEED, goal);
        for (int round = 0; round < rounds; ++round)
            figure.runPair([&] { return bench::timed(measure.ours); },
                           [&] { return bench::timed(measure.theirs); });
        figure.print(stdout);
        std::printf("    ours %.0f %s/s, Lua %.0f %s/s\n", measure.work / figure.oursMedian(), measure.unit,
                    measure.work / figure.peerMedian(), measure.unit);
        return;
    }
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round)
        seconds.push_back(bench::timed(measure.ours));
    bench::Spread spread = bench::spreadOf(seconds);
    std::printf("%s: ours %.0f %s/s [%.0f-%.0f], %.3f us each, %d runs\n", measure.name,
                measure.work / spread.median, measure.unit, measure.work / spread.high,
                measure.work / spread.low, 1e6 * spread.median / measure.work, rounds);
}

int workSize() {
    return bench::isSmokeRun() ? 2000 : 2000000;
}

// One side of a figure as a Google Benchmark case: ours runs a function of the Bench script, Lua
// the function of that name.
void registerSides(const char* name, const char* program, const char* luaFunction) {
    auto count = [](benchmark::State& state) {
        state.counters["per second"] =
            benchmark::Counter(double(workSize()) * double(state.iterations()), benchmark::Counter::kIsRate);
    };
    benchmark::RegisterBenchmark((std::string("Our") + name).c_str(), [program,
                                                                       count](benchmark::State& state) {
        for (auto _ : state)
            sides().ours(program, workSize());
        count(state);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Lua") + name).c_str(), [luaFunction,
                                                                       count](benchmark::State& state) {
        for (auto _ : state)
            sides().lua(luaFunction, workSize());
        count(state);
    })->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    registerSides("Loop", "loop", "loop");
    registerSides("Calls", "calls", "calls");
    registerSides("Natives", "natives", "natives");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        std::fflush(stdout);
        bench::printLegend(stdout);
        Sides& both = sides();
        int n = workSize();
        int rounds = bench::isSmokeRun() ? 3 : 15;
        int sends = n / 4;
        int flips = bench::isSmokeRun() ? 200 : 100000;
        int frames = bench::isSmokeRun() ? 5 : 400;
        std::vector<Measure> measures = {
            {"loop iterations", "iterations", double(n), [&] { both.ours("loop", n); },
             [&] { both.lua("loop", n); }, 1.0},
            {"script calls", "calls", double(n), [&] { both.ours("calls", n); },
             [&] { both.lua("calls", n); }, 1.0},
            {"script calls, Lua calling a method", "calls", double(n), [&] { both.ours("calls", n); },
             [&] { both.lua("methodCalls", n); }, 0},
            {"native calls", "calls", double(n), [&] { both.ours("natives", n); },
             [&] { both.lua("natives", n); }, 0},
            {"sends to a gadget", "sends", double(sends), [&] { both.ours("gadgetSends", sends); },
             [&] { both.lua("userdataCalls", sends, true); }, 0},
            {"sends to another actor's When", "sends", double(sends), [&] { both.ours("actorSends", sends); },
             [&] { both.lua("userdataCalls", sends, true); }, 0},
        };
        for (int gadgets : {0, 4, 16}) {
            Actor* actor = both.actor(("switch" + std::to_string(gadgets)).c_str());
            static std::string names[3];
            std::string& name = names[gadgets == 0 ? 0 : gadgets == 4 ? 1 : 2];
            name = "switches, " + std::to_string(gadgets) + " gadgets and properties";
            measures.push_back({name.c_str(), "switches", double(flips),
                                [&both, actor, flips] { both.flip(actor, flips); }, nullptr, 0});
        }
        for (int count : {100, 450}) {
            auto tickers = std::make_shared<TickerScene>(count);
            lua_State* L = both.state();
            lua_getglobal(L, "makeTickers");
            lua_pushinteger(L, count);
            lua_call(L, 1, 0);
            static std::string names[2];
            std::string& name = names[count == 100 ? 0 : 1];
            name = "actor updates, N = " + std::to_string(count);
            Measure measure{name.c_str(),
                            "updates",
                            double(count) * frames,
                            [tickers, frames] {
                                for (int f = 0; f < frames; ++f)
                                    tickers->frame();
                            },
                            [L, frames] {
                                for (int f = 0; f < frames; ++f) {
                                    lua_getglobal(L, "resumeAll");
                                    lua_call(L, 0, 0);
                                }
                            },
                            0};
            report(measure, rounds);
        }
        for (const Measure& measure : measures)
            report(measure, rounds);
        std::vector<double> seconds;
        for (int round = 0; round < rounds; ++round)
            seconds.push_back(bench::timed([&] { both.ours("loop", n); }));
        double median = bench::spreadOf(seconds).median;
        std::printf(
            "interpreter: ours %.0f instructions/s in %.0f steps/s (loop: %d instructions in %d steps)\n",
            double(n) * LOOP_INSTRUCTIONS / median, double(n) * LOOP_STEPS / median, LOOP_INSTRUCTIONS,
            LOOP_STEPS);
    } catch (const eException& error) {
        std::fprintf(stderr, "runtime_bench: %s\n", error.getMessage().c_str());
        return 1;
    }
    return 0;
}
