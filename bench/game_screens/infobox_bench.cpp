// A 20-element infobox (a question, six lines of text, two separators, a tooltip, eight options of
// which two are disabled, an image and an icon) filled, laid out and opened, then restarted, 1,000
// times, beside the same node tree built straight through eUIArrayArea::addChild on a plain
// screen with the element heights and the box size measured once beforehand: the same frame,
// containers, text areas (their texts laid out), separator and picture images, option highlights,
// "show" effect and node collection, and the same first frame and restart. The figure is the time
// ratio, goal at most 1.5x. The frame and highlight pictures are small plates in a private media
// folder. QUILL_BENCH_SMOKE=1 takes two samples of 20 boxes.
#include "bench/support/paired_runs.h"

#include "engine/material/material.h"
#include "game/screens/infobox.h"
#include "game/screens/tests/screen_pictures.h"
#include "game/screens/tests/screen_test_classes.h"
#include "testing/media_folder.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_factory.h"
#include "ui/ui_fonts.h"
#include "ui/ui_node.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <string>
#include <vector>

namespace {

constexpr float P = eUIInfobox::MARGIN;

int boxesPerSample() {
    return bench::isSmokeRun() ? 20 : 1000;
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("A 20-element infobox laid out and opened, 1,000 times", "infobox layout",
                                    "the same tree built through addChild", bench::RatioKind::TIME, 1.5);
    return made;
}

struct Setup {
    Setup() {
        registerScreenClassTable();
        loadFonts(1);
        putScreenPictures(media);
        picture_ = loadClampedMaterial("ui\\infobox\\enlightenment.tga", 1, false);
        line = loadClampedMaterial("ui\\loadgame\\white_line_v.tga", 1, false);
        box = new eUIInfobox;
        box->begin(nullptr, nullptr);
        peer = new eUIRoot;
        peer->begin(nullptr, nullptr);
        fill();
        measured = box->measure();
        box->restart();
    }

    void fill() {
        box->showText(eWString("Which of the paddocks shall the horses graze in this afternoon?"));
        box->addLine();
        for (int i = 0; i < 6; ++i)
            box->addText(eWString::format("Line %d of the description of the paddock and its fences.", i));
        box->addLine();
        box->addTooltip(eWString("Pick one|or close the box."));
        for (int i = 0; i < 8; ++i)
            box->addOption(eWString::format("Paddock number %d", i), i % 4 != 3);
        box->addPicture(eUIInfobox::IMAGE, picture_.get(), 64.0f, 32.0f);
        box->addPicture(eUIInfobox::ICON, picture_.get(), 32.0f, 32.0f);
    }

    double ours() {
        return bench::timed([&] {
            for (int i = 0; i < boxesPerSample(); ++i) {
                fill();
                box->advance(1.0f);
                box->restart();
            }
        });
    }

    // The tree the building pass makes, from the known sizes.
    void buildPeer() {
        const std::vector<eInfoboxElement> elements(contents.begin(), contents.end());
        peer->clearEffects();
        peer->clearNavigation();
        eRef<eUIParallelEffect> restart(new eUIParallelEffect);
        peer->addEffect(eString("restart"), restart.get(), eString(), eString(), true);
        peer->setRootAsset(new eUIAsset);
        eRef<eUIArrayArea> screen(new eUIArrayArea);
        screen->_name = "_screen";
        peer->addNode(screen.get(), ePoint2(0.0f, 0.0f), ePoint2(uiScreenWidth(), uiScreenHeight()));
        const float FW = measured.width + 20.0f;
        eRef<eUIFactory::eUIBigFrame> frame(new eUIFactory::eUIBigFrame(
            nullptr, screen.get(), false, ePoint2(0.0f, measured.top), ePoint2(FW, measured.height)));
        frame->_name = "Frame";
        eRef<eUITextArea> hint(
            eUIFactory::createLabel(frame.get(), nullptr, eWString("Accept"), 0, ePoint2(0.0f, 0.0f), false));
        float y = P / 2.0f + 8.0f;
        int k = 0;
        std::vector<eRef<eUIEffect>> highlights;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const eInfoboxElement& e = elements[i];
            const float h = measured.heights[int(i)];
            if (e.kind == eUIInfobox::TEXT || e.kind == eUIInfobox::OPTION) {
                eRef<eUIArrayArea> container(new eUIArrayArea);
                frame->addChildAt(container.get(), ePoint2(P / 6.0f + measured.iconIndent, y),
                                  ePoint2(FW - P / 3.0f - measured.iconIndent, h));
                eRef<eUITextArea> text(new eUITextArea);
                text->setFontSize(e.kind == eUIInfobox::OPTION ? 0.4f * 1.15f * 1.14f : 0.4f);
                container->addChildAt(text.get(), ePoint2(P / 3.0f, 0.0f), ePoint2(FW - 2.0f * P / 3.0f, h));
                text->setText(e.text);
                if (e.kind == eUIInfobox::OPTION && e.enabled) {
                    eRef<eUIParallelEffect> highlight(new eUIParallelEffect);
                    highlight->addEffect(
                        eUIFactory::createHighlightEffect(text.get(), restart.get(),
                                                          eString("ui\\infobox\\enlightenment.tga"))
                            .get());
                    highlights.push_back(eRef<eUIEffect>(highlight.get()));
                    container->_pressedAction = eString::format("option%d", k);
                    container->_onSelect = highlight.get();
                    container->_selectAction = eString::format("selectionMovedTo%d", k);
                }
                k += e.kind == eUIInfobox::OPTION;
                y += h;
            } else if (e.kind == eUIInfobox::LINE) {
                eRef<eUIImage> image(new eUIImage(line.get()));
                frame->addChildAt(image.get(), ePoint2(P / 8.0f, y + 8.0f), ePoint2(FW - P / 4.0f, 15.0f));
                image->setSize(ePoint2(FW - P / 4.0f, 2.5f), false);
                y += h;
            } else if (e.kind == eUIInfobox::IMAGE || e.kind == eUIInfobox::ICON) {
                eRef<eUIImage> image(new eUIImage(e.material.get()));
                frame->addChildAt(image.get(), ePoint2(0.0f, y), ePoint2(FW - P, e.height + 10.0f));
                image->setSize(ePoint2(e.width, e.height), false);
                y += h;
            }
        }
        eRef<eUIParallelEffect> show(new eUIParallelEffect);
        new eUIBlendEffect(show.get(), frame.get(), 0.56666666f, 0.0f, 1.0f);
        peer->addEffect(eString("show"), show.get(), eString("open"), eString("closed"), true);
        restart->advance(0.0f);
        hint->setBlend(1.0f);
        peer->collectNodes();
        peer->playEffect(eString("show"), 0, true);
        peer->updateFrames(1.0f);
        peer->restart();
        peer->setRootAsset(new eUIAsset);
    }

    double peerRun() {
        return bench::timed([&] {
            for (int i = 0; i < boxesPerSample(); ++i) {
                // The same content list, so that both sides pay for its strings.
                fill();
                contents.clear();
                for (const eInfoboxElement& e : box->elements())
                    contents.push_back(e);
                box->close();
                buildPeer();
            }
        });
    }

    MediaFolder media;
    eRef<eMaterial> picture_;
    eRef<eMaterial> line;
    eRef<eUIInfobox> box;
    eRef<eUIRoot> peer;
    eInfoboxMeasure measured;
    std::vector<eInfoboxElement> contents;
};

Setup* theSetup = nullptr;

void Infobox(benchmark::State& state) {
    figure().clear();
    for (auto _ : state)
        figure().runPair([] { return theSetup->ours(); }, [] { return theSetup->peerRun(); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    Setup setup;
    theSetup = &setup;
    // One round of each first: the pictures are cached, the fonts warm.
    setup.ours();
    setup.peerRun();
    bench::registerSampled("Infobox", bench::isSmokeRun() ? 2 : 20, Infobox);
    return bench::runAndPrint(argc, argv, {&figure()});
}
