/*
 * Gives the visitor's declarations empty default bodies, so a derived visitor overrides just the
 * kinds it wants; colours alone are passed on, as ints.
 */
#include "script/vocabulary/enum_msg.h"

constinit eTypeInfo eEnumMsg::typeInfo{"eEnumMsg",     0x1020F043,   &eMsg::typeInfo,
                                       eCreateNothing, noMsgHandler, eTypeInfo::ABSTRACT};
constinit std::uint32_t eEnumMsg::classId = 0;

void eEnumMsg::enumStatus(const char*, const eTypeInfo*) {}
void eEnumMsg::enumMessage(const char*, const eTypeInfo*) {}
void eEnumMsg::enumEvent(const char*, const eTypeInfo*) {}
void eEnumMsg::enumBoolProp(const char*, int, bool) {}
void eEnumMsg::enumFloatProp(const char*, int, float) {}
void eEnumMsg::enumIntProp(const char*, int, int) {}
// The call is virtual, so it reaches a derived enumIntProp. The cast keeps the bits: 0xFFFFFFFF
// arrives as -1 and converts back unchanged.
void eEnumMsg::enumColorProp(const char* name, int offset, std::uint32_t defaultColor) {
    enumIntProp(name, offset, int(defaultColor));
}
void eEnumMsg::enumStringProp(const char*, int, const char*) {}
void eEnumMsg::enumNodeProp(const char*, int, const eTypeInfo*) {}
void eEnumMsg::enumGadgetProp(const char*, int, const eTypeInfo*) {}
void eEnumMsg::enumFloatConst(const char*, float) {}
void eEnumMsg::enumIntConst(const char*, int) {}
// The initializer_list overload forwards to this one, so a visitor that overrides this sees
// functions declared either way.
void eEnumMsg::enumFunction(const char*, NativeMethod, const eTypeInfo*, NativeAdapter, int, ScriptTypeWord,
                            const ScriptTypeWord*) {}
void eEnumMsg::enumListener(const char*, ListenerHandler, const eTypeInfo*) {}
void eEnumMsg::beginGroup() {}
void eEnumMsg::endGroup() {}
