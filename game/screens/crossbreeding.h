// eUICrossbreeding2: the screen on which the player breeds a foal from two horses. The foal, the
// player's horse and a second parent each carry a customizator over the same bank; breeding gives
// the foal seven named parts of the parents by a fixed rule and bakes it, and "next" draws a new
// random second parent and breeds again. The customizators are the actors' (not owned); main
// thread only.
#pragma once

#include "lang/string.h"
#include "ui/ui_root.h"

class eCustomizator;
class eRefCounter;

class eUICrossbreeding2 : public eUIRoot {
    E_CLASS(eUICrossbreeding2)

    eUICrossbreeding2();
    ~eUICrossbreeding2() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    // "next" rerolls the second parent and breeds; every action goes on to the script.
    void processAction(const eString& action) override;

    // Script: the three horses' customizators, then a crossbreeding. Anything that is not a
    // customizator counts as missing.
    void performCrossbreading2(eRefCounter* foal, eRefCounter* hero, eRefCounter* second);
    void setParents(eCustomizator* foal, eCustomizator* hero, eCustomizator* second) noexcept;
    // Nothing without all three customizators. A parent value in a third or later group, or an
    // empty other group, leaves the foal's value of that part as it was.
    void crossbreed();

    static int meta(eObject* object, eMsg* msg);

    bool _useCrossbreadingActors = true;

private:
    // Continuable errors for banks that differ from the foal's; true when all three are set.
    bool checkBanks();

    // The foal and the second parent from the owner's horse-and-rider preview, the hero from the
    // first player.
    void takeParentsFromThePreview(Actor* owner, State* state);

    eCustomizator* _foal = nullptr;
    eCustomizator* _hero = nullptr;
    eCustomizator* _second = nullptr;
    bool _warnMissingParts = true;
};
