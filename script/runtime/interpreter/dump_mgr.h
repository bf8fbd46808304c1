// eDumpMgr: the developer tool that picks actors by name patterns from the command line
// ("-sd=" state trace, "-md=" call trace with names left out after ':', "-ad=" an animation
// logger each) and switches those diagnostics on for them at every level walk; and the
// one-line-per-kind summary of the registered actors ("-ms"). A pattern between double quotes
// names actors (kind ACTOR_NAME), one holding ".def" a script path (SCRIPT_NAME, a script or
// one it extends), anything else a script name (CLASS_NAME); patterns are lower case with '*'
// and '?'. One static instance for the run. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class Actor;
class AnimDumper;
class eNode;

// One name-list item: what it matches (eDumpMgr::Kind) and its lower-case pattern.
struct eDumpName {
    int kind;
    eString pattern;
};
template <>
struct eRelocatable<eDumpName> : std::true_type {};

class eDumpMgr {
public:
    enum Kind : int { ACTOR_NAME = 0, SCRIPT_NAME = 1, CLASS_NAME = 2 };
    using NameItem = eDumpName;

    static constexpr std::uint32_t FLAG_TRACE = 0x2;
    static constexpr std::uint32_t FLAG_STATE_TRACE = 0x4;
    static constexpr std::uint32_t FLAG_ANIM_DUMP = 0x8;

    // Replaces the list with the ';'-separated items of text, one console line per item.
    static void parseNameList(eArray<NameItem>& list, const char* text);
    void setStateTraceNames(const char* text) { parseNameList(stateTraceNames, text); }
    void setAnimDumpNames(const char* text) { parseNameList(animDumpNames, text); }
    // The names before ':' are traced; the ';'-separated names after it are left out.
    void setTraceNames(const char* text);

    // False when the name is one of the trace exclusions (any case).
    bool passesTraceFilter(const char* name) const;
    static bool matches(const eArray<NameItem>& list, const Actor* actor);

    // Brings every actor's diagnostics in line with the lists: the current scene, then
    // extraRoot when there is one.
    void walkLevel(eNode* extraRoot);
    // Whether a level walk has anything to switch: a list with items or a logger to end.
    bool hasWork() const noexcept {
        return !stateTraceNames.isEmpty() || !traceNames.isEmpty() || !animDumpNames.isEmpty() ||
               !animDumpers.isEmpty();
    }
    void endAnimDumpers();
    void restartAnimDumpers();
    // Forgets the lists and loggers (tests).
    void clear();

    eArray<NameItem> stateTraceNames;
    eArray<NameItem> traceNames;
    eArray<NameItem> animDumpNames;
    eArray<eString> traceExclusions;
    eNode* extraRoot = nullptr;
    eArray<eRef<AnimDumper>> animDumpers;

private:
    void updateActor(Actor* actor);
};

// The one dump manager of the run.
eDumpMgr& dumpMgr() noexcept;

// The summary of the registered actors by model, animation prefix and definition name.
void dumpActorSummary();
