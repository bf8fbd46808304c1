// Arbitrary text as "levels.ini" and "items.ini" (the pieces before and after a line "#file"),
// read by theGame as at start-up, then the lists asked for names, properties and chapters. Bad
// input must end in the list's fatal report: no crash, no hang, no read outside a line.
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/progress/level_list.h"
#include "lang/exception.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

template <class Step>
void guarded(Step&& step) {
    try {
        step();
    } catch (const eException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerFrameworkClasses();
    fuzzFolder().put("scripts/persistent_floats.def", "#define PFA_a 1\n#define AID_b 2\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> files = splitFuzzInput(data, size);
    fuzzFolder().put("levels.ini", files[0]);
    fuzzFolder().put("items.ini", files.size() > 1 ? files[1] : std::string());
    theGame.forgetLevels();
    guarded([] { theGame.initialize(); });
    for (bool mp : {false, true}) {
        theGame.setMPMode(mp);
        theGame.newGame();
        for (int i = -1; i <= theGame.getCount(); ++i) {
            theGame.setCurrentLevel(i);
            theGame.getLevelDiskName(i);
            theGame.getCurrentLevelFloatProp(eString("fog"), 1.0f);
            theGame.getCurrentLevelPoint3Prop(eString("startPos"), ePoint3(0, 0, 0));
            if (const eLevelDesc* level = theGame.level(i))
                theGame.findLevel(level->diskName.c_str());
        }
        for (int k = 0; k < E_MAX_ITEMS_TO_COLLECT; ++k)
            theGame.getTotalItems(k);
    }
    theGame.setMPMode(false);
    for (int chapter = 0; chapter < eLevelList::MAX_CHAPTERS; ++chapter)
        guarded([&] { theGame.enterChapter(chapter); });
    theGame.discardSession();
    return 0;
}
