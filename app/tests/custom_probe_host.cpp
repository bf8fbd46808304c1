// The program with a fixed clock around its own application, for the customisation sample level:
// every frame steps 1/30 s whatever the clock says. At the end of the level's frame 40 (after the
// sample rider's save at frame 30) it prints every named save block of the game, one line each,
// the name and the block's int32 values:
//   save: Horse1 1000 1101 1200 1300 -1 ...
// then the look of each mesh of the level's characters: shown or hidden, and the format, size and
// mip count of its first texture layer's bitmap:
//   mesh: horse_body shown DXT1 64x64 mips 4
// and at the end of frame 45 it asks for a screenshot, which the next frame draws. Until the
// picture each frame takes 1/30 s of real time too, so the loading screen is gone.
#include "app/tests/probe_host.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/geometry.h"
#include "game/framework/progress/level_list.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int SAVE_FRAME = 40;
constexpr int PICTURE_FRAME = 45;

class CustomProbe : public probe::ScreenshotsAtFrames {
public:
    explicit CustomProbe(eApplication* application)
        : ScreenshotsAtFrames(application, {PICTURE_FRAME}, true, true) {}

protected:
    void onFrame(int frame) override {
        if (frame != SAVE_FRAME)
            return;
        const eNamedBlockStore& store = theGame.saveBlocks();
        int offset = 0;
        for (std::uint32_t i = 0; i < store.count && i < std::uint32_t(eNamedBlockStore::MAX_BLOCKS); ++i) {
            const eNamedBlockStore::Entry& entry = store.directory[i];
            std::printf("save: %s", entry.name);
            for (int at = 0; at + 4 <= entry.size && offset + at + 4 <= eNamedBlockStore::DATA_SIZE;
                 at += 4) {
                std::int32_t value = 0;
                std::memcpy(&value, store.data + offset + at, sizeof value);
                std::printf(" %d", int(value));
            }
            std::printf("\n");
            offset += entry.size;
        }
        eScene* scene = _application->scene.get();
        for (const char* name :
             {"horse_body", "horse_saddle_leather", "horse_saddle_western", "girl_body", "girl_hair_short",
              "girl_hair_long", "Girl_girl_body", "Girl_girl_hair_short", "Girl_girl_hair_long",
              "Npc1_girl_body", "Npc1_girl_hair_short", "Npc1_girl_hair_long"}) {
            eNode* node = scene ? findNode(scene, eString(name)) : nullptr;
            if (!node || !node->isKindOf(&eGeometry::typeInfo)) {
                std::printf("mesh: %s missing %s\n", name, node ? node->getTypeInfo()->name() : "");
                continue;
            }
            eMaterial* material = static_cast<eGeometry*>(node)->getMaterial();
            const eBitmap* bitmap = material && !material->layers.isEmpty() && material->layers[0]
                                        ? material->layers[0]->bitmap.get()
                                        : nullptr;
            std::printf("mesh: %s %s", name, node->isEnabled() ? "shown" : "hidden");
            if (bitmap)
                std::printf(" %s %dx%d mips %d", bitmap->getFormatName(), bitmap->getWidth(),
                            bitmap->getHeight(), bitmap->getMipCount());
            std::printf("\n");
        }
    }
};

eApplication* createProbedApplication() {
    eApplication* application = probe::createFixedStepApplication();
    static CustomProbe probe(application);
    return application;
}

} // namespace

int main(int argc, char** argv) {
    probe::runProgram(argc, argv, createProbedApplication);
}
