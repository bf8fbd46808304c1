/*
 * Chooses which actors are traced or have their animation dumped, and prints a summary of the live
 * actors. Name lists are parsed into lowercase wildcard patterns; walkLevel collects the actors of
 * the current scene and of an extra root, and updateActor matches each against the lists and sets
 * its run flags. The lists should therefore be filled before the walk, since a changed list
 * reaches an actor only when it is updated again. Animation dumpers are started and ended as the
 * matching flag changes.
 */
#include "script/runtime/interpreter/dump_mgr.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "io/path.h"
#include "lang/text_utils.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/dump_switches.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/gadgets/anim.h"
#include "script/runtime/gadgets/debug_gadgets.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

eDumpMgr theOneDumpMgr;

// Indexed by the kind of a name item, so the order has to follow that enumeration.
const char* const KIND_LABELS[] = {"ACTOR_NAME", "SCRIPT_NAME", "CLASS_NAME"};
const char* const SEPARATOR =
    "// ----------------------------------------------------------------------------";

// Only the text is lowered, on a copy because toLower works in place; the pattern has to be
// lowercase already, as parseNameList makes it.
bool matchesText(const eString& text, const eString& pattern) {
    eString lowered = text;
    return matchWildcard(lowered.toLower().c_str(), pattern.c_str());
}

} // namespace

eDumpMgr& dumpMgr() noexcept {
    return theOneDumpMgr;
}

// Splits at ';' and sorts each piece by its form: `"Bob"; walker.def; Walker` gives the actor
// pattern 'bob', the script pattern '*walker.def' and the class pattern 'walker'. Empty pieces are
// skipped, and null text leaves an empty list.
void eDumpMgr::parseNameList(eArray<NameItem>& list, const char* text) {
    list.clear();
    for (const eString& item : splitString(eString(text ? text : ""), ';')) {
        eString piece = trimString(item);
        if (piece.isEmpty())
            continue;
        int kind = CLASS_NAME;
        // The length test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (piece.length() >= 2 && piece[0] == '"' && piece[piece.length() - 1] == '"') {
            piece = piece.mid(1, piece.length() - 2);
            kind = ACTOR_NAME;
        } else if (piece.find(eString(".def")) >= 0) {
            // Script patterns are matched against the whole path, so the star lets a bare file
            // name match in whatever folder it lies.
            if (piece[0] != '*')
                piece = "*" + piece;
            kind = SCRIPT_NAME;
        }
        piece.toLower();
        std::cout << KIND_LABELS[kind] << ": '" << piece << "'" << std::endl;
        list.push(NameItem{kind, piece});
    }
}

// Text before the first ':' selects actors, text after it lists message names to leave out:
// "walker:tick;update" traces walker without tick and update.
void eDumpMgr::setTraceNames(const char* text) {
    // The filter captures nothing and asks the manager on each call, so later changes to the
    // exclusions take effect without installing it again.
    setMessageTraceFilter([](const char* name) { return dumpMgr().passesTraceFilter(name); });
    eString all(text ? text : "");
    int colon = all.find(':');
    // Cleared before the early return, so that text without a colon also drops earlier exclusions.
    traceExclusions.clear();
    if (colon < 0) {
        parseNameList(traceNames, all.c_str());
        return;
    }
    parseNameList(traceNames, all.left(colon).c_str());
    for (const eString& name : splitString(all.right(all.length() - colon - 1), ';'))
        traceExclusions.push(name);
}

// Exclusions are compared as whole names without regard to case; wildcards have no effect here.
bool eDumpMgr::passesTraceFilter(const char* name) const {
    for (const eString& excluded : traceExclusions)
        if (strEqualNoCase(excluded.c_str(), name))
            return false;
    return true;
}

bool eDumpMgr::matches(const eArray<NameItem>& list, const Actor* actor) {
    for (const NameItem& item : list) {
        if (item.kind == ACTOR_NAME) {
            if (matchesText(actor->getName(), item.pattern))
                return true;
            continue;
        }
        // Walking up the base scripts makes a class or path pattern select actors of derived
        // scripts too. An actor without a script can match by its own name only.
        for (const Script* script = actor->script(); script; script = script->baseScript())
            if (matchesText(item.kind == SCRIPT_NAME ? script->path() : script->name(), item.pattern))
                return true;
    }
    return false;
}

void eDumpMgr::updateActor(Actor* actor) {
    std::uint32_t flags = actor->runFlags();
    // Read before the flags change: the old bit tells whether this actor already has a dumper, so
    // repeated updates don't start a second one.
    bool hadLogger = (flags & FLAG_ANIM_DUMP) != 0;
    auto set = [&flags](std::uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    set(FLAG_TRACE, matches(traceNames, actor));
    set(FLAG_STATE_TRACE, matches(stateTraceNames, actor));
    set(FLAG_ANIM_DUMP, matches(animDumpNames, actor));
    actor->setRunFlags(flags);
    bool wantsLogger = (flags & FLAG_ANIM_DUMP) != 0;
    if (wantsLogger == hadLogger)
        return;
    if (wantsLogger) {
        eRef<AnimDumper> logger(new AnimDumper);
        logger->begin(actor, actor->script());
        logger->restart();
        animDumpers.push(logger);
        return;
    }
    for (int i = 0; i < animDumpers.count(); ++i) {
        if (animDumpers[i]->owner() != actor)
            continue;
        animDumpers[i]->end(actor, actor->script());
        // The last entry fills the gap, so the order of the dumpers isn't kept. The function
        // returns at once because the count has changed and an actor has one dumper.
        animDumpers[i] = animDumpers[animDumpers.count() - 1];
        animDumpers.removeAt(animDumpers.count() - 1);
        return;
    }
}

void eDumpMgr::walkLevel(eNode* root) {
    // Replaces the root of the previous walk; null leaves only the current scene to visit.
    extraRoot = root;
    std::cout << std::string(78, '-') << std::endl << "eDumpMgr." << std::endl;
    std::vector<eNode*> roots;
    if (eScene* scene = eScene::current())
        roots.push_back(scene);
    if (extraRoot)
        roots.push_back(extraRoot);
    for (eNode* top : roots) {
        // Actors are collected first and updated after the traversal, so updates can't disturb it,
        // and the references keep the actors alive meanwhile.
        std::vector<eRef<Actor>> actors;
        struct Collect final : eTraverseAction {
            std::vector<eRef<Actor>>* actors;
            int visit(eNode* node) override {
                if (node->isKindOf(&Actor::typeInfo))
                    actors->push_back(eRef<Actor>(static_cast<Actor*>(node)));
                // Going on below an actor finds actors nested under it.
                return TRAVERSE_CONTINUE;
            }
        } collect;
        collect.actors = &actors;
        top->traverse(collect);
        for (const eRef<Actor>& actor : actors)
            updateActor(actor);
    }
}

void eDumpMgr::endAnimDumpers() {
    // A dumper whose owner is gone can't be ended and is simply dropped with the list.
    for (const eRef<AnimDumper>& logger : animDumpers)
        if (Actor* owner = logger->owner())
            logger->end(owner, owner->script());
    animDumpers.clear();
}

void eDumpMgr::restartAnimDumpers() {
    for (const eRef<AnimDumper>& logger : animDumpers)
        logger->restart();
}

// The installed message filter stays, but with no exclusions left it lets every name pass.
void eDumpMgr::clear() {
    endAnimDumpers();
    stateTraceNames.clear();
    traceNames.clear();
    animDumpNames.clear();
    traceExclusions.clear();
    extraRoot = nullptr;
}

// Builds one text line per actor with model, animation prefix and definition name, then prints
// each distinct line once with its count.
void dumpActorSummary() {
    std::cout << SEPARATOR << std::endl;
    eLogf("%s\n", SEPARATOR);
    std::cout << "theActors.length() = " << theActors.count() << std::endl;
    std::vector<std::string> lines;
    for (const Actor* actor : theActors) {
        std::string model;
        if (const Script* script = actor->script()) {
            // "mesh" is consulted only when "model" is empty; an actor without a script leaves the
            // column blank.
            eString text = script->getProperty("model", eString());
            if (text.isEmpty())
                text = script->getProperty("mesh", eString());
            model = text.c_str();
        }
        // Keeps the end of a long name to fit the 15-character column: of 20 characters the first
        // 5 are dropped.
        if (model.size() > 15)
            model = model.substr(model.size() - 15);
        std::string prefix;
        // Only the first gadget is looked at, and the cast needs the type check before it.
        if (actor->gadgetCount() > 0 && actor->gadget(0) && actor->gadget(0)->isKindOf(&Anim::typeInfo))
            prefix = static_cast<Anim*>(actor->gadget(0))->prefix.c_str();
        // Shortened to fit the four-character prefix column.
        if (prefix == "Enm_Jet_Pak_")
            prefix = "jet_";
        eString defName = normalizePath(actor->getDefName(true), PATH_LOWER);
        char line[512];
        std::snprintf(line, sizeof line, "%15s|%-4s - %s", model.c_str(), prefix.c_str(), defName.c_str());
        lines.push_back(line);
    }
    // Sorting puts equal lines next to each other, which the counting below needs: a, b, a becomes
    // a, a, b and prints as 2 x a and 1 x b.
    std::sort(lines.begin(), lines.end());
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t run = 1;
        while (i + run < lines.size() && lines[i + run] == lines[i])
            ++run;
        char count[32];
        std::snprintf(count, sizeof count, "%3i", int(run));
        std::cout << count << " x " << lines[i] << std::endl;
        i += run;
    }
    std::cout << SEPARATOR << std::endl;
    reopenLogFile();
}
