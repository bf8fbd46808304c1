/*
 * Runs a sheet of signature places that scripts tick by number. begin binds and checks the place
 * nodes, showSignature opens the sheet and plays the tick on one of them, and processAction closes
 * it on "ok" and reports to the owner. The closed flag is the state scripts can poll between these
 * calls.
 */
#include "game/screens/signatures.h"

#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"

E_TABLE_CLASS_RECORD(eSignaturesSheet, eUIRoot, eCreate<eSignaturesSheet>, eSignaturesSheet::meta);

eSignaturesSheet::eSignaturesSheet() = default;
eSignaturesSheet::~eSignaturesSheet() = default;

Actor* eSignaturesSheet::begin(Actor* owner, State* state) {
    _closed = true;
    Actor* result = eUIRoot::begin(owner, state);
    for (int i = 0; i < PLACES; ++i) {
        const eString name = eString::format("sig%d", i + 1);
        eUINode* place = getNode(name);
        // This check is what lets showSignature cast the stored node to eUIXrefNode without
        // testing it again.
        if (!place->isKindOf(&eUIXrefNode::typeInfo))
            errorf("eSignaturesSheet: node '%s' is not an eUIXrefNode", name.c_str());
        _places[i] = place;
    }
    return result;
}

void eSignaturesSheet::restart() {
    _closed = true;
    eUIRoot::restart();
}

void eSignaturesSheet::showSignature(int index) {
    // Places count from 1 for scripts and from 0 in the array: index 3 reaches _places[2], the
    // node "sig3".
    if (index < 1 || index > PLACES) {
        eWarningf("eSignaturesSheet::showSignature index out of range");
        return;
    }
    _closed = false;
    if (eUINode* place = _places[index - 1].get())
        if (eUIAsset* asset = static_cast<eUIXrefNode*>(place)->asset())
            asset->playEffect(eString("checked"), true, false);
}

void eSignaturesSheet::processAction(const eString& action) {
    if (action == "ok") {
        if (eUIAsset* asset = rootAsset())
            asset->playEffect(eString("show"), false, false);
        // Set before "finished" goes out, so an owner that asks isClosed on receiving it after
        // "ok" gets true.
        _closed = true;
    }
    if (owner())
        sendMsg(owner(), "finished");
    eUIRoot::processAction(action);
}

int eSignaturesSheet::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        using S = eSignaturesSheet;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<S>(v, "showSignature", &S::showSignature, ST_VOID, {ST_INT});
        enumNativeMethod<S>(v, "isClosed", &S::isClosed, ST_BOOL, {});
        v->enumEvent("finished", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
