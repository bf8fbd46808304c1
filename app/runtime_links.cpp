#include "app/runtime_links.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/model/model_cache.h"
#include "engine/model/model_set.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/player_views.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/anim_billboard.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "game/framework/gamelet/game_application.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_list.h"
#include "lang/array.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/script_provider_link.h"
#include "script/compiler/tag_lookup.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/runtime_link.h"
#include "ui/ui_manager.h"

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

// The game's side of the script runtime: net and hero tests, the log switch, debug keys, the
// application's callbacks, the game state's values, the script cache and the current hero.
class GameRuntime final : public eRuntimeLink {
public:
    // On a net game's client the server drives every actor but the hero (simulated scripts are
    // let through by the runtime itself).
    bool runsFullUpdate(const Actor* actor) override {
        if (!theNetMgr.isNetGameOn() || theNetMgr.isHost())
            return true;
        auto* game = dynamic_cast<eGameApplication*>(theApplication);
        return game && actor && game->getHero() == actor;
    }
    bool isLogOn() override { return theGlobalSettings.log; }
    bool isDebugKeyToggled(int key) override { return ::isDebugKeyToggled(key); }
    void setDebugKeyCount(int key, int count) override { ::setDebugKeyCount(key, count); }
    void addPostUpdateCallback(eRuntimeCallback* callback) override {
        if (!theApplication)
            return;
        PostUpdate* bridge = new PostUpdate(callback);
        postUpdates.push(bridge);
        theApplication->addPostUpdateCallback(bridge);
    }
    void removePostUpdateCallback(eRuntimeCallback* callback) override {
        if (PostUpdate* bridge = take(postUpdates, callback)) {
            if (theApplication)
                theApplication->removePostUpdateCallback(bridge);
            delete bridge;
        }
    }
    void addCommitable(eRuntimeCallback* callback) override {
        if (!theApplication)
            return;
        Commit* bridge = new Commit(callback);
        commits.push(bridge);
        theApplication->addCommitable(bridge);
    }
    void removeCommitable(eRuntimeCallback* callback) override {
        if (Commit* bridge = take(commits, callback)) {
            if (theApplication)
                theApplication->removeCommitable(bridge);
            delete bridge;
        }
    }
    float getPersistentFloat(int index) override { return theGame.getPersistentFloat(index); }
    void setPersistentFloat(int index, float value) override { theGame.setPersistentFloat(index, value); }
    void setPersistentBool(int index, bool value) override { theGame.setPersistentBool(index, value); }
    float getCommittedFloat(int slot) override { return theGame.getCommitableFloat(slot); }
    void setCommittedFloat(int slot, float value) override { theGame.setCommitableFloat(slot, value); }
    // Actors ask for their scripts by definition name; the compiler's cache answers.
    Script* obtainScript(const char* defName) override { return getScript(defName); }
    // The hero that collision gadgets report hits to and the replicator records for.
    Actor* currentHero() override {
        auto* game = dynamic_cast<eGameApplication*>(theApplication);
        return game ? game->getHero() : nullptr;
    }
    void requestRespawn() override {
        if (auto* game = dynamic_cast<eGameApplication*>(theApplication))
            game->requestRestart();
    }
    eNode* currentCheckpoint() override {
        auto* game = dynamic_cast<eGameApplication*>(theApplication);
        return game ? game->checkpoint() : nullptr;
    }
    bool isEasyKilling() override { return theGame.cheats().isEnabled(eCheatCode::EASY_KILLING); }
};

// Actors' neighbours above the runtime: data names of models and archives open as their build
// output, external references share their scene through the level's manager, and model sets
// build actors.
class GameActorLoading final : public eActorLoadingLink {
public:
    eRef<eNode> buildFromModelSet(const char* setName, Script* script) override {
        return buildActorFromModelSet(setName, script);
    }
    eString mapPath(const char* path) override { return theGlobalSettings.getBuildOutputName(eString(path)); }
    eRef<eNode> instanceXref(const char* path, int stat, bool* hasBillboardProxy) override {
        eRef<eXRefProxy> proxy = instantiateXRef(path, stat);
        eGroup* root = proxy->getTarget()->getRoot();
        *hasBillboardProxy = root && findNode(root, &eAnimBillboardProxy::typeInfo);
        return eRef<eNode>(proxy.get());
    }
};

// TAG("...") in a script must name a tag of the localisation.
class LocalisationTags final : public eTagLookupLink {
public:
    bool hasTag(const char* tag) override { return theLang.hasTag(tag); }
};

// The UI's player groups follow the multiplayer game.
class UIPlayers final : public eUIManagerLink {
public:
    bool isMPMode() override { return theGame.isMPMode(); }
    int playerIndexOfHero(const eObject* actor) override { return theMPGame.getPlayerIdxByHero(actor); }
};

GameRuntime theGameRuntime;
UIPlayers theUIPlayers;
LocalisationTags theLocalisationTags;
GameActorLoading theGameActorLoading;

} // namespace

void installRuntimeLinks() {
    static PlayerViewLink playerView;
    setDrawnViewLink(&playerView);
    setRuntimeLink(&theGameRuntime);
    installCompilerScriptProvider();
    setActorLoadingLink(&theGameActorLoading);
    setXRefLink(&theXRefScriptLink);
    setTagLookupLink(&theLocalisationTags);
    setUIManagerLink(&theUIPlayers);
    ePathCamCtrl::setDebugTextDrawer(drawScreenText);
}
