// Linking a level's actors: 450 actors of one cached script made by createActor, entered in a
// scene and begun (gadgets created, defaults written, listeners installed, node references
// linked), against the frame budget of 1/30 s. Beside it, the replicator's speed: a frame of
// records written and replayed, against a memcpy of the same bytes.
#include "bench/support/script_bench_setup.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "lang/boxes.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/object_table.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_source.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/interpreter/runtime_classes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::PairedFigure;

constexpr int ACTORS = 450;
constexpr double FRAME_SECONDS = 1.0 / eAnimate::FRAMES_PER_SECOND;

int pairCount() {
    return bench::isSmokeRun() ? 3 : 21;
}

// The script every actor runs, and the root scripts, served from memory.
class BenchScripts : public ScriptSource {
public:
    BenchScripts() : _previous(setScriptSource(this)) {}
    ~BenchScripts() override { setScriptSource(_previous); }
    bool readFile(const char* path, std::string& contents) override {
        if (std::strcmp(path, "scripts/Actor.def") == 0)
            contents = "actor Actor { }\n";
        else if (std::strcmp(path, "scripts/Object.def") == 0)
            contents = "class Object { }\n";
        else if (std::strcmp(path, "scripts/bench/Sentry.def") == 0)
            contents = "actor Sentry {\n"
                       "    gadget eCollisionSphere trigger(r = 2)\n"
                       "    gadget Timer clock\n"
                       "    gadget Float level\n"
                       "    actor Sentry leader(\"silent:../sentry0\")\n"
                       "    int seen\n"
                       "    float speed\n"
                       "    when trigger.heroTouch() { seen = seen + 1 }\n"
                       "    default state Idle {\n"
                       "        gadget Timer wait\n"
                       "        while (!wait.elapsed(1)) yield\n"
                       "        shift Walk\n"
                       "    }\n"
                       "    state Walk { }\n"
                       "}\n";
        else
            return false;
        return true;
    }

private:
    ScriptSource* _previous;
};

double linkLevel() {
    eRef<eScene> scene(new eScene);
    eRef<eGroup> level(new eGroup(eString("level")));
    scene->attachChild(level);
    double seconds = bench::timed([&] {
        for (int i = 0; i < ACTORS; ++i) {
            eRef<eNode> actor;
            createActor(actor, "scripts/bench/Sentry.def");
            actor->setName(eString(("sentry" + std::to_string(i)).c_str()));
            level->attachChild(actor);
        }
        beginScene(scene);
    });
    endScene(scene);
    eScene::setCurrent(nullptr);
    // As the gamelet does after a level: freed slots of theObjects go, indices stay small.
    compactTheObjects();
    return seconds;
}

double frameBudget() {
    return FRAME_SECONDS;
}

// Records per frame: the sends of a busy frame between two actors, with float parameters.
constexpr int RECORDS = 200;

struct ReplicationScene {
    eRef<eScene> scene;
    Actor* a = nullptr;
    Actor* b = nullptr;
    int message = 0;
};

ReplicationScene& replicationScene() {
    static ReplicationScene s = [] {
        ReplicationScene made;
        made.scene = new eScene;
        eRef<eNode> a;
        eRef<eNode> b;
        createActor(a, "scripts/bench/Sentry.def");
        createActor(b, "scripts/bench/Sentry.def");
        made.scene->attachChild(a);
        made.scene->attachChild(b);
        beginScene(made.scene);
        made.a = static_cast<Actor*>(a.get());
        made.b = static_cast<Actor*>(b.get());
        // A name nobody answers: replay measures decoding and delivery, not a handler.
        made.message = StringPool::add(eString("benchNobodyListens"));
        return made;
    }();
    return s;
}

eRplBuffer theBuffer;

double writeAndReplay() {
    ReplicationScene& s = replicationScene();
    eRef<eFloat> value(new eFloat(0.5f));
    return bench::timed([&] {
        replicator().beginFrame(&theBuffer);
        for (int i = 0; i < RECORDS; ++i)
            replicator().recordSend(i % 2 ? s.a : s.b, i % 2 ? s.b : s.a, s.message, value, false);
        replicator().endFrame();
        RplReader::replayFrames(theBuffer.data(), theBuffer.size(), 0, 1);
    });
}

double copyFrame() {
    static std::uint8_t target[E_MAX_RPL_BUFFER_SIZE];
    double seconds = bench::timed([&] {
        std::memcpy(target, theBuffer.data(), std::size_t(theBuffer.size()));
        benchmark::DoNotOptimize(target);
    });
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    bench::registerScriptBenchClasses();
    BenchScripts scripts;
    struct ScriptCache final : eRuntimeLink {
        Script* obtainScript(const char* name) override { return getScript(name); }
    };
    static ScriptCache cache;
    setRuntimeLink(&cache);
    // The script is cached before the samples: level linking, not compiling, is measured.
    if (Script* cached = getScript("scripts/bench/Sentry.def"))
        cached->release();

    static PairedFigure link("450 actors created, registered and begun, against one frame", "link", "1/30 s",
                             bench::RatioKind::TIME, 1.0);
    // The memory tracker reads the process's resident size around every gadget begin scope.
    static PairedFigure untracked("the same with the memory tracker off", "link", "1/30 s",
                                  bench::RatioKind::TIME, std::nullopt);
    static PairedFigure replicate("200 records written and replayed, against a memcpy of the frame",
                                  "replicator", "memcpy", bench::RatioKind::TIME, std::nullopt);
    bench::registerSampled("LinkLevel", pairCount(), [](benchmark::State& state) {
        linkLevel();
        bench::runGuarded(state, &link, [] { link.runPair(linkLevel, frameBudget); });
    });
    bench::registerSampled("Replicate", pairCount(), [](benchmark::State& state) {
        writeAndReplay();
        bench::runGuarded(state, &replicate, [] { replicate.runPair(writeAndReplay, copyFrame); });
    });
    bench::registerSampled("LinkLevelUntracked", pairCount(), [](benchmark::State& state) {
        // The tracker cannot be switched on again: this figure runs last.
        eMemoryTracker::disable();
        linkLevel();
        bench::runGuarded(state, &untracked, [] { untracked.runPair(linkLevel, frameBudget); });
    });
    int result = bench::runAndPrint(argc, argv, {&link, &untracked, &replicate});
    if (!replicate.empty())
        std::printf("replicator: %.0f records/s written and replayed, %i bytes a frame\n",
                    RECORDS / replicate.oursMedian(), theBuffer.size());
    return result;
}
