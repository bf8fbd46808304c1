/*
 * Turns command-line options into a player count and overlay switches, starts the metagame from
 * that count and creates child actors while a level's proxies load. parseOption has to run before
 * startGame, which reads _players and takes 0 as single player. draw polls the keyboard and hands
 * plain key states to readOverlayKeys, which keeps the switches and latches. The force-link
 * functions stand apart from the application object and guard themselves with a static flag each.
 */
#include "game/framework/gamelet/vodur_uverero.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/window/pads.h"
#include "game/framework/gamelet/game_units_link.h"
#include "game/framework/gamelet/internal/tracker_scope.h"
#include "game/framework/gamelet/level_changer.h"
#include "game/framework/gamelet/meta_game_link.h"
#include "game/framework/multiplayer/mp_game.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/static_pool.h"

namespace {

constexpr eErrorSite BAD_SEQUENCE{"VodurUverero", 94};
constexpr eErrorSite NO_NET_START{"VodurUverero", 252};
constexpr int KEY_LEFT_ALT = 0x38;
constexpr int KEY_RIGHT_ALT = 0xB8;
constexpr int KEY_4 = 0x05;
constexpr int KEY_5 = 0x06;
constexpr int TAKEN = 1;
constexpr int NOT_MINE = 0;

// True the first time only.
bool firstTime(bool& first) {
    bool was = first;
    first = false;
    return was;
}

eObject* createVodurUverero() {
    return new eVodurUverero;
}

// Every actor that is no player's hero gets the child actor its script names.
class ChildActorUpload : public eTraverseAction {
public:
    explicit ChildActorUpload(eGameApplication& application) : _application(application) {}
    int visit(eNode* node) override {
        if (!node->isKindOf(&Actor::typeInfo))
            return 0;
        auto* actor = static_cast<Actor*>(node);
        // A negative index means that no player has this actor as hero. An actor named guard gets
        // a child named guard.$child.
        if (theMPGame.getPlayerIdxByHero(actor) < 0)
            _application.createChildActor(actor->getName() + ".$child", actor);
        return 1;
    }

private:
    eGameApplication& _application;
};

} // namespace

E_TABLE_CLASS_RECORD(eVodurUverero, eZub2Gamelet, createVodurUverero, gameletMsgHandler);

int forceLinkLevelChangerUnit() {
    static bool first = true;
    // The flag is static in this function, so a repeated call returns before anything is added to
    // the pool a second time.
    if (!firstTime(first))
        return 0;
    gameUnits().addGroupManager();
    theStaticPool.addGadget(&theLevelChanger);
    return 0;
}

int forceLinkGameApplicationUnit() {
    static bool first = true;
    if (firstTime(first))
        gameUnits().addGameApplicationStatics();
    return 0;
}

int forceLinkVodurUvereroUnit() {
    static bool first = true;
    if (firstTime(first))
        gameUnits().addVodurUvereroStatics();
    return 0;
}

eVodurUverero::eVodurUverero() = default;

eVodurUverero::~eVodurUverero() = default;

bool eVodurUverero::parseOption(eString text) {
    using Entry = eSwitch<eVodurUverero, int>;
    // In the order in which they are tested.
    static constexpr Entry SWITCHES[] = {
        {"-mpseq=", eSwitchMatch::BEGINS,
         [](eVodurUverero& v, const char*, const char* value) {
             // Text without digits counts 0.
             int players = 0;
             parseSwitchNumber(value, players);
             v._players = players;
             // The count is stored before this test. Text without digits leaves 0 and so ends in
             // the error, as does 9.
             if (players < 1 || players > MAX_SEQUENCE_PLAYERS)
                 eErrorfAt(BAD_SEQUENCE,
                           "invalid numPlayers for '-mpseq=numPlayers'. (numPlayers=%i); allowed: 1,2,3,4.",
                           players);
             return TAKEN;
         }},
        {"-drawframe", eSwitchMatch::EQUALS,
         [](eVodurUverero& v, const char*, const char*) {
             // The option selects the frame alone, whereas the keys switch each overlay
             // independently, so both can be on later.
             v._safeAreaOverlay = false;
             v._frameOverlay = true;
             return TAKEN;
         }},
    };
    // Only text that matches no entry of the table goes on to the base class.
    if (dispatchSwitch(SWITCHES, *this, text.c_str(), eSwitchCase::EXACT, NOT_MINE) == TAKEN)
        return true;
    return eZub2Gamelet::parseOption(text);
}

void eVodurUverero::startGame(bool multiplayer) {
    if (multiplayer)
        eErrorfAt(NO_NET_START, "USE MP NOT ALLOWED !");
    eLogf("NUM PLAYERS = %i\n", _players);
    // Without -mpseq the count is still 0, and the single player is named PL without a number.
    if (_players == 0) {
        metaGame().startSingleplayer();
        metaGame().addPlayer("PL");
        return;
    }
    metaGame().startMultiplayer();
    // Numbering starts at 1: -mpseq=3 adds PL1, PL2 and PL3.
    for (int i = 1; i <= _players; ++i)
        metaGame().addPlayer(eString::format("PL%i", i));
    // Index 0 is filled only when the metagame has no levels, so levels already set are kept for
    // the sequence.
    if (metaGame().getNumLevels() == 0)
        metaGame().setLevel(0, eString(), eString(), eString());
    metaGame().playMultiplayerSequence();
}

// Toggles on the press, not while the key is held: with Alt down, key 4 going down flips the frame
// once, and the next frames find the latch set until the key is released.
void eVodurUverero::readOverlayKeys(bool alt, bool key4, bool key5) {
    if (alt && key4 && !_key4Latch)
        _frameOverlay = !_frameOverlay;
    if (alt && key5 && !_key5Latch)
        _safeAreaOverlay = !_safeAreaOverlay;
    // The latches are written after the tests, which need the previous frame's state. They follow
    // the keys without regard to Alt, so pressing Alt while 4 is already held toggles nothing.
    _key4Latch = key4;
    _key5Latch = key5;
}

// The overlays' lines need the draw layer's 2D lines, which the game does not reach yet; the
// keys keep their switches.
void eVodurUverero::draw() {
    eZub2Gamelet::draw();
    readOverlayKeys(isDeviceKeyDown(KEY_LEFT_ALT) || isDeviceKeyDown(KEY_RIGHT_ALT), isDeviceKeyDown(KEY_4),
                    isDeviceKeyDown(KEY_5));
}

// The class-qualified calls bypass virtual dispatch and fix the order: the eApplication step with
// 0, then the child actors, then the eGameApplication step with the caller's second. Moving the
// upload would change which step finds the child actors in place.
void eVodurUverero::loadProxyObjects(void* first, int second) {
    eApplication::loadProxyObjects(first, 0);
    {
        TRACKER_SCOPE("uploadChildActors();");
        ChildActorUpload upload(*this);
        // Without a scene the upload is skipped, but the last step still runs.
        if (scene)
            scene->traverse(upload);
    }
    eGameApplication::loadProxyObjects(first, second);
}
