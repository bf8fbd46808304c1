// What the script benchmarks share: the classes a compiled script may name, registered once with
// fatal errors thrown, and a sampled run that turns a thrown error into a skipped benchmark
// instead of an aborted process.
#pragma once

#include "bench/support/paired_runs.h"

#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "lang/core_classes.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/interpreter/runtime_classes.h"

#include <benchmark/benchmark.h>

#include <exception>

namespace bench {

inline void registerScriptBenchClasses() {
    registerCoreClasses();
    registerScriptRuntimeClasses();
    for (auto registrations : {sceneClassRegistrations(), worldClassRegistrations()})
        for (const eClassRegistration& registration : registrations)
            if (*registration.classId == 0 && !TypeInfo::getTypeInfoByName(registration.record->name()))
                Object::registerClass(registration);
    installErrorfThrower();
    setNoErrorDialog();
}

// Runs the sampled pairs of figure; a thrown error skips the benchmark with its message.
template <class Run>
void runGuarded(benchmark::State& state, PairedFigure* figure, Run&& run) {
    figure->clear();
    try {
        for (auto _ : state)
            run();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    } catch (const eException& e) {
        state.SkipWithError(e.getMessage().c_str());
        return;
    }
    figure->setCounters(state);
}

} // namespace bench
