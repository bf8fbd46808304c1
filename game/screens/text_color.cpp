/*
 * Gives scripts a way to change the console's colour. A call to setColor() looks its code up
 * through attributeOf() and then switches the console, which is shared by the whole process, so a
 * colour stays until the next switch or restart().
 */
#include "game/screens/text_color.h"

#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <iostream>

E_TABLE_CLASS_RECORD(eTextColor, Gadget, eCreate<eTextColor>, eTextColor::meta);
E_TABLE_CLASS_RECORD(eInputHelper, eRefCounter, eCreate<eInputHelper>, noMsgHandler);

namespace {

// Console attributes (1 blue, 2 green, 4 red, 8 bright) of codes 1 to 11.
constexpr int ATTRIBUTES[eTextColor::COLOR_COUNT] = {0x00, 0x0A, 0x02, 0x0C, 0x04, 0x0E,
                                                     0x06, 0x03, 0x0D, 0x0F, 0x09, 0x01};

} // namespace

eTextColor::eTextColor() = default;
eTextColor::~eTextColor() = default;

void eTextColor::restart() {
    setColor(0);
}

// Codes run from 0 to 11. Code 3, for example, gives 0x0C, which is red (4) plus bright (8).
int eTextColor::attributeOf(int code) {
    if (code < 0 || code >= COLOR_COUNT)
        return -1;
    return ATTRIBUTES[code];
}

void eTextColor::setColor(int code) {
    int attribute = attributeOf(code);
    if (attribute < 0)
        return;
    // What was logged before the switch keeps its colour.
    std::cout.flush();
    // Attribute 0 stands for the default colour here and is not passed on as black.
    if (attribute == 0)
        setConsoleColorDefault();
    else
        setConsoleColor(static_cast<std::uint16_t>(attribute));
}

int eTextColor::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        enumNativeMethod<eTextColor>(static_cast<eEnumMsg*>(msg), "setColor", &eTextColor::setColor, ST_VOID,
                                     {ST_INT});
    return noMsgHandler(object, msg);
}

eInputHelper::eInputHelper() = default;
eInputHelper::~eInputHelper() = default;
