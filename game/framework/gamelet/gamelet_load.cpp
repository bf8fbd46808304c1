/*
 * Takes a level from its 1-based number to a running scene. loadLevelByIndex loads the static
 * resources once, frees the previous level, and runs the phases in a fixed order: open, content,
 * compile, begin, verify, finish, then launch. openLevel settles paths and group in a LevelLoad
 * that the later phases read, while loadedLevel, viewerMode, scene, observer and hudGroup are
 * shared through the gamelet. The file group opened there stays open until finishLevel, except
 * where the four-character load swaps it for the leader's own. Reloads, cheats and the load test
 * do not load directly but leave a code in pendingCommand.
 */
#include "data/global_settings.h"
#include "data/lang.h"
#include "data/misc_ini.h"
#include "data/property_store.h"

#include "engine/app/level_steps.h"
#include "engine/app/main_loop.h"
#include "engine/app/pad_frame.h"
#include "engine/app/render_link.h"
#include "engine/build/instance_vis_masks.h"
#include "engine/build/level_build.h"
#include "engine/build/proxy_conversion.h"
#include "engine/build/track_optimizer.h"
#include "engine/model/model_set.h"
#include "engine/navi/navi_world.h"
#include "engine/render/draw_context.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/scene_actions.h"
#include "engine/window/timer.h"
#include "gadgets/hero/riding_parent.h"
#include "game/framework/gamelet/actor_source.h"
#include "game/framework/gamelet/gamelet.h"
#include "game/framework/gamelet/internal/tracker_scope.h"
#include "game/framework/gamelet/level_preparation.h"
#include "game/framework/gamelet/loading_screen.h"
#include "game/framework/gamelet/static_resources.h"
#include "game/framework/gamelet/validate_everything.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/framework/progress/level_desc.h"
#include "game/framework/progress/level_list.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "platform/memory_tracker.h"
#include "script/compiler/compile_driver.h"
#include "script/compiler/error_manager.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/static_pool.h"
#include "script/runtime/interpreter/dump_mgr.h"
#include "sound/gadgets/music_manager.h"
#include "sound/gadgets/snd_gadget.h"
#include "sound/sound_device.h"
#include "ui/ortho_2d.h"
#include "ui/ui_manager.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr eErrorSite NO_GLOBAL_ENV{".\\zub2main.cpp", 3100};
constexpr eErrorSite LEADER_OUT_OF_RANGE{".\\zub2main.cpp", 1350};
// Indexed by the leader index, theGame's persistent float 10.
constexpr const char* CHARACTER_NAMES[] = {"Brenmoor", "Dorvak", "Ysel", "Pallamore"};

// Adds up the indexed, non-indexed and immediate draws of the current context's records; without a
// context the count is 0.
std::int32_t currentDrawCount() {
    const eDrawContext* context = eDrawContext::getCurrent();
    if (!context)
        return 0;
    std::int32_t count = 0;
    for (const DrawStats& record : context->stats)
        count += record.counters[DrawStats::INDEXED_DRAWS] + record.counters[DrawStats::NON_INDEXED_DRAWS] +
                 record.counters[DrawStats::IMMEDIATE_DRAWS];
    return count;
}
// runLoadTest writes this slot to choose the character for the next load, and openLevel zeroes it
// unless one of four characters is to be loaded.
constexpr int LEADER_INDEX = 10;
constexpr int LAYER_COUNT = 7;
constexpr int LAYER_MIN_VERSION = 139;
constexpr int LAYER_VERSION = 177;
// 16-bit angle units per degree.
constexpr float ANGLE_UNITS_PER_DEGREE = 182.04445f;

// Flushed at once so that the line is visible before the next phase starts.
void printPhaseTime(const char* label, float seconds) {
    std::printf("TIMEINFO: %30s: %7.3f s\n", label, seconds);
    std::fflush(stdout);
}

// Looks at the scene's direct children only and needs both the type and the name to match. The
// pointer is borrowed: a caller that detaches the node must hold its own reference.
eGroup* globalEnvironment(eScene* scene) {
    if (!scene)
        return nullptr;
    for (int i = 0; i < scene->childCount(); ++i) {
        eNode* child = scene->child(i);
        if (child->isKindOf(&eEnvironment::typeInfo) && child->getName() == "global_env")
            return static_cast<eGroup*>(child);
    }
    return nullptr;
}

} // namespace

// The index is 1-based, so 3 reads entry 2 and yields "levels/" plus its disk name. -1, meaning no
// level, and an index without an entry both give an empty name.
eLevelName eZub2Gamelet::levelPath(int index) const {
    if (index == -1)
        return eLevelName();
    if (index == NAMED_LEVEL)
        return levelName;
    eLevelDesc* level = theGame.level(index - 1);
    return level ? eLevelName("levels/" + level->diskName) : eLevelName();
}

// Looks the key up for loadedLevel, not for path, so loadedLevel must already be the level being
// opened. A named level has no description and keeps its path.
eLevelName eZub2Gamelet::levelFileFor(const eLevelName& path, const char* key) const {
    eString value =
        loadedLevel == NAMED_LEVEL ? eString() : theGame.getLevelStringProp(loadedLevel - 1, key, eString());
    return value.isEmpty() ? path : eLevelName("levels\\" + value);
}

int eZub2Gamelet::groupIndexOf(int n) const {
    int index = 100;
    if (n != NAMED_LEVEL) {
        index = n - 1;
        eLevelDesc* last = theGame.level(n - 1);
        // Neighbouring entries with the same disk name share one group, that of the first of them.
        // If entries 4, 5 and 6 name the same level, n = 7 starts at index 6, steps down to 4 and
        // returns 6 after the + 2.
        while (last && index > 0 && theGame.level(index - 1) &&
               strEqualNoCase(theGame.level(index - 1)->diskName.c_str(), last->diskName.c_str()))
            --index;
    }
    // Results start at 2, clear of index 0, which the static and hero groups use. The named level
    // gives 102, and in a multiplayer game with 30 entries 132. isMultiplayer must be settled
    // before the call.
    index += 2;
    if (isMultiplayer)
        index += theGame.getCount();
    return index;
}

// An entry found at index 4 gives level 5; a name that is not in the list stays NAMED_LEVEL.
int eZub2Gamelet::levelIndexFromName() const {
    const char* listed = levelName.listName();
    int index = listed ? theGame.findLevel(listed) : -1;
    return index < 0 ? NAMED_LEVEL : index + 1;
}

// Settles startLevel, testLevel, viewerMode and the mode from levelName. An empty name changes
// nothing.
void eZub2Gamelet::selectLevelByName() {
    if (levelName.isEmpty())
        return;
    // A running net game keeps multiplayer mode on whatever the name says.
    theGame.setMPMode(eLevelList::isMPLevelName(levelName.c_str()) || theNetMgr.isNetGameOn());
    // A character model is shown in the "empty" level: its own name moves to characterModel, and
    // levelName is replaced before the folder is added below.
    if (levelName.isCharacterModel()) {
        viewerMode = true;
        characterModel = levelName.text();
        levelName = "empty";
    } else {
        characterModel = eString();
    }
    levelName = levelName.inLevelsFolder();
    startLevel = NAMED_LEVEL;
    // With a character model the list is not searched, so startLevel stays NAMED_LEVEL and viewer
    // mode stays on even if "empty" were listed.
    const char* listed = characterModel.isEmpty() ? levelName.listName() : nullptr;
    int index = listed ? theGame.findLevel(listed) : -1;
    if (index >= 0) {
        startLevel = index + 1;
        testLevel = index;
        viewerMode = false;
    } else {
        viewerMode = true;
    }
    // Before the first load startLevel just waits to be used; afterwards the change of name has to
    // ask for the load itself.
    if (loadedLevel != -1)
        pendingCommand = startLevel;
}

// The override wins over the level's misc.ini, which wins over the default. The result depends on
// theMiscINI and loadedLevel, so both must belong to the level being loaded.
eString eZub2Gamelet::heroScriptPath() const {
    eString name = theMiscINI.getString("heroScript", defaultHeroScript().c_str());
    if (!heroScriptOverride.isEmpty())
        name = heroScriptOverride;
    int at = name.find(eString("$(LevelName)"));
    // 12 is the length of "$(LevelName)". For "a$(LevelName)b", length 14 and at = 1, right(1)
    // keeps the "b". The first occurrence alone is replaced.
    if (at >= 0)
        name = name.left(at) + currentLevelPath().text() + name.right(name.length() - at - 12);
    // A leading slash of either kind marks a path that is complete and gets no script folder in
    // front.
    if (name.startsWith("\\") || name.startsWith("/"))
        return name;
    return heroScriptFolder() + name;
}

void eZub2Gamelet::loadHero() {
    // A scene without its global environment is not a playable level, so viewer mode is set before
    // the hero test below and no player is created.
    if (!globalEnvironment(scene))
        viewerMode = true;
    // When one of four characters is to be loaded, the hero is left to loadFourCharacters, later
    // in loadLevelContent. A heroScript in the misc.ini takes precedence over that.
    bool fourCharacters = loadOneOfFourCharacters && theMiscINI.getString("heroScript", "").isEmpty();
    if (!fourCharacters && !noHero && !theMiscINI.getBool("noHero", false) && !viewerMode) {
        eString path = heroScriptPath();
        eLogf("           - character  '%s'...\n", path.c_str());
        setupPlayers(path);
    }
    // Later steps look for "global_env", so a scene without one gets it here, with the scene's
    // former children moved inside. The observer stays a direct child of the scene.
    if (!globalEnvironment(scene)) {
        viewerMode = true;
        eRef<eEnvironment> environment = new eEnvironment("UntitledEnvironment");
        environment->setName("global_env");
        // Runs backwards because detaching shortens the list being walked; inserting at 0 then
        // keeps the children in their old order. The reference keeps a child alive between the
        // detach and the attach.
        for (int i = scene->childCount() - 1; i >= 0; --i) {
            eRef<eNode> child = scene->child(i);
            if (child.get() == static_cast<eNode*>(observer.get()))
                continue;
            child->detach();
            environment->attachChild(child, 0);
        }
        scene->attachChild(environment, -1);
    }
}

// Must be entered with the level's group open and returns with a different one open: the level's
// is closed, the leader loads in its own, and a second one, named with "pB", serves the rest of
// the load until finishLevel closes it.
void eZub2Gamelet::loadFourCharacters(const eString& group, int groupIndex) {
    // Every character's script is compiled while the level's stream is open, so that the
    // leader's own group holds only what the character adds.
    for (const char* name : CHARACTER_NAMES) {
        eString path = eString("characters/zub/scripts/") + name + ".def";
        // Compiling is all that is wanted here, so the returned reference is given back at once.
        if (Script* script = getScript(path.c_str()))
            script->release();
    }
    eFS::endGroup();
    loadLeaderCharacter();
    eFS::beginGroup((group + "pB").c_str(), theLang.voiceLangID.c_str(), groupIndex);
}

void eZub2Gamelet::loadLeaderCharacter() {
    if (noHero || theMiscINI.getBool("noHero", false))
        return;
    // The stored float is cut to an integer and must lie in 0 to 3, as it indexes CHARACTER_NAMES
    // directly. 2.0 loads the third name.
    int leader = int(theGame.getPersistentFloat(LEADER_INDEX));
    if (leader < 0 || leader > 3)
        eErrorfAt(LEADER_OUT_OF_RANGE, "leaderId=%i out of range.", leader);
    loadHeroScript(CHARACTER_NAMES[leader]);
}

void eZub2Gamelet::loadHeroScript(const char* name) {
    // What the hero's group caches is found only while a hero loads: a level's group that asks
    // for the same file reads it from its own stream, in its order. Restored however the load ends.
    struct HeroCacheMode {
        HeroCacheMode() { theFactory.setGeneration(2); }
        ~HeroCacheMode() { theFactory.setGeneration(1); }
        HeroCacheMode(const HeroCacheMode&) = delete;
        HeroCacheMode& operator=(const HeroCacheMode&) = delete;
    } cacheMode;
    // The caller has already closed the level's group, so this one is not nested in it.
    eFS::beginGroup(name, theLang.voiceLangID.c_str(), 0);
    eRef<Actor> actor = instantiateActor(eString("characters/zub/scripts/") + name + ".def");
    actor->setName("$hero");
    setHero(actor);
    ::loadProxyObjects(actor, nullptr, 0);
    setupNoCollisionFlags(actor);
    reloadTextures(actor);
    // The observer has to exist before addPlayer, which registers it together with the hero.
    createObserver();
    theMPGame.addPlayer(actor, observer);
    scene->attachChild(actor, -1);
    // Hero and observer begin while the hero's group is still open, so files read by their start
    // come from that group.
    beginScene(actor);
    beginScene(observer);
    reloadSceneTextures(scene);
    eFS::levelDone();
    eFS::endGroup();
}

// Reads the keys "layer1" to "layer7" of the level's description; gaps are allowed, and a named
// level has no layers.
void eZub2Gamelet::loadLayers() {
    int loaded = 0;
    for (int i = 1; i <= LAYER_COUNT; ++i) {
        eString key = eString::format("layer%i", i);
        eString value = loadedLevel == NAMED_LEVEL
                            ? eString()
                            : theGame.getLevelStringProp(loadedLevel - 1, key.c_str(), eString());
        if (value.isEmpty())
            continue;
        eString file = "levels\\" + value;
        eLogf("           - layer#%i    '%s'...\n", i, file.c_str());
        {
            NamedTrackerScope scope("level geometry|layer '%s'", file.c_str());
            // Counts the layers present, not the key numbers: with layer2 and layer5 set, they are
            // attached at child positions 0 and 1.
            loadLayerFile(key, file, loaded++);
        }
        {
            NamedTrackerScope scope("level textures|layer '%s'", file.c_str());
            reloadSceneTextures(scene);
        }
    }
}

void eZub2Gamelet::loadLayerFile(const eString& key, const eString& file, int index) {
    // Collision is on unless the description says otherwise: for "layer3" the key is
    // "layer3IsCollide", and a value of exactly 0 turns it off.
    float collide = theGame.getLevelFloatProp(loadedLevel - 1, (key + "IsCollide").c_str(), 1.0f);
    eString archive = theGlobalSettings.getBuildOutputName(file);
    eObject* loaded = loadObjectFromArchive(archive.c_str(), LAYER_MIN_VERSION, LAYER_VERSION);
    // An archive that fails to load or holds something other than a scene leaves layer null and
    // ends in the error below.
    eRef<eScene> layer =
        loaded && loaded->isKindOf(&eScene::typeInfo) ? static_cast<eScene*>(loaded) : nullptr;
    if (layer)
        prepareLoadedScene(layer);
    eNode* found =
        layer ? findNodeByNameAndType(layer, eString("global_env"), &eEnvironment::typeInfo) : nullptr;
    if (!found)
        eErrorfAt(NO_GLOBAL_ENV, "'global_env' not found in %s '%s'.", key.c_str(), file.c_str());
    // The reference is taken before detaching, because the layer's scene is dropped when this
    // method returns and the environment has to outlive it.
    eRef<eNode> environment = found;
    environment->detach();
    if (collide == 0.0f)
        turnCollisionOff(static_cast<eGroup*>(environment.get()), false, false);
    // The new name, such as "#layer2-levels\foo", keeps the layer from matching "global_env".
    // Since layers are placed at the front, globalEnvironment would otherwise find a layer before
    // the base level's environment.
    environment->setName("#" + key + "-" + file);
    scene->attachChild(environment, index);
}

// Creates the actors listed in actorSources, written as "source" or "source@x,y,z,angle". Without
// the "@" part an actor gets the identity placement.
void eZub2Gamelet::createExtraActors() {
    if (viewerMode || actorSources.isEmpty())
        return;
    eGroup* environment = globalEnvironment(scene);
    for (int i = 0; i < actorSources.count(); ++i) {
        eString source = actorSources[i];
        eSRP srp = eSRP::identity();
        int at = source.find('@');
        if (at >= 0) {
            // The zeros stand for numbers left out: "@10,20" places the actor at (10, 20, 0) with
            // no turn.
            float x = 0, y = 0, z = 0, angle = 0;
            std::sscanf(source.c_str() + at + 1, "%f,%f,%f,%f", &x, &y, &z, &angle);
            srp.position = ePoint3(x, y, z);
            // The angle is in degrees about the z axis. 90 becomes 16384 of the 65536 units in a
            // full turn.
            srp.rotation = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f),
                                                  std::int32_t(angle * ANGLE_UNITS_PER_DEGREE));
            srp.scale = 1.0f;
            source = source.left(at);
        }
        eRef<Actor> actor = instantiateActor(source);
        if (environment)
            environment->attachChild(actor, -1);
        actor->setSRP(srp);
        // The name is the position in the list: "0", "1" and so on.
        actor->setName(eString::format("%i", i));
        extraActors.push(actor);
    }
    // One pass after the loop covers the proxies of all the actors just attached.
    if (!isNoProxy())
        ::loadProxyObjects(environment, nullptr, 0);
}

// Moves the heroes, carried actors and observers of the views to the end of their parents'
// children. Because it detaches first, it can be repeated, and compileLevel and beginLevel both
// call it. Without a hero or a global environment it does nothing.
void eZub2Gamelet::attachPlayerActors() {
    if (!getHero())
        return;
    eGroup* environment = globalEnvironment(scene);
    if (!environment)
        return;
    environment->setFlags(eNode::UPDATE, true);
    for (int i = 0; i < theMPGame.numViews; ++i) {
        const eMPGame::MPPlayer& entry = theMPGame.player(i);
        if (entry.hero) {
            // The local reference keeps the actor alive while it has no parent.
            eRef<Actor> keep = entry.hero;
            keep->detach();
            environment->attachChild(keep, -1);
        }
        // A carried actor follows its carrier, which must begin first.
        auto* parent =
            entry.hero ? static_cast<eHeroParent*>(entry.hero->findGadget(&eHeroParent::typeInfo)) : nullptr;
        // A hero with the riding gadget supplies its own carried actor. Otherwise view 0 falls
        // back to the application's child, and the other views have none.
        eRef<Actor> carried = parent ? eRef<Actor>(parent->childActor) : i == 0 ? child : eRef<Actor>();
        if (carried) {
            carried->detach();
            environment->attachChild(carried, -1);
        }
        // Observers go directly under the scene, not into the environment with the actors.
        if (entry.observer) {
            eRef<eObserver> keep = entry.observer;
            keep->detach();
            scene->attachChild(keep, -1);
        }
    }
}

// Posts the current level's number, so the load happens when the command is processed. The camera
// saved here is put back by finishLevel.
void eZub2Gamelet::reloadCurrentLevel() {
    eLogf("RELOADING...: sending command %i to gamelet...\n", pendingCommand);
    pendingCommand = loadedLevel;
    devOverlay.cameraKeep.saveCamera(getObserver());
    // Raises values below -1 to -1 and leaves the others: -3 becomes -1, while 5 stays.
    if (theGame.getPersistentFloat(17) < -1.0f)
        theGame.setPersistentFloat(17, -1.0f);
}

// Called from beginLevel, in the middle of a load, so the next-level cheat posts a command instead
// of loading and lets the current load finish first.
void eZub2Gamelet::applyCheatRequests() {
    eCheatCode& cheats = theGame.cheats();
    if (cheats.consume(0)) {
        eLogf("OPEN_NEXT_LEVEL: _loadedLevel: %i\n", loadedLevel);
        theGame.clearCheckPointData();
        postCommand(CMD_NEXT_LEVEL);
    }
    if (cheats.consume(5))
        loadTest = true;
    if (cheats.consume(6))
        theGame.setPersistentFloat(66, theGame.getPersistentFloat(66) + 1.0f);
}

// Walks through the levels, and through the characters where asked, by posting one load after
// another. A pending command means a load or the quit is still to come, so nothing is counted
// until it is gone.
void eZub2Gamelet::runLoadTest() {
    if (pendingCommand != 0)
        return;
    // The first 50 calls after a load let the level run; the 51st reports its times and chooses
    // the next one.
    if (++_loadTestFrames <= 50)
        return;
    int character = int(theGame.getPersistentFloat(10));
    int count = theGame.getCount();
    if (loadOneOfFourCharacters && theGame.isMPMode() == false) {
        // Bit c of the mask asks for character c. A negative mask, the default, means the level is
        // tested once, with a single character, so the walk moves on to the next level.
        int mask = int(theGame.getLevelFloatProp(testLevel, "loadtestMask", -1.0f));
        if (mask < 0) {
            ++testLevel;
            character = 0;
        } else {
            ++character;
        }
        // Finds the next wanted pair. With mask 5, binary 0101, after character 0: bit 1 is clear,
        // bit 2 is set, so character 2 is next; after it bit 3 is clear and the level ends. A mask
        // of 0 skips the level altogether.
        while (testLevel < count) {
            if (character > 3) {
                ++testLevel;
                character = 0;
                continue;
            }
            int levelMask = int(theGame.getLevelFloatProp(testLevel, "loadtestMask", -1.0f));
            if (levelMask < 0) {
                // Levels without a mask take turns with the characters: level index 6 gets
                // character 2.
                character = testLevel % 4;
                break;
            }
            if (levelMask & (1 << character))
                break;
            ++character;
        }
    } else {
        ++testLevel;
        character = 0;
    }
    // Stored before the load is posted, since loadLeaderCharacter reads the choice from this slot.
    theGame.setPersistentFloat(10, float(character));
    eFrameTimes times;
    times.gpuWait = renderLink().lastPresentSeconds();
    times.update = simulationSeconds();
    times.draw = drawSeconds();
    times.animation = animationSeconds();
    times.k = physicsStepSeconds();
    times.c = updateCallbackSeconds();
    // loadedLevel has not changed yet, so the times are printed under the level they were measured
    // in.
    printFpsInfo(currentLevelPath().c_str(), getAverageRate(), getNominalFrameRate(), times);
    if (testLevel >= count) {
        // After the single-player levels the walk starts again over the multiplayer ones, if there
        // are some and the switch does not forbid it. openLevel carries out the host request when
        // it opens the next level.
        if (!theGame.isMPMode() && theGame.multiplayerCount() > 0 && !noSpVsMp && !isMultiplayer) {
            testLevel = 0;
            mpHostRequest = 1;
            isMultiplayer = true;
            theGame.setPersistentFloat(10, 0.0f);
        } else {
            std::int64_t start = getTimeStamp();
            // The item dump and the closing lines are printed at the first completed pass only,
            // even when quitCounter asks for more.
            if (!_loadTestEnded) {
                _loadTestEnded = true;
                theGame.setMPMode(false);
                theGame.dumpItems("after loadtest");
                eLogf("zub2main is going down. some artifacts may occur... \n");
                std::printf("TIMEINFO: %30s: %4i s\n", "<end loadtest>",
                            int(std::ceil(getSecondsSince(start))));
            }
            // quitCounter is the number of repeats still to run. At its default of -1 the test
            // quits after one pass; at 2 the passes run three times in all.
            if (quitCounter <= 0) {
                requestQuit();
                return;
            }
            --quitCounter;
            testLevel = 0;
            mpHostRequest = 0;
            isMultiplayer = false;
        }
    }
    // testLevel is zero-based, while a load command is a 1-based level number.
    pendingCommand = testLevel + 1;
    std::printf("\n%s\n", eString('/', 67).c_str());
    std::printf("LOADTEST Info: sending message 0x%4X to gamelet.\n", pendingCommand);
    std::printf("\n");
    std::fflush(stdout);
    eLogf("LOADTEST Info: sending message 0x%4X to gamelet.\n", pendingCommand);
    _loadTestFrames = 0;
}

// Runs a whole load synchronously. The loading states for files and sound opened here are closed
// in finishLevel, the one for bitmaps at the end of this method.
void eZub2Gamelet::loadLevelByIndex(int n) {
    eFS::beginLoadingPhase();
    soundLoadingBegins();
    setBitmapLoading(true);
    eLevelName path = levelPath(n);
    if (loadingScreen)
        loadingScreen->beginLoading(path.text());
    if (!staticLoaded)
        loadStaticPhase();
    // The old level goes before openLevel overwrites loadedLevel and opens the new level's file
    // group.
    freeLevelData();
    {
        TRACKER_SCOPE("level");
        LevelLoad level = openLevel(n, path);
        // Must follow openLevel, which settles the base folder, and precede the phases below,
        // which read their settings from theMiscINI. The "empty" level and folders outside
        // "levels" load none here.
        if (level.gameLevel && !strEqualNoCase(level.base.c_str(), "levels\\empty"))
            theMiscINI.load(level.base.c_str());
        loadViewerStaticResources();
        { TRACKER_SCOPE("theStaticPool.loadExtTypes()"); }
        {
            TRACKER_SCOPE("theStaticPool.begin");
            // The UI manager builds its new 2-D layer here, so this has to come before
            // takeHudGroup fetches it.
            theStaticPool.beginAll();
        }
        loadLevelContent(level);
        compileLevel(level);
        beginLevel(level);
        verifyLevel();
        finishLevel();
        {
            TRACKER_SCOPE("1st-restart");
            // Launching waits until finishLevel has closed the file group and activated the
            // savepoint.
            launch();
        }
        if (loadingScreen) {
            loadingScreen->endLoading();
            if (viewerMode)
                loadingScreen->hide();
        }
        if (printDevInfo)
            printInstanceCounts();
        updatePads();
        // The clock starts in openLevel, so the time leaves out the static phase and the freeing
        // of the previous level.
        printPhaseTime(level.base.c_str(), getSecondsSince(level.startTime));
        runLevelLoadedHook();
        theMusicManager.turnOn(0);
    }
    eMemoryTracker::info();
    devOverlay.loadDrawCount = currentDrawCount();
    // Keeps the long load from counting as the length of the next frame.
    resetFrameTimer();
    setBitmapLoading(false);
    eLogf("theObjects.length() = %i\n", liveObjectCount());
}

void eZub2Gamelet::loadStaticPhase() {
    std::int64_t start = getTimeStamp();
    eFS::beginGroup("static", theLang.langID.c_str(), 0);
    if (!viewerMode)
        loadStaticResources();
    eFS::levelDone();
    eFS::endGroup();
    // Set in viewer mode too, although nothing was loaded then; loadViewerStaticResources serves
    // the viewer levels that ask for the resources.
    staticLoaded = true;
    printPhaseTime("static", getSecondsSince(start));
}

// A level outside the list runs in viewer mode, which skips the static resources; a menu level
// whose screens dress avatars from the banks says so in its misc.ini. They load once per run,
// inside the level's group, and are freed with the others.
void eZub2Gamelet::loadViewerStaticResources() {
    // The answer comes from the current misc.ini, so the call belongs after theMiscINI.load.
    const bool asked = theMiscINI.getBool("loadStaticResources", false);
    if (!asked || !viewerMode || viewerStaticLoaded)
        return;
    std::int64_t start = getTimeStamp();
    loadStaticResources();
    viewerStaticLoaded = true;
    printPhaseTime("static", getSecondsSince(start));
}

// A request of 1 starts a multiplayer game, with a net host unless split screen alone is wanted;
// the other value openLevel lets through, 0, returns to one player and ends the net game.
void eZub2Gamelet::applyHostRequest() {
    bool mp = mpHostRequest == 1;
    theGame.setMPMode(mp);
    if (!mp)
        theMPGame.requestedPlayers = 1;
    // Cleared so that the request is carried out once and later loads leave the mode alone.
    mpHostRequest = -1;
    if (mp) {
        eLogf("starting up mp-host...\n");
        theMPGame.requestedPlayers = 2;
        if (!useSplitScreenOnly) {
            theNetMgr.setServerAddress(eString());
            theNetMgr.startNetGame(1);
        }
    } else {
        eLogf("shuting down mp-host...\n");
        theNetMgr.endNetGame();
    }
    startGame(mp);
}

// Settles everything the later phases need to know about the level, then opens its file group. The
// steps depend on their order: mode, level number, base folder, group, rebuild, stream.
eZub2Gamelet::LevelLoad eZub2Gamelet::openLevel(int n, const eLevelName& path) {
    LevelLoad level;
    level.path = path;
    {
        TRACKER_SCOPE("level.0-A theSP.b");
        // Comes first because it can change the mode, which the lines below copy into
        // isMultiplayer and use for the group's name and index.
        if (mpHostRequest >= 0)
            applyHostRequest();
        bool mp = theGame.isMPMode();
        theGame.setMPMode(mp);
        isMultiplayer = mp;
        level.startTime = getTimeStamp();
        theGame.setPersistentFloat(
            33, n == NAMED_LEVEL ? 0.0f : theGame.getLevelFloatProp(n - 1, "levelParam", 0.0f));
        setPauseFlags(0);
        setPadsPaused(false);
        // A name the level list knows loads as that level.
        if (n == NAMED_LEVEL)
            n = levelIndexFromName();
        // Set before levelFileFor, which looks up the description of loadedLevel.
        loadedLevel = n;
        reportCurrentLevel();
        level.base = levelFileFor(path, "base");
        // Path A is the level as asked for, path B the folder its base files come from; they
        // differ when the description names a "base".
        theGlobalSettings.setLevelPathA(path.text());
        theGlobalSettings.setLevelPathB(level.base.text());
        if (!loadOneOfFourCharacters)
            theGame.setPersistentFloat(10, 0.0f);
        level.group = level.base.groupName(isMultiplayer);
        level.groupIndex = groupIndexOf(n);
        // Before the level's stream opens: the source and the output are loose files.
        bool rebuilt = false;
        if (level.base.isUnderLevels()) {
            // The switch rebuilds whatever level is opened, the number just that level. A request
            // for level 5 holds while 5 is reopened and is dropped when level 6 opens.
            if (rebuildLevelSwitch || rebuildLevel == loadedLevel) {
                rebuildLevelBuild(level.base.text());
                rebuilt = true;
            }
            if (rebuildLevel != loadedLevel)
                rebuildLevel = -1;
        }
        // The rebuilt output lies in the per-user folder, which the level's stream does not hold: the
        // group is read from loose files then, the per-user folder first.
        if (stream)
            eFS::setStreamedGroups(!rebuilt);
        eFS::beginGroup(level.group.c_str(), theLang.voiceLangID.c_str(), level.groupIndex);
    }
    // Only a level that is both unlisted and outside "levels" counts as no game level; it gets no
    // misc.ini and no property store.
    level.gameLevel = !(loadedLevel == NAMED_LEVEL && !level.base.isUnderLevels());
    return level;
}

// Fills the scene in order: base, hero, layers, navigation, HUD, proxies, extra actors. Textures
// are reloaded after the single steps, each in its own tracker scope, so that memory is charged to
// the step that needed it.
void eZub2Gamelet::loadLevelContent(const LevelLoad& level) {
    TRACKER_SCOPE("level.1");
    const char* base = level.base.c_str();
    eLogf("\n=============================================================\n");
    eLogf("       Loading level '%s':\n", base);
    eLogf("           - base       '%s'...\n", base);
    {
        NamedTrackerScope scope("level geometry|base '%s'", base);
        loadLevelByName(level.base.text());
    }
    {
        NamedTrackerScope scope("level textures|base '%s'", base);
        reloadSceneTextures(scene);
    }
    {
        TRACKER_SCOPE("hero: script/geoms/anims");
        // Needs the base scene, and settles viewerMode for the steps below.
        loadHero();
    }
    {
        TRACKER_SCOPE("hero: textures");
        reloadSceneTextures(scene);
    }
    loadLayers();
    // Before any proxy of the layers loads its content.
    convertProxiesToSpecificPlatform(scene);
    {
        TRACKER_SCOPE("NaviWorld");
        // Falls back to the path asked for, not to the base folder, when the description names no
        // navigation mesh.
        eLevelName navimesh = levelFileFor(level.path, "navimesh");
        eLogf("           - naviMesh   '%s'...\n", navimesh.c_str());
        theNaviWorld.genNaviMeshes(navimesh.text().c_str());
    }
    eLogf("=============================================================\n\n\n");
    takeHudGroup();
    if (hudGroup)
        scene->attachChild(hudGroup, -1);
    // Takes over where loadHero left the hero out. It comes after the layers because it closes the
    // level's group and continues in the "pB" one, from which the proxies below are then read.
    if (loadOneOfFourCharacters && theMiscINI.getString("heroScript", "").isEmpty() && !viewerMode)
        loadFourCharacters(level.group, level.groupIndex);
    {
        TRACKER_SCOPE("proxies: geometry");
        // Every category: the mask travels in the pointer argument.
        loadProxyObjects(reinterpret_cast<void*>(~std::uintptr_t(0)), 1);
    }
    {
        TRACKER_SCOPE("proxies: textures");
        reloadSceneTextures(scene);
    }
    ensureXRefManagerForBillboards();
    updatePads();
    // Comes after the level's proxies, so the extra actors load their own.
    createExtraActors();
}

void eZub2Gamelet::takeHudGroup() {
    // The UI's 2-D layer joins the scene before the level's actors begin, so that their gadgets
    // find it then; the UI manager built a new one when the static pool began, and the previous
    // level's must not stay behind in this scene.
    eGroup* layer = theUIManager.orthoNode();
    // The same layer is still in use, so there is nothing to exchange. Attaching a new one is left
    // to the caller, which also handles a null layer.
    if (hudGroup.get() == layer)
        return;
    if (hudGroup)
        hudGroup->detach();
    hudGroup = layer;
}

// Completes the scene before anything in it begins: players in place, visibility masks, checks,
// maps and mesh fix-ups.
void eZub2Gamelet::compileLevel(const LevelLoad& level) {
    TRACKER_SCOPE("level.2");
    theMPGame.updateLeader();
    attachPlayerActors();
    // Without a hero, or with the free camera, a view still needs an observer, so a player with no
    // actor is registered. The qualified name calls the application's own createObserver even if
    // the method is overridden.
    if (!getHero() || freeCamera) {
        eApplication::createObserver();
        theMPGame.addPlayer(nullptr, observer);
    }
    std::printf("  -------------------------------.compile.-----------------------------\n");
    devScenes.applyDevSceneOptions(scene);
    {
        TRACKER_SCOPE("buildVis3_computeVisMasksForInstances");
        buildVis3_computeVisMasksForInstances();
    }
    {
        TRACKER_SCOPE("validateEverything");
        validateEverything(scene);
    }
    {
        TRACKER_SCOPE("processAllCompileActions");
        setupNoCollisionFlags(scene);
        reloadSceneTextures(scene);
    }
    {
        TRACKER_SCOPE("regenerateMaps");
        // Uses the path asked for, not the base folder; the flag is false for a named level.
        regenerateMaps(loadedLevel != NAMED_LEVEL, level.path.text());
    }
    fixUpLevelMeshes(scene);
    theMPGame.updateLeader();
}

// Starts the scene's actors and then does the work that relies on them having begun.
void eZub2Gamelet::beginLevel(const LevelLoad& level) {
    TRACKER_SCOPE("level-3");
    std::printf("  -------------------------------.begin.-------------------------------\n");
    theNetMgr.resetSession();
    beginLevelScene(scene, popupActor, menuActor);
    // The gadgets have begun, so fields they publish only from then on can be set too.
    if (level.gameLevel)
        loadPropertyStore(level.base.text());
    applyCheatRequests();
    // Repeated now that the scene has begun, so that the players' actors again stand last among
    // the environment's children.
    attachPlayerActors();
    prepareShadows(scene);
    trackOptimizer::run();
    // attachPlayerActors has just appended the observers behind the HUD layer; attaching it again
    // makes it the scene's last child.
    if (hudGroup) {
        hudGroup->detach();
        scene->attachChild(hudGroup, -1);
    }
    theNetMgr.beginLevel();
}

void eZub2Gamelet::verifyLevel() {
    TRACKER_SCOPE("level-5");
    std::printf("  -------------------------------.verify.------------------------------\n");
    // With warningsFatal set, a single script warning ends the load.
    if (warningsFatal && getCompileWarningCount() > 0)
        eErrorf("Too many warnings, %i.", getCompileWarningCount());
    // Read before the unread keys are reported.
    bool levelEyeSpaceLight = theMiscINI.getBool("useEyeSpaceLight", false);
    theMiscINI.warnUnreferenced();
    // The boxes gadgets asked for while the level's actors began exist from here on.
    if (scene)
        scene->collisionMgr().processRequests();
    devScenes.applyLighting(scene, getObserver(), levelEyeSpaceLight);
    { TRACKER_SCOPE("reloadTextures_process-final"); }
    compileLevelScene(scene);
    { TRACKER_SCOPE("compileAllRoots"); }
    devScenes.saveTexturesIfAsked(scene);
}

void eZub2Gamelet::finishLevel() {
    TRACKER_SCOPE("level-6");
    // Within the level's group, so that its stream carries the speech.
    uploadLocalisedSounds();
    eFS::levelDone();
    // Closes the group openLevel opened, or the "pB" one that loadFourCharacters put in its place.
    // Whatever needs the level's stream must be done before this.
    eFS::endGroup();
    onLevelReady();
    eHeroParent::checkAllQueued();
    activateSavepoint();
    // Comes after the savepoint, so that a camera saved by reloadCurrentLevel is applied last.
    devOverlay.cameraKeep.restoreCamera(getObserver());
    // The traces and loggers asked for by name ("-md=", "-sd=", "-ad="); without any the walk
    // would only print its heading.
    if (dumpMgr().hasWork())
        dumpMgr().walkLevel(menuGroup.get());
    // Sessions are kept for listed single-player levels; CMD_MP_LIST tests the same condition
    // before it ends one.
    if (loadedLevel != NAMED_LEVEL && !theGame.isMPMode())
        theGame.beginSession();
    // These two calls close what loadLevelByIndex opened at its start.
    soundLoadingEnds();
    eFS::endLoadingPhase();
}

// The call inside is qualified because the member field rebuildLevel hides the global function of
// that name.
void eZub2Gamelet::rebuildLevelBuild(const eString& base) {
    eLogf("// ----------------------------------------------------------------------------\n");
    eLogf("rebuildLevel: %s\n", base.c_str());
    ::rebuildLevel(base);
    eLogf("// ----------------------------------------------------------------------------\n");
}
