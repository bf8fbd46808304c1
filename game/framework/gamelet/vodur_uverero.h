// eVodurUverero: the game's concrete application, built by the program's factory. Over
// eZub2Gamelet it adds the local multiplayer sequence ("-mpseq="), the start of the metagame
// for its players, the child actors of a level's actors, and two developer overlays: the
// screen frame ("-drawframe", Alt+4) and the 4:3 and 90 % guide lines of a 16:9 screen
// (Alt+5). Main thread only.
#pragma once

#include "game/framework/gamelet/gamelet.h"

#include <cstdint>

class eVodurUverero : public eZub2Gamelet {
    E_CLASS(eVodurUverero)

    static constexpr int MAX_SEQUENCE_PLAYERS = 8;

    eVodurUverero();
    ~eVodurUverero() override;

    bool parseOption(eString text) override;
    void startGame(bool multiplayer) override;
    void draw() override;
    void loadProxyObjects(void* first, int second) override;

    int players() const noexcept { return _players; }
    bool isSafeAreaOverlay() const noexcept { return _safeAreaOverlay; }
    bool isFrameOverlay() const noexcept { return _frameOverlay; }
    // The overlay keys of one frame: Alt held, and which of keys 4 and 5 are down.
    void readOverlayKeys(bool alt, bool key4, bool key5);

private:
    std::int32_t _players = 0;
    bool _safeAreaOverlay = false;
    bool _frameOverlay = false;
    bool _key4Latch = false;
    bool _key5Latch = false;
};

// The force-link functions of the game's units, run by the program's factory in this order
// before the application exists; each runs once and puts its unit's singletons into the static
// pool, those of the layers above through gameUnits() (the level changer's unit: the group
// manager and theLevelChanger).
int forceLinkLevelChangerUnit();
int forceLinkGameApplicationUnit();
int forceLinkVodurUvereroUnit();
