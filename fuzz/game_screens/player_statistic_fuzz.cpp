// Random call sequences on statistics gadgets, checked against a plain model of the players'
// tagged values: gadgets begin on two heroes, an actor that is no hero and no actor at all; tags
// come from a small pool with case variants; the metagame switches between a duel and a sequence
// whose active player may run past the last slot. Every call must either do what the model says
// or end in a fatal report exactly when the model expects one (reports throw here); the values
// read back must be the model's.
#include "data/lang.h"

#include "game/framework/multiplayer/mp_game.h"
#include "game/rules/meta_game.h"
#include "game/rules/player_statistic.h"
#include "game/screens/player_statistic_gadget.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/exception.h"
#include "script/runtime/actor/actor.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const TAGS[] = {"faults", "Faults", "time", "horses", "", "faults "};
constexpr int OWNERS = 4; // two heroes, a stranger, none

struct Model {
    std::vector<std::pair<std::string, float>> items[eMetaGame::MAX_PLAYERS];

    int find(int slot, const std::string& tag) const {
        for (std::size_t i = 0; i < items[slot].size(); ++i)
            if (items[slot][i].first == tag)
                return int(i);
        return -1;
    }
};

Actor* theOwners[3];

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : _data(data), _size(size) {}
    bool more() const { return _at < _size; }
    std::uint8_t next() { return _at < _size ? _data[_at++] : 0; }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Runs the call; true when it ended in a fatal report.
template <class Call>
bool fatal(Call&& call) {
    try {
        call();
    } catch (const eErrorfException&) {
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    registerScreenClassTable();
    theLang.tolerateMissingTags = true;
    for (Actor*& actor : theOwners) {
        actor = new Actor;
        actor->addRef();
    }
    theMPGame.clearPlayers();
    theMPGame.addPlayer(theOwners[0], nullptr);
    theMPGame.addPlayer(theOwners[1], nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    theMetaGame.startMultiplayer();
    theMetaGame.addPlayerW(eWString("Ann"));
    theMetaGame.addPlayerW(eWString("Ben"));
    theMetaGame.playMultiplayerDuel();
    for (int i = 0; i < eMetaGame::MAX_PLAYERS; ++i)
        theMetaGame.getStatistic(i)->clear();
    Model model;
    bool sequence = false;
    int active = 0;
    std::vector<eRef<ePlayerStatisticGadget>> gadgets;
    std::vector<int> owners;

    while (in.more()) {
        std::uint8_t op = in.next();
        std::uint8_t arg = in.next();
        if (gadgets.empty() || op % 9 == 0) {
            int owner = arg % OWNERS;
            eRef<ePlayerStatisticGadget> gadget = new ePlayerStatisticGadget;
            gadget->begin(owner < 3 ? theOwners[owner] : nullptr, nullptr);
            gadget->force2ndPlayer = (arg & 0x80) != 0;
            for (int i = 0; i < theMetaGame.getNumPlayers(); ++i)
                model.items[i].clear();
            gadgets.push_back(gadget);
            owners.push_back(owner);
            if (gadgets.size() > 8) {
                gadgets.front()->end(gadgets.front()->owner(), nullptr);
                gadgets.erase(gadgets.begin());
                owners.erase(owners.begin());
            }
            continue;
        }
        std::size_t which = std::size_t(arg) % gadgets.size();
        ePlayerStatisticGadget& gadget = *gadgets[which];
        eString tag(TAGS[(arg >> 4) % std::size(TAGS)]);
        std::string key = tag.c_str();
        // The player the model expects, or -1 for a fatal report.
        int owner = owners[which];
        int slot = owner >= 2 ? -1 : (sequence ? active : owner);
        if (slot >= eMetaGame::MAX_PLAYERS)
            slot = -1;
        if (gadget.force2ndPlayer && owner != 2)
            slot = 1;
        float amount = float(std::int8_t(in.next())) * 0.5f;
        switch (op % 9) {
        case 1: {
            int type = int(in.next() % 5) - 1;
            bool refused = type < 0 || type > 2 || slot < 0;
            check(fatal([&] { gadget.addTag(tag, type); }) == refused);
            if (!refused && model.find(slot, key) < 0)
                model.items[slot].push_back({key, 0.0f});
            break;
        }
        case 2:
        case 3: {
            int index = slot < 0 ? -1 : model.find(slot, key);
            bool increment = op % 9 == 2;
            check(fatal([&] {
                      if (increment)
                          gadget.incrementValue(tag, amount);
                      else
                          gadget.setValue(tag, amount);
                  }) == (index < 0));
            if (index >= 0)
                model.items[slot][std::size_t(index)].second =
                    increment ? model.items[slot][std::size_t(index)].second + amount : amount;
            break;
        }
        case 4: {
            int index = slot < 0 ? -1 : model.find(slot, key);
            float value = -1.0f;
            check(fatal([&] { value = gadget.getValue(tag); }) == (index < 0));
            if (index >= 0)
                check(value == model.items[slot][std::size_t(index)].second);
            break;
        }
        case 5:
            gadget.resetStatistic();
            for (int i = 0; i < theMetaGame.getNumPlayers(); ++i)
                for (auto& item : model.items[i])
                    item.second = 0.0f;
            break;
        case 6:
            gadget.force2ndPlayer = !gadget.force2ndPlayer;
            break;
        case 7:
            if (arg & 1) {
                theMetaGame.playMultiplayerSequence();
                sequence = true;
                active = 0;
            } else {
                theMetaGame.playMultiplayerDuel();
                sequence = false;
            }
            break;
        case 8:
            theMetaGame.switchToNextPlayerInSequence();
            ++active;
            break;
        }
    }
    // The stores hold exactly the model's items, in its order.
    for (int slot = 0; slot < eMetaGame::MAX_PLAYERS; ++slot) {
        const ePlayerStatistic& store = *theMetaGame.getStatistic(slot);
        check(store.count() == int(model.items[slot].size()));
        for (int i = 0; i < store.count(); ++i)
            check(store.item(i).tag == model.items[slot][std::size_t(i)].first.c_str() &&
                  store.item(i).value == model.items[slot][std::size_t(i)].second);
    }
    for (eRef<ePlayerStatisticGadget>& gadget : gadgets)
        gadget->end(gadget->owner(), nullptr);
    return 0;
}
