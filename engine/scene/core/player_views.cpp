/*
 * Keeps the record in a function-local static, built on the first call.
 */
#include "engine/scene/core/player_views.h"

ePlayerViews& playerViews() noexcept {
    static ePlayerViews views;
    return views;
}
