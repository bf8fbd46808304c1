// eMapManager "theMapManager": keeps the current level's two map pictures (the level map and the
// hub map) with the world rectangle each covers, so the radar screens load a map once and share
// it. It holds a reference to each picture until another replaces it or the static pool ends its
// gadgets. No script interface, no work per frame. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eBitmap;

class eMapManager : public Gadget {
    E_CLASS(eMapManager)

    eMapManager();
    ~eMapManager() override;

    // Empties both slots, then Gadget's end.
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    void restart() override {}

    // The picture with a reference added for the caller, or none.
    eRef<eBitmap> getLevelMap() const;
    eRef<eBitmap> getHubMap() const;
    // Holds the bitmap (the previous one is released) and the world rectangle it covers.
    void setLevelMap(eBitmap* bitmap, const ePoint2& maximum, const ePoint2& minimum);
    void setHubMap(eBitmap* bitmap, const ePoint2& maximum, const ePoint2& minimum);

    // Read directly by a radar that finds a stored map.
    ePoint2 levelMapMax{0.0f, 0.0f};
    ePoint2 levelMapMin{0.0f, 0.0f};
    ePoint2 hubMapMax{0.0f, 0.0f};
    ePoint2 hubMapMin{0.0f, 0.0f};

private:
    eRef<eBitmap> _levelMap;
    eRef<eBitmap> _hubMap;
};

extern eMapManager theMapManager;
