/*
 * Walks a scene subtree with small traverse actions that pick out actors by type info and then
 * unbind, rebind or run their scripts. The visitors return TRAVERSE_CONTINUE for other nodes too,
 * so the walk reaches what lies beyond them. The single-actor functions hold the real work, and
 * the whole-tree ones only carry it over the nodes.
 */
#include "script/runtime/actor/actor_actions.h"

#include "engine/scene/core/traversal.h"
#include "lang/exception.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/fnct.h"

#include <cstdio>
#include <iostream>

namespace {

class RemoveScriptsNames final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&Actor::typeInfo)) {
            auto* actor = static_cast<Actor*>(node);
            actor->setScript(nullptr);
            // registerObject loads a script for an actor that has a def name but no script, so a
            // name left here would bring the script back.
            actor->setDefName(eString());
        }
        return TRAVERSE_CONTINUE;
    }
};

class InvokePostRestart final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (node->isKindOf(&Actor::typeInfo))
            postRestartActor(static_cast<Actor*>(node));
        return TRAVERSE_CONTINUE;
    }
};

class ReloadScripts final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!node->isKindOf(&Actor::typeInfo))
            return TRAVERSE_CONTINUE;
        // eErrorf throws while this is set, which lets one broken script be caught here. It goes
        // back to false after a good reload and after a caught eException alike.
        setErrorfThrows(true);
        try {
            reloadActorScript(static_cast<Actor*>(node));
        } catch (const eException& e) {
            const eString text = e.getMessage();
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
            std::clog << text.c_str() << std::endl;
        }
        setErrorfThrows(false);
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

void postRestartActor(Actor* actor) {
    Script* script = actor->script();
    if (actor->isFrozen() || !script)
        return;
    for (int i = 0; i < script->functionCount(); ++i) {
        Fnct* entry = script->function(i);
        if (entry && entry->name == "postRestart" && entry->params.isEmpty()) {
            // The script code may drop the last other reference to the actor, so one is held until
            // runCode returns.
            eRef<Actor> keep(actor);
            State::runCode(script, entry, actor, false);
            return;
        }
    }
}

void reloadActorScript(Actor* actor) {
    Script* loaded = runtimeLink().obtainScript(actor->defName().c_str());
    actor->setScript(loaded);
    // obtainScript hands over a reference and setScript takes its own, so this one is given back.
    if (loaded)
        loaded->release();
}

void postRestartScene(eNode* root) {
    if (!root)
        return;
    InvokePostRestart action;
    root->traverse(action);
}

void reloadScripts(eNode* root) {
    if (!root)
        return;
    ReloadScripts action;
    root->traverse(action);
}

void removeScriptsNames(eNode* root) {
    RemoveScriptsNames action;
    root->traverse(action);
}
