#include "app/runtime_links.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_set.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/player_views.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "game/framework/gamelet/game_application.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_list.h"
#include "lang/array.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_provider_link.h"
#include "script/compiler/tag_lookup.h"
#include "script/runtime/actor.h"
#include "script/runtime/actor_loading.h"
#include "script/runtime/runtime_hooks.h"

namespace {

// The application calls its own callback kinds; each runtime callback rides on one of them.
class PostUpdate final : public ePostUpdateCallback {
public:
    explicit PostUpdate(eRuntimeCallback* callback) : runtime(callback) {}
    void onPostUpdate() override { runtime->call(); }
    eRuntimeCallback* runtime;
};

class Commit final : public eCommitable {
public:
    explicit Commit(eRuntimeCallback* callback) : runtime(callback) {}
    void commit() override { runtime->call(); }
    eRuntimeCallback* runtime;
};

eArray<PostUpdate*> postUpdates;
eArray<Commit*> commits;

template <class Bridge>
Bridge* take(eArray<Bridge*>& bridges, eRuntimeCallback* callback) {
    for (int i = 0; i < bridges.count(); ++i) {
        if (bridges[i]->runtime == callback) {
            Bridge* bridge = bridges[i];
            bridges.removeAt(i);
            return bridge;
        }
    }
    return nullptr;
}

// Model caches pose once per player view: the one the multiplayer game is drawing.
class PlayerViewLink : public eDrawnViewLink {
public:
    int drawnPlayerView() override { return playerViews().currentViewIndex; }
};

// An external reference's actor forgets its script, so the xref never runs one.
class XRefScriptLink final : public eXRefLink {
public:
    void forgetActorScript(eNode* actor) override { static_cast<Actor*>(actor)->setDefName(eString()); }
};

XRefScriptLink theXRefScriptLink;

} // namespace

void installRuntimeLinks() {
    static PlayerViewLink playerView;
    setDrawnViewLink(&playerView);
    static RuntimeHooks hooks = [] {
        RuntimeHooks links;
        // On a net game's client the server drives every actor but the hero (simulated scripts
        // are let through by the runtime itself).
        links.runsFullUpdate = [](const Actor* actor) {
            if (!theNetMgr.isNetGameOn() || theNetMgr.isHost())
                return true;
            auto* game = dynamic_cast<eGameApplication*>(theApplication);
            return game && actor && game->getHero() == actor;
        };
        links.isLogOn = [] { return theGlobalSettings.log; };
        links.isDebugKeyToggled = [](int key) { return isDebugKeyToggled(key); };
        links.setDebugKeyCount = [](int key, int count) { setDebugKeyCount(key, count); };
        links.addPostUpdateCallback = [](eRuntimeCallback* callback) {
            if (!theApplication)
                return;
            PostUpdate* bridge = new PostUpdate(callback);
            postUpdates.push(bridge);
            theApplication->addPostUpdateCallback(bridge);
        };
        links.removePostUpdateCallback = [](eRuntimeCallback* callback) {
            if (PostUpdate* bridge = take(postUpdates, callback)) {
                if (theApplication)
                    theApplication->removePostUpdateCallback(bridge);
                delete bridge;
            }
        };
        links.addCommitable = [](eRuntimeCallback* callback) {
            if (!theApplication)
                return;
            Commit* bridge = new Commit(callback);
            commits.push(bridge);
            theApplication->addCommitable(bridge);
        };
        links.removeCommitable = [](eRuntimeCallback* callback) {
            if (Commit* bridge = take(commits, callback)) {
                if (theApplication)
                    theApplication->removeCommitable(bridge);
                delete bridge;
            }
        };
        links.getPersistentFloat = [](int index) { return theGame.getPersistentFloat(index); };
        links.setPersistentFloat = [](int index, float value) { theGame.setPersistentFloat(index, value); };
        links.setPersistentBool = [](int index, bool value) { theGame.setPersistentBool(index, value); };
        links.getCommittedFloat = [](int slot) { return theGame.getCommitableFloat(slot); };
        links.setCommittedFloat = [](int slot, float value) { theGame.setCommitableFloat(slot, value); };
        // Actors ask for their scripts by definition name; the compiler's cache answers.
        links.obtainScript = [](const char* defName) { return getScript(defName); };
        // The hero that collision gadgets report hits to and the replicator records for.
        links.currentHero = []() -> Actor* {
            auto* game = dynamic_cast<eGameApplication*>(theApplication);
            return game ? game->getHero() : nullptr;
        };
        return links;
    }();
    installRuntimeHooks(&hooks);
    installCompilerScriptProvider();
    static const ActorLoadingHooks loading = [] {
        ActorLoadingHooks links;
        // Data names of models and archives open as their build output.
        links.mapPath = [](const char* path) { return theGlobalSettings.getBuildOutputName(eString(path)); };
        // Actors naming an external reference share its scene through the level's manager.
        links.instanceXref = [](const char* path, int stat, bool* hasBillboardProxy) {
            eRef<eXRefProxy> proxy = instantiateXRef(path, stat);
            eGroup* root = proxy->getTarget()->getRoot();
            *hasBillboardProxy = root && findNode(root, &eAnimBillboardProxy::typeInfo);
            return eRef<eNode>(proxy.get());
        };
        links.buildFromModelSet = buildActorFromModelSet;
        return links;
    }();
    installActorLoadingHooks(&loading);
    setXRefLink(&theXRefScriptLink);
    // TAG("...") in a script must name a tag of the localisation.
    setTagLookup([](const char* tag) { return theLang.hasTag(tag); });
}
