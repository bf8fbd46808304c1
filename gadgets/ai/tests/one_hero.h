// The hero services the AI benchmarks and fuzz targets install: one hero, who is both the current
// hero and the only player.
#pragma once

#include "gadgets/hero/item_services.h"
#include "script/runtime/actor/runtime_link.h"

class OneHeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

class OneHeroPlayers : public eHeroItemServices {
public:
    int playerHeroes(Actor** out, int max) override {
        if (max < 1 || !hero)
            return 0;
        out[0] = hero;
        return 1;
    }
    Actor* hero = nullptr;
};
