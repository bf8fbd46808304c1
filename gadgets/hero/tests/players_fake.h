// Item services whose only answer is the list of player heroes a test sets.
#pragma once

#include "gadgets/hero/item_services.h"

#include <vector>

class Players : public eHeroItemServices {
public:
    int playerHeroes(Actor** out, int max) override {
        int n = 0;
        for (Actor* hero : heroes)
            if (n < max)
                out[n++] = hero;
        return n;
    }
    std::vector<Actor*> heroes;
};
