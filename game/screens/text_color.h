// eTextColor: lets a script recolour the engine's console log on standard output. Codes 0 to 11
// pick a colour (0 the default); any other code leaves the colour as it is. The colour reaches only
// a terminal (see platform/console_color.h). Main thread only.
//
// eInputHelper: registered so that the class table can create it; nothing in the game drives it.
#pragma once

#include "lang/object.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eTextColor : public Gadget {
    E_CLASS(eTextColor)

    static constexpr int COLOR_COUNT = 12;

    eTextColor();
    ~eTextColor() override;

    // Back to the default colour.
    void restart() override;

    void setColor(int code);

    // The console attribute of a code, 0 for the default colour; -1 when the code selects nothing.
    static int attributeOf(int code);

    static int meta(eObject* object, eMsg* msg);
};

class eInputHelper : public eRefCounter {
    E_CLASS(eInputHelper)

    eInputHelper();
    ~eInputHelper() override;
};
