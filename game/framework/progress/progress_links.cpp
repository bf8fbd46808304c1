/*
 * Forwards three captureless functions to theGame. Their table is static so that its address stays
 * valid after installProgressLinks returns.
 */
#include "game/framework/progress/progress_links.h"

#include "data/persistent_values.h"

#include "game/framework/progress/level_list.h"

void installProgressLinks() {
    static const PersistentValueAccess ACCESS = {
        [](int index) { return theGame.getPersistentFloat(index); },
        [](int index, float value) { theGame.setPersistentFloat(index, value); },
        [](int index, float value) { theGame.setGameProgressField(index, value); },
    };
    setPersistentValueAccess(&ACCESS);
}
