/*
 * Samples one pad's left stick after a tick and gives the same values to the owner of each begun
 * eHistory, passing over those that are missing, remote or without a pad gadget.
 */
#include "app/hero_pad_feed.h"

#include "engine/app/application.h"
#include "engine/window/pads.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "script/runtime/actor/actor.h"

namespace {

class HeroPadFeed final : public ePostTickCallback {
public:
    void onPostTick() override {
        if (eHistory::begun().empty())
            return;
        selectPad(1);
        const float x = getPadLeftX();
        const float y = getPadLeftY();
        // The getters take no pad, so the selection is shared state and goes back to 0.
        selectPad(0);
        for (eHistory* history : eHistory::begun()) {
            Actor* hero = history->owner();
            if (!hero || (hero->getFlags() & eNode::REMOTE))
                continue;
            if (auto* pad = static_cast<ePadGadget*>(hero->findGadget(&ePadGadget::typeInfo)))
                pad->setLeftStick(x, -y);
        }
    }
};

} // namespace

void installHeroPadFeed(eApplication& application) {
    static HeroPadFeed feed;
    application.addPostTickCallback(&feed);
}
