/*
 * Registers the class and declares three of its methods to scripts when the "enum" message
 * arrives.
 */
#include "game/framework/gamelet/player_profile.h"

#include "lang/registration.h"
#include "script/vocabulary/native_adapter.h"

namespace {

int playerProfileHandler(eObject* object, eMsg* msg) {
    // The kind is tested as well as the name, since the cast below relies on it.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* declarations = static_cast<eEnumMsg*>(msg);
        using P = ePlayerProfile;
        enumNativeMethod<P>(declarations, "getNick", &P::getNick, ST_STR, {});
        enumNativeMethod<P>(declarations, "setLeftHanded", &P::setLeftHanded, ST_VOID, {ST_BOOL});
        enumNativeMethod<P>(declarations, "isLeftHanded", &P::isLeftHanded, ST_BOOL, {});
    }
    // Reached by "enum" too, so the base class's handler also sees it.
    return eRefCounter::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(ePlayerProfile, eRefCounter, eCreate<ePlayerProfile>, playerProfileHandler);
