// eSignaturesSheet: a screen with four signature places ("sig1" to "sig4", each embedding an asset
// with the effect "checked") that scripts tick one by one; "ok" closes it. Every action tells the
// owner "finished". Main thread only.
#pragma once

#include "lang/ref.h"
#include "ui/ui_root.h"

class eUINode;

class eSignaturesSheet : public eUIRoot {
    E_CLASS(eSignaturesSheet)

    static constexpr int PLACES = 4;

    eSignaturesSheet();
    ~eSignaturesSheet() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void processAction(const eString& action) override;

    // index 1 to 4; others warn and change nothing.
    void showSignature(int index);
    bool isClosed() const noexcept { return _closed; }

    static int meta(eObject* object, eMsg* msg);

private:
    eRef<eUINode> _places[PLACES];
    bool _closed = true;
};
